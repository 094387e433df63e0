#include "log/line_shape.h"

#include <cstring>

#include "config/name_tables.h"
#include "foundation/config_struct.h"
#include "foundation/text_helpers.h"

namespace {

// Most blanks whose positions are looked at.
const long kMaxBlanks = 100;

// Format codes of the answers.
const long kCommonAccess = 1;
const long kApacheExtended = 2;
const long kIIS = 5;
const long kCommonReferrer = 9;
const long kCommonProxy = 11;
const long kOther = 24;

bool DigitOrDash(char c) { return IsDigit(c) || c == '-'; }

// The position of the first c at or after from, or -1.
long FindFrom(const char* line, long length, long from, char c) {
    if (from < 0 || from >= length) return -1;
    const void* at = memchr(line + from, c, static_cast<size_t>(length - from));
    return at ? static_cast<const char*>(at) - line : -1;
}

}  // namespace

sstring DetectLogLineFormat(GlobalsStruct&, ConfigStruct& cs, const char* line) {
    if (!cs.autodetect_log_format) return sstring();
    if (!line) return sstring("other");
    const long length = static_cast<long>(strlen(line));
    // s[k] is the position of blank k + 1.
    long s[kMaxBlanks];
    long b = 0;
    for (long i = 0; i < length && b < kMaxBlanks; i++) {
        if (line[i] == ' ') s[b++] = i;
    }

    // Two blank-free texts joined by " -> ".
    if (b == 2 && s[1] == s[0] + 3 && line[s[0] + 1] == '-' && line[s[0] + 2] == '>')
        return sstring(lfft_name[kCommonReferrer]);
    if (b <= 8) return sstring("other");

    // Column k (from 1) starts at s[k-2] + 1 and ends before s[k-1]; the
    // columns tested here all lie between blanks, except column 10, which
    // may run to the end of the line (its first character is then the NUL
    // at worst).
    auto columnStart = [&](long k) { return line[s[k - 2] + 1]; };
    auto columnEnd = [&](long k) { return line[s[k - 1] - 1]; };
    if (columnStart(4) == '[' && columnEnd(5) == ']' && columnStart(6) == '"' && columnEnd(8) == '"' &&
        DigitOrDash(columnStart(9)) && DigitOrDash(columnStart(10))) {
        if (b > 9) return sstring(lfft_name[kApacheExtended]);
        return sstring(lfft_name[columnStart(7) == '/' ? kCommonAccess : kCommonProxy]);
    }

    // Microsoft's comma-separated lines: a date with two slashes in the third
    // column and a time with a colon in the fourth.
    if (b == 14) {
        long g1 = FindFrom(line, length, 0, '/');
        long g2 = g1 < 0 ? -1 : FindFrom(line, length, g1 + 1, '/');
        long c1 = FindFrom(line, length, 0, ':');
        bool commas = true;
        for (long k = 0; k < 4; k++) commas = commas && s[k] > 0 && line[s[k] - 1] == ',';
        if (commas && g1 >= 0 && g2 >= 0 && c1 >= 0 && s[1] < g1 && g1 < s[2] && s[1] < g2 && g2 < s[2] &&
            s[2] < c1 && c1 < s[3])
            return sstring(lfft_name[kIIS]);
    }
    return sstring(lfft_name[kOther]);
}
