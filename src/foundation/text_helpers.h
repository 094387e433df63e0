// Small text helpers that code on every floor needs: prefix and suffix tests,
// digit tests and taking digits, numbers as text, ASCII case and hex digits,
// and writing or reading a whole buffer through a descriptor.
#ifndef QUORVEL_FOUNDATION_TEXT_HELPERS_H
#define QUORVEL_FOUNDATION_TEXT_HELPERS_H

#include <cstddef>
#include <string>

#include "foundation/sstring.h"

// Whether text begins (ends) with the given piece; every text begins and ends
// with the empty piece. A C text and an sstring end at their first NUL (as
// sstring compares); a std::string is all of its size() bytes.
bool StartsWith(const char* text, const char* prefix);
inline bool StartsWith(const sstring& text, const char* prefix) { return StartsWith(text.c_str(), prefix); }
bool StartsWith(const std::string& text, const char* prefix);
bool StartsWith(const std::string& text, const std::string& prefix);
bool EndsWith(const char* text, const char* suffix);
inline bool EndsWith(const sstring& text, const char* suffix) { return EndsWith(text.c_str(), suffix); }
bool EndsWith(const std::string& text, const char* suffix);
// Whether the first length bytes at text end with suffix: the bytes are taken
// as they are, a NUL among them included; length must not pass the text's end.
bool HeadEndsWith(const char* text, size_t length, const char* suffix);

// Whether c is an ASCII decimal digit, '0' to '9' (never a locale's other digits).
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Reads exactly count (0 to 18) decimal digits at p into value and moves p
// past them. False when one of them is not a digit (the end of the text, its
// NUL, included): value is then the number of the digits before it and p
// points at that character.
bool TakeDigits(const char*& p, int count, long& value);

// The value of a hexadecimal digit ('0'-'9', 'a'-'f', 'A'-'F'), -1 for any other character.
int HexDigitValue(char c);
// c with 'A' to 'Z' made 'a' to 'z'; every other byte as it is.
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Whether a and b are the same length and the same bytes after LowerAscii
// (ASCII letters only, whatever the locale); a null text counts as empty.
// Texts end as for StartsWith.
bool EqualNoCase(const char* a, const char* b);
inline bool EqualNoCase(const sstring& a, const char* b) { return EqualNoCase(a.c_str(), b); }
bool EqualNoCase(const std::string& a, const char* b);

// The decimal text of a number ("%ld").
sstring LongText(long value);
// text as an sstring of all its size() bytes, a NUL among them included.
sstring ToSstring(const std::string& text);

// Writes all length bytes at data to fd, again after a partial write or one
// interrupted by a signal (EINTR). False when a write fails or writes nothing;
// how much was written then is not told.
bool WriteAll(int fd, const void* data, size_t length);
// Reads exactly length bytes from fd into data, again after a partial read or
// one interrupted by a signal (EINTR). False when a read fails or the file
// ends first; how much was read then is not told.
bool ReadAll(int fd, void* data, size_t length);

#endif
