#include "server/password.h"

#include <cstdio>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"

namespace {

const unsigned long kPasswordFileMaxRead = 1000;
const unsigned long kDigestLength = 32;

bool IsDigest(const char* text, unsigned long length) {
    if (length != kDigestLength) return false;
    for (unsigned long i = 0; i < length; i++) {
        char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

// Loads the stored digest. Choosing a first password, converting an old-format
// file and the quick-start wizard belong to the interviews; until they exist a
// run without a usable password file goes on with no digest, so nothing that
// needs the administrative password is allowed.
void GetPassword_E(GlobalsStruct& gs, ConfigStruct& cs) {
    storedPasswordDigest = sstring();
    sstring path = GetQuorvelInfoDirectory() + "QuorvelPassword";
    if (!FileExists(gs, cs, path.c_str())) return;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {path});
        return;
    }
    char text[kPasswordFileMaxRead + 1];
    size_t length = fread(text, 1, kPasswordFileMaxRead, file);
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {path});
        return;
    }
    text[length] = '\0';
    if (IsDigest(text, length)) storedPasswordDigest = sstring(text, length);
}

void CheckForRequiredPassword_E(GlobalsStruct&, ConfigStruct&) {}
