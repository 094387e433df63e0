/*
 * Finds an icon by exact, case-sensitive name in a linear scan, and measures a picture by stepping
 * to its three-byte end mark.
 */
#include "graphs/builtin_icons.h"

#include <cstring>

const BuiltInIcon* FindBuiltInIcon(const char* name) {
    for (size_t i = 0; i < kBuiltInIconCount; i++)
        if (strcmp(kBuiltInIcons[i].name, name) == 0) return &kBuiltInIcons[i];
    return nullptr;
}

size_t BuiltInIconLength(const unsigned char* data) {
    size_t length = 0;
    while (!(data[length] == 0xD2 && data[length + 1] == 0xD2 && data[length + 2] == 0xD2)) length++;
    return length;
}
