/*
 * Derives from a stored password digest a value that can stand for the password later: the
 * HMAC-MD5 of the digest under a random key kept in the information folder. The key is read from
 * its file, or made and written when no usable one is there. A given value is checked by computing
 * the proof afresh and comparing, so a changed digest or key ends the proofs made before.
 */
#include "server/password_proof.h"

#include <fcntl.h>
#include <md5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/process_globals.h"
#include "foundation/random_id.h"

namespace {

// The block size of MD5, to which HMAC brings every key.
const size_t kBlockLength = 64;

sstring Hex(const uint8_t* bytes, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; i++) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return sstring(out.c_str());
}

// The key file's bytes, when it is a regular file of exactly the key's length.
bool ReadKey(const std::string& path, unsigned char* key) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              info.st_size == static_cast<off_t>(kProofKeyLength);
    size_t got = 0;
    while (ok && got < kProofKeyLength) {
        // A read may give fewer bytes than asked for, so the loop goes on from where it stopped; 0
        // means the file ended early and fails the whole key.
        ssize_t n = read(fd, key + got, kProofKeyLength - got);
        if (n <= 0) ok = false;
        else got += static_cast<size_t>(n);
    }
    close(fd);
    return ok;
}

// The installation's proof key, made once; only the program's user may read it.
bool ProofKey_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned char* key) {
    std::string path = std::string(GetQuorvelInfoDirectory().c_str()) + "QuorvelProofKey";
    // A file of the wrong length or kind counts as no key, and a new one is made below.
    if (ReadKey(path, key)) return true;
    if (!FillRandomBytes(key, kProofKeyLength)) {
        QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    // The key is used only once it is on file, since a later run could not compute the same proof
    // without it.
    if (ReplaceFile(path.c_str(), reinterpret_cast<const char*>(key), kProofKeyLength, 0600) != kReplaceOk) {
        FailWith(gs, cs, "{ERROR_CREATE_FILE}", {sstring(path.c_str())});
        return false;
    }
    return true;
}

}  // namespace

sstring HmacMD5Hex(const unsigned char* key, size_t keyLength, const char* message, size_t messageLength) {
    uint8_t block[kBlockLength] = {0};
    // A key of 80 bytes is replaced by its 16-byte digest, and the other 48 bytes of the block
    // stay zero. A shorter key is padded with zeros in the same way.
    if (keyLength > kBlockLength) {
        MD5_CTX context;
        MD5Init(&context);
        MD5Update(&context, key, keyLength);
        MD5Final(block, &context);
    } else {
        memcpy(block, key, keyLength);
    }
    uint8_t inner[kBlockLength], outer[kBlockLength];
    for (size_t i = 0; i < kBlockLength; i++) {
        inner[i] = block[i] ^ 0x36;
        outer[i] = block[i] ^ 0x5c;
    }
    uint8_t innerDigest[MD5_DIGEST_LENGTH], digest[MD5_DIGEST_LENGTH];
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, inner, kBlockLength);
    MD5Update(&context, reinterpret_cast<const uint8_t*>(message), messageLength);
    MD5Final(innerDigest, &context);
    MD5Init(&context);
    MD5Update(&context, outer, kBlockLength);
    MD5Update(&context, innerDigest, sizeof innerDigest);
    MD5Final(digest, &context);
    return Hex(digest, sizeof digest);
}

bool ConstantTimeEqual(const sstring& a, const sstring& b) {
    if (a.length() != b.length()) return false;
    unsigned char difference = 0;
    // Differences are gathered over the full length instead of returning at the first, so the time
    // taken does not tell how many leading characters agree.
    for (unsigned long i = 0; i < a.length(); i++)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

sstring PasswordProof_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& digest) {
    if (digest.length() == 0) return sstring();
    unsigned char key[kProofKeyLength];
    // An empty result means there is no proof, whether for want of a digest or of a key.
    if (!ProofKey_E(gs, cs, key)) return sstring();
    return HmacMD5Hex(key, sizeof key, digest.c_str(), digest.length());
}

bool ProvesPassword_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& digest, const sstring& value) {
    if (digest.length() == 0 || value.length() == 0) return false;
    sstring proof = PasswordProof_E(gs, cs, digest);
    // A proof that could not be made matches nothing.
    return proof.length() > 0 && ConstantTimeEqual(proof, value);
}
