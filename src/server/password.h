// The administrative password and the access checks of web requests.
#ifndef QUORVEL_SERVER_PASSWORD_H
#define QUORVEL_SERVER_PASSWORD_H

#include <string>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Loads the stored password digest (converting an old-format file), or
// handles choosing the first password when there is no password file.
void GetPassword_E(GlobalsStruct& gs, ConfigStruct& cs);
// Makes password the administrative password and writes the password file.
void StoreAdministrativePassword_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& password);
// Writes the stored digest to the password file, mode 0600; nothing when it is empty.
void WritePassword_E(GlobalsStruct& gs, ConfigStruct& cs);
// The MD5 digest of the password as 32 lower-case hex digits.
sstring EncodePassword(const sstring& password);
// The password that old-format password file content stands for.
sstring DecodePasswordOld(const sstring& stored);

// Whether the address is one of this machine's loopback addresses
// (127.0.0.0/8, ::1, or either written as an IPv4-mapped IPv6 address).
bool IsLoopbackAddress(const sstring& address);
// Whether one of the trusted_hosts tokens names the address: the same
// address, or a prefix ending in "." of an IPv4 address. A name matches none.
bool TrustedHostsName(const sstring& trustedHosts, const std::string& address);
// Whether trusted_hosts trusts the request's client address. A forwarded
// request is never trusted by address: its peer is a proxy.
bool IsTrustedHost(GlobalsStruct& gs, ConfigStruct& cs);
// Whether the request is spared the password prompts (a loopback peer of the
// built-in server, or a trusted host) and its pages carry the proof. It never
// allows changes by itself. Decided on the current options, whenever asked.
bool IsPasswordExempt(GlobalsStruct& gs, ConfigStruct& cs);
// The proof this request's pages carry: empty unless a password is stored
// and the request proved it or is exempt.
sstring AdministrativeProofFor_E(GlobalsStruct& gs, ConfigStruct& cs);
// Authentication of a submitted form: marks an exempt request, and gives the
// password to a same-origin POST carrying a valid proof, or check_password
// with the right password (a wrong one is an error).
void AuthenticateRequest_E(GlobalsStruct& gs, ConfigStruct& cs);
// Enforces the administrative, configuration and statistics passwords of a
// web request; asks for a missing one with a password page that ends the run.
void CheckForRequiredPassword_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
