#include "foundation/text_helpers.h"

#include <cstdio>
#include <cstring>

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

bool EndsWith(const char* text, const char* suffix) {
    size_t length = strlen(text);
    size_t tail = strlen(suffix);
    return length >= tail && strcmp(text + length - tail, suffix) == 0;
}

sstring LongText(long value) {
    char text[32];
    snprintf(text, sizeof text, "%ld", value);
    return sstring(text);
}
