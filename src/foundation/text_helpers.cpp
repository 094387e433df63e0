/*
 * Prefix, suffix, case-blind and digit tests on text, number-to-text conversion, and whole-buffer
 * reads and writes on a descriptor. The EndsWith forms measure their text and hand it to
 * HeadEndsWith, which compares raw bytes. Nothing here keeps state between calls. Failure comes
 * back as false or -1.
 */
#include "foundation/text_helpers.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, strlen(prefix), prefix) == 0; }

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const char* text, const char* suffix) { return HeadEndsWith(text, strlen(text), suffix); }

bool EndsWith(const std::string& text, const char* suffix) { return HeadEndsWith(text.data(), text.size(), suffix); }

bool HeadEndsWith(const char* text, size_t length, const char* suffix) {
    size_t tail = strlen(suffix);
    // The length test must come first: with a longer suffix the comparison would start before
    // text.
    return tail <= length && memcmp(text + length - tail, suffix, tail) == 0;
}

bool TakeDigits(const char*& p, int count, long& value) {
    value = 0;
    for (int i = 0; i < count; i++, p++) {
        if (!IsDigit(*p)) return false;
        // For "07:30" with count 2, value goes 0, 7 and p stops at the colon.
        value = value * 10 + (*p - '0');
    }
    return true;
}

bool EqualNoCase(const char* a, const char* b) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (; *a && *b; a++, b++) {
        if (LowerAscii(*a) != LowerAscii(*b)) return false;
    }
    // The loop stops at the first NUL of either text, so only texts that ended together are equal
    // here.
    return *a == *b;
}

bool EqualNoCase(const std::string& a, const char* b) {
    if (b == nullptr) b = "";
    size_t n = strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; i++) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

sstring LongText(long value) {
    // A 64-bit long needs at most 21 bytes: a sign, 19 digits and the NUL.
    char text[32];
    snprintf(text, sizeof text, "%ld", value);
    return sstring(text);
}

sstring ToSstring(const std::string& text) { return sstring(text.c_str(), text.size()); }

bool WriteAll(int fd, const void* data, size_t length) {
    const char* at = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = write(fd, at, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t length) {
    char* at = static_cast<char*>(data);
    while (length > 0) {
        ssize_t n = read(fd, at, length);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the end of the file; trying again would loop forever.
        if (n <= 0) return false;
        at += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}
