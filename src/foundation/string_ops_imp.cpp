#include "foundation/string_ops_imp.h"

#include <cstring>

#include "foundation/allocator.h"

void SetStringValue_E(GlobalsStruct& gs, ConfigStruct& cs, char*& target, const char* text) {
    if (!text) text = "";
    // Copy before freeing: the new text may be the one target owns.
    unsigned long n = strlen(text);
    char* copy = static_cast<char*>(QV_MALLOC(gs, cs, n + 1, "Setting sstring value"));
    if (copy) memcpy(copy, text, n + 1);
    quorvel_free(target);
    target = copy;
}
