// The keyed proof of the administrative password that pages carry in their
// forms: HMAC-MD5 of the stored digest under a secret key of the installation,
// so that a page proves the password without ever holding the digest.
#ifndef QUORVEL_SERVER_PASSWORD_PROOF_H
#define QUORVEL_SERVER_PASSWORD_PROOF_H

#include <cstddef>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Bytes of the proof key.
const size_t kProofKeyLength = 32;

// HMAC-MD5 (RFC 2104) of message under key, as 32 lower-case hex digits.
sstring HmacMD5Hex(const unsigned char* key, size_t keyLength, const char* message, size_t messageLength);
// Whether two texts are equal, taking as long for every text of the same length.
bool ConstantTimeEqual(const sstring& a, const sstring& b);
// The proof of a stored password digest; empty for an empty digest. Makes
// the key file QuorvelProofKey of the information directory when it is
// missing or not kProofKeyLength bytes long.
sstring PasswordProof_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& digest);
// Whether value is the proof of the stored digest (never when none is stored).
bool ProvesPassword_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& digest, const sstring& value);

#endif
