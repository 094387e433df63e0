// Small text helpers that code on every floor needs: prefix and suffix tests
// and numbers as text.
#ifndef QUORVEL_FOUNDATION_TEXT_HELPERS_H
#define QUORVEL_FOUNDATION_TEXT_HELPERS_H

#include <string>

#include "foundation/sstring.h"

// Whether text begins (ends) with the given piece; every text begins and ends
// with the empty piece.
bool StartsWith(const char* text, const char* prefix);
inline bool StartsWith(const sstring& text, const char* prefix) { return StartsWith(text.c_str(), prefix); }
inline bool StartsWith(const std::string& text, const char* prefix) { return StartsWith(text.c_str(), prefix); }
bool EndsWith(const char* text, const char* suffix);
inline bool EndsWith(const sstring& text, const char* suffix) { return EndsWith(text.c_str(), suffix); }
inline bool EndsWith(const std::string& text, const char* suffix) { return EndsWith(text.c_str(), suffix); }

// The decimal text of a number ("%ld").
sstring LongText(long value);

#endif
