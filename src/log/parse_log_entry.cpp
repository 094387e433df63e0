#include "log/parse_log_entry.h"

// How an entry is read: nothing is cut out of the line until a field is
// asked for. The first request starts the tokenizer at the start of the line
// (StartProcessingEntry_E); TokenizeField_E then takes tokens one after the
// other, storing each in its field's slot, until the asked field has its
// value, so fields after the last one asked for are never read. Quoted values
// are skipped in blocks (SkipQuotedRun); a field split at blanks inside quotes
// counts its parts through the record's subindex table. Values live in the
// temporary pool or in the caller's token buffer. The role fields (date/time,
// page, host, agent) get their treatment once, on first use
// (PostProcessField_E), and the filters run over the same lazy values.

#include <regex.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

// Quoted values are skipped sixteen bytes at a time where SSE2 exists, never
// reading past the line's end.
#if defined(__SSE2__)
#define QUORVEL_SKIP_WITH_SSE2 1
#else
#define QUORVEL_SKIP_WITH_SSE2 0
#endif

#if QUORVEL_SKIP_WITH_SSE2
#include <emmintrin.h>
#endif

#include "config/field_descriptions.h"
#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"
#include "log/filter.h"

namespace {

const char* const kEmptyValue = "{empty}";
const char* const kCorruptValue = "{corrupt}";
const char* const kUnknownValue = "unknown";

// In the field lists of the subindexing table: the field sits at another index.
const long kNoSubindex = -0x7fffffffffffffffL;

// Log format codes with behaviour of their own.
const long kRaptorProxyFormat = 13;
const long kCommonErrorFormat = 19;

// The separator rule in force, from the options.
enum SeparatorMode { kWhitespace, kCommaSpace, kSingleTab, kVerticalBar };

SeparatorMode SeparatorModeOf(const ConfigStruct& cs) {
    if (cs.comma_space_between_log_fields) return kCommaSpace;
    if (cs.single_tab_between_log_fields) return kSingleTab;
    if (cs.vertical_bar_between_log_fields) return kVerticalBar;
    return kWhitespace;
}

// Whether the run (or the master run) shows messages above this level.
bool Verbose(GlobalsStruct& gs, ConfigStruct& cs, long level) {
    if (cs.verbose > level) return true;
    GlobalsStruct* master = gs.master;
    return master && master->config && master->config->verbose > level;
}

// The number written by count digits at text; -1 when one is not a digit.
long Digits(const char* text, long count) {
    long value = 0;
    return TakeDigits(text, static_cast<int>(count), value) ? value : -1;
}

// The leading decimal number of a text (optionally signed); false when the
// text does not begin with one.
bool LeadingNumber(const char* text, long& value) {
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        p++;
    }
    if (!IsDigit(*p)) return false;
    long v = 0;
    for (; IsDigit(*p); p++) {
        if (v > (0x7fffffffffffffffL - 9) / 10) return false;
        v = v * 10 + (*p - '0');
    }
    value = negative ? -v : v;
    return true;
}

// A two-digit year: 00-79 are 2000-2079, 80-99 are 1980-1999.
bool TwoDigitYear(const char* text, char out[4]) {
    if (!IsDigit(text[0]) || !IsDigit(text[1])) return false;
    bool twentieth = text[0] == '8' || text[0] == '9';
    out[0] = twentieth ? '1' : '2';
    out[1] = twentieth ? '9' : '0';
    out[2] = text[0];
    out[3] = text[1];
    return true;
}

// dd/Mon/yyyy from its parts; the month name is given as written.
const char* DateFromParts_E(GlobalsStruct& gs, ConfigStruct& cs, const char day[2], const char* monthName,
                          const char year[4]) {
    char text[kDateTimeItemSize];
    DateTimeTextOfPieces(day, monthName, year, nullptr, text);
    return AddTempString_E(gs, cs, text);
}

const char* DateFromNumbers_E(GlobalsStruct& gs, ConfigStruct& cs, const char day[2], long month, const char year[4]) {
    if (month < 1 || month > 12) return nullptr;
    return DateFromParts_E(gs, cs, day, monthnames[month], year);
}

// The local calendar time of a count of seconds since 1970; false when the
// text does not begin with a number or the time cannot be represented.
bool LocalTimeOfSeconds(const char* value, struct tm& out) {
    long seconds = 0;
    if (!LeadingNumber(value, seconds)) return false;
    time_t t = static_cast<time_t>(seconds);
    return localtime_r(&t, &out) != nullptr && out.tm_year + 1900 >= 0 && out.tm_year + 1900 <= 9999;
}

}  // namespace

LogEntry::LogEntry(GlobalsStruct& gs, ConfigStruct& cs, const char* line) : gs(gs), cs(cs) { Reset_E(gs, cs, line); }

LogEntry::~LogEntry() {}

void LogEntry::Reset_E(GlobalsStruct&, ConfigStruct&, const char* newLine) {
    line = newLine ? newLine : "";
    lineEnd = line;
    cursor = nullptr;
    valueRoom = nullptr;
    valueRoomLeft = 0;
    filterTalk = -1;
    endOfLine = false;
    tokenLength = 0;
    tokenBase = 0;
    tokensInPlace = false;
    lineLengthBound = -1;
    openQuote = 0;
    if (!callerTokenBuffer) {
        tokenBuffer = nullptr;
        tokenCapacity = 0;
    }
    browserParsed = false;
    pageDecoded = false;
    dateTimeNormalized = false;
    hostResolved = false;
    browserVersion = nullptr;
    browserType = nullptr;
    operatingSystem = nullptr;
    filterRuns = 0;
    long count = cs.log_field_count > 0 ? cs.log_field_count : 0;
    // At least one slot, so that the block is a real place in the pool.
    unsigned long bytes = sizeof(char*) * static_cast<unsigned long>(count > 0 ? count : 1);
    char** slots = reinterpret_cast<char**>(ReserveTempString_E(gs, cs, bytes));
    if (gs.errorFlag) {
        values = nullptr;
        valueCount = 0;
        return;
    }
    for (long i = 0; i < count; i++) slots[i] = nullptr;
    values = slots;
    valueCount = count;
}

void LogEntry::SetLineLength(unsigned long length) { lineLengthBound = static_cast<long>(length); }

void LogEntry::UseTokenBuffer(char* buffer, unsigned long capacity) {
    tokenBuffer = buffer;
    tokenCapacity = buffer ? capacity : 0;
    callerTokenBuffer = buffer != nullptr;
}

// The subindexing table of the run is one block: the split flag of every
// token index 0 to N (N the number of log fields; these N + 1 entries are what
// subindexTableSize counts), then, so that a token finds its field without
// looking at every field, N + 2 offsets and the lists they delimit: for token
// index k, in field order, the fields that may take a token there (those at
// index k, and the field numbered k - 1 when it takes tokens by number), as
// triples: the field, the subindex it wants (kNoSubindex when its index is
// another) and whether it takes the token by number.
void LogEntry::ComputeSubindexing_E(GlobalsStruct& gs, ConfigStruct& cs) {
    long count = cs.log_field_count > 0 ? cs.log_field_count : 0;
    if (gs.subindexTable && gs.subindexTableSize == count + 1) return;
    quorvel_free(gs.subindexTable);
    gs.subindexTable = nullptr;
    gs.subindexTableSize = 0;
    unsigned long longs = static_cast<unsigned long>((count + 1) + (count + 2) + 3 * 2 * count);
    long* table = static_cast<long*>(QV_MALLOC(gs, cs, sizeof(long) * longs, "Allocating subindexing array"));
    if (!table) return;
    bool startSplit = !cs.single_tab_between_log_fields && !cs.vertical_bar_between_log_fields;
    for (long i = 0; i <= count; i++) table[i] = startSplit ? 1 : 0;
    for (long i = 0; i < count; i++) {
        LogFieldInfo* field = cs.log_fields[i];
        if (field->subindex == 0 && field->index >= 0 && field->index <= count) table[field->index] = 0;
    }
    long* offsets = table + count + 1;
    long* candidates = offsets + count + 2;
    long used = 0;
    for (long k = 0; k <= count; k++) {
        offsets[k] = used;
        for (long i = 0; k > 0 && i < count; i++) {
            LogFieldInfo* field = cs.log_fields[i];
            bool byNumber = false;
            if (i + 1 == k) {
                byNumber = field->GetPositionType_E() == 1;
                if (gs.errorFlag) {
                    quorvel_free(table);
                    return;
                }
            }
            if (field->index == k || byNumber) {
                candidates[used++] = i;
                candidates[used++] = field->index == k ? field->subindex : kNoSubindex;
                candidates[used++] = byNumber ? 1 : 0;
            }
        }
    }
    offsets[count + 1] = used;
    gs.subindexTable = table;
    gs.subindexTableSize = count + 1;
}

void LogEntry::StartProcessingEntry_E() {
    ComputeSubindexing_E(gs, cs);
    if (gs.errorFlag) return;
    if (!tokenBuffer) {
        // A token is never longer than its line, except the "{empty}" mark.
        unsigned long capacity = strlen(line) + 8;
        tokenBuffer = ReserveTempString_E(gs, cs, capacity);
        if (gs.errorFlag) {
            tokenBuffer = nullptr;
            return;
        }
        tokenCapacity = capacity;
    }
    cursor = line;
    openQuote = 0;
    tokenLength = 0;
    tokenBase = 0;
    // Stored tokens stay where they were cut when the caller's buffer holds
    // every token of the line one after the other: a stored token takes at
    // most four bytes per byte of line read (an empty quoted value, two
    // bytes, becomes the eight of "{empty}"), plus the end of the line.
    tokensInPlace = false;
    const unsigned long length = lineLengthBound >= 0 ? static_cast<unsigned long>(lineLengthBound) : strlen(line);
    lineEnd = line + length;
    if (callerTokenBuffer && tokenCapacity >= 16) tokensInPlace = (tokenCapacity - 16) / 4 >= length;
    tokenBuffer[0] = '\0';
    separatorSeen = false;
    tokenComplete = false;
    endOfLine = false;
    tokenIndex = 1;
    splitIndex = gs.subindexTableSize > 1 && gs.subindexTable[1] != 0;
    subindex = splitIndex ? 1 : 0;
    quotesRecognized = cs.log_format_code != kRaptorProxyFormat;
}

namespace {

// Character classes of the tokeniser.
enum : unsigned short {
    kClassBlank = 1,
    kClassTab = 2,
    kClassLineFeed = 4,
    kClassComma = 8,
    kClassBar = 16,
    kClassQuote = 32,
    kClassOpenBracket = 64,
    kClassCloseBracket = 128,
    kClassEnd = 256,
    // Bytes a stored value may not keep: the high half and the markup brackets.
    kClassReplaced = 512,
};

struct CharacterClasses {
    unsigned short of[256];
    CharacterClasses() : of() {
        of[static_cast<unsigned char>(' ')] = kClassBlank;
        of[static_cast<unsigned char>('\t')] = kClassTab;
        of[static_cast<unsigned char>('\n')] = kClassLineFeed;
        of[static_cast<unsigned char>(',')] = kClassComma;
        of[static_cast<unsigned char>('|')] = kClassBar;
        of[static_cast<unsigned char>('"')] = kClassQuote;
        of[static_cast<unsigned char>('\'')] = kClassQuote;
        of[static_cast<unsigned char>('[')] = kClassOpenBracket;
        of[static_cast<unsigned char>(']')] = kClassCloseBracket;
        of[0] = kClassEnd;
        of[static_cast<unsigned char>('<')] = kClassReplaced;
        of[static_cast<unsigned char>('>')] = kClassReplaced;
        for (int c = 0x80; c < 0x100; c++) of[c] = kClassReplaced;
    }
};

const CharacterClasses kClasses;

inline unsigned short ClassOf(char c) { return kClasses.of[static_cast<unsigned char>(c)]; }

// Skips the bytes of a quoted value up to its first byte of a class in stops
// (the end, quotes or closing brackets, and blanks where the quotes are
// split), sixteen at a time while sixteen bytes are left before end (the
// line's closing NUL). Adds kClassReplaced to taken when a skipped byte has
// that class; the bytes left for the caller's byte-by-byte loop are looked at
// there.
inline const char* SkipQuotedRun(const char* p, const char* end, unsigned short stops, unsigned short& taken) {
#if QUORVEL_SKIP_WITH_SSE2
    const bool quotes = (stops & kClassQuote) != 0;
    const bool blanks = (stops & kClassBlank) != 0;
    // Quotes and brackets are the only stops besides the end and blanks.
    const __m128i first = _mm_set1_epi8(quotes ? '"' : ']');
    const __m128i second = _mm_set1_epi8(quotes ? '\'' : ']');
    const __m128i blank = _mm_set1_epi8(blanks ? ' ' : 0);
    const __m128i tab = _mm_set1_epi8(blanks ? '\t' : 0);
    const __m128i lineFeed = _mm_set1_epi8(blanks ? '\n' : 0);
    const __m128i zero = _mm_setzero_si128();
    const __m128i less = _mm_set1_epi8('<');
    const __m128i greater = _mm_set1_epi8('>');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, first));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, second));
        hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, tab)));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, lineFeed));
        const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(hits));
        // Bytes of the high half have their top bit set.
        const unsigned replaced = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(v, _mm_or_si128(_mm_cmpeq_epi8(v, less), _mm_cmpeq_epi8(v, greater)))));
        if (found) {
            const unsigned before = (1u << __builtin_ctz(found)) - 1;
            if (replaced & before) taken |= kClassReplaced;
            return p + __builtin_ctz(found);
        }
        if (replaced) taken |= kClassReplaced;
        p += 16;
    }
#else
    (void)end;
    (void)stops;
    (void)taken;
#endif
    return p;
}

// Appends count bytes to the token, as far as the buffer has room (it always
// has: the buffer is at least as long as the line).
inline void Append(char* out, unsigned long& length, unsigned long room, const char* from, unsigned long count) {
    if (count > room - length) count = room - length;
    memcpy(out + length, from, count);
    length += count;
}

// The separator rule and quote characters of a run, worked out once per
// field asked for rather than once per token.
struct TokenRules {
    SeparatorMode mode;
    bool tabLike;
    unsigned short separators;
    unsigned short openers;
    unsigned short outsideStops;

    TokenRules(const ConfigStruct& cs, bool quotesRecognized) : mode(SeparatorModeOf(cs)) {
        tabLike = mode == kSingleTab || mode == kVerticalBar;
        separators = 0;
        switch (mode) {
            case kWhitespace: separators = kClassBlank | kClassTab | kClassLineFeed; break;
            case kCommaSpace: separators = kClassComma; break;
            case kSingleTab: separators = kClassTab | kClassLineFeed; break;
            case kVerticalBar: separators = kClassBar | kClassLineFeed; break;
        }
        openers = 0;
        if (quotesRecognized)
            openers = static_cast<unsigned short>(kClassQuote | (cs.treat_brackets_as_quotes ? kClassOpenBracket : 0));
        outsideStops = static_cast<unsigned short>(kClassEnd | separators | openers);
    }
};

}  // namespace

// Reads one token from the cursor into the token buffer at tokenBase
// (NUL-terminated). The token ends at a separator, at a closing quote
// (outside tab and bar modes) or at the end of the line. Returns the classes
// of the bytes taken, so that the caller knows whether any must be replaced.
static inline unsigned short GetNextToken(LogEntry& e, const TokenRules& rules) {
    const SeparatorMode mode = rules.mode;
    const bool tabLike = rules.tabLike;
    const unsigned short separators = rules.separators;
    const unsigned short openers = rules.openers;
    const unsigned short outsideStops = rules.outsideStops;

    const char* p = e.cursor;
    char* out = e.tokenBuffer + e.tokenBase;
    unsigned long length = static_cast<unsigned long>(e.tokenLength);
    const unsigned long room = e.tokenCapacity > e.tokenBase ? e.tokenCapacity - e.tokenBase - 1 : 0;
    unsigned short taken = 0;
    e.tokenComplete = false;
    e.separatorSeen = false;
    for (;;) {
        if (e.openQuote) {
            unsigned short stops = kClassEnd | (e.openQuote == '[' ? kClassCloseBracket : kClassQuote);
            if (mode == kWhitespace && e.splitIndex) stops |= kClassBlank | kClassTab | kClassLineFeed;
            const char* run = p;
            p = SkipQuotedRun(p, e.lineEnd, stops, taken);
            unsigned short cls;
            while (!((cls = ClassOf(*p)) & stops)) {
                taken |= cls;
                p++;
            }
            Append(out, length, room, run, static_cast<unsigned long>(p - run));
            char c = *p;
            if (c == '\0') {
                e.endOfLine = true;
                break;
            }
            p++;
            bool closes = (c == e.openQuote && (c == '"' || c == '\'')) || (e.openQuote == '[' && c == ']');
            if (closes) {
                if (tabLike) {
                    if (*p == '\t') {
                        e.openQuote = 0;
                        continue;
                    }
                    // Not followed by a tab: an ordinary character.
                } else {
                    if (p[-2] == e.openQuote) {
                        memcpy(out, kEmptyValue, 8);
                        length = 7;
                    }
                    e.openQuote = 0;
                    break;
                }
            } else if (cls & (kClassBlank | kClassTab | kClassLineFeed)) {
                // A blank inside the quotes of a split index.
                e.separatorSeen = true;
                break;
            }
        } else {
            // Runs of blanks count as one separator: a token cannot begin with one.
            if (mode == kWhitespace && length == 0) {
                while (ClassOf(*p) & separators) p++;
            }
            const char* run = p;
            unsigned short cls;
            while (!((cls = ClassOf(*p)) & outsideStops)) {
                taken |= cls;
                p++;
            }
            Append(out, length, room, run, static_cast<unsigned long>(p - run));
            char c = *p;
            if (c == '\0') {
                e.endOfLine = true;
                break;
            }
            p++;
            // An apostrophe inside a word (a host or an unquoted url such as
            // /it's.html) is part of it: opening a quote there would swallow
            // the rest of the line.
            bool wordApostrophe = c == '\'' && length > 0;
            if ((cls & openers) && !wordApostrophe && (!tabLike || p - 1 == e.line || p[-2] == '\t')) {
                // Whatever the token held before the quote is dropped.
                e.openQuote = c;
                length = 0;
                taken = 0;
                continue;
            }
            if (cls & separators) {
                if (mode != kCommaSpace) {
                    e.separatorSeen = true;
                    break;
                }
                if (*p == ' ') {
                    p++;
                    e.separatorSeen = true;
                    break;
                }
            }
        }
        // An ordinary character that stopped the run.
        taken |= ClassOf(p[-1]);
        Append(out, length, room, p - 1, 1);
        if (*p == '\0') {
            e.endOfLine = true;
            break;
        }
    }
    out[length] = '\0';
    e.tokenLength = static_cast<long>(length);
    e.tokenComplete = true;
    e.cursor = p;
    return taken;
}

// A pool copy of the n bytes of a token (which holds no NUL). Short tokens
// share a block of the pool reserved for several of them; a long one is
// copied on its own.
static char* CopyTokenValue_E(LogEntry& e, const char* token, unsigned long n) {
    const unsigned long kBlock = 512;
    if (n + 1 > e.valueRoomLeft) {
        if (n + 1 > kBlock / 4) return const_cast<char*>(AddTempString_E(e.gs, e.cs, token, n));
        char* block = ReserveTempString_E(e.gs, e.cs, kBlock);
        if (e.gs.errorFlag) return const_cast<char*>(kSharedEmptyText);
        e.valueRoom = block;
        e.valueRoomLeft = kBlock;
    }
    char* at = e.valueRoom;
    memcpy(at, token, n);
    at[n] = '\0';
    e.valueRoom += n + 1;
    e.valueRoomLeft -= n + 1;
    return at;
}

// Stores the token just read in the field that takes it, if any. talk is
// the highest message level above 4 the run shows (0 for none).
static inline void ProcessToken_E(LogEntry& e, unsigned short classes, long talk) {
    GlobalsStruct& gs = e.gs;
    ConfigStruct& cs = e.cs;
    if (cs.log_format_code == kRaptorProxyFormat) {
        *gs.errorStream << "Raptor log format support is disabled";
        MarkError(gs, cs);
        return;
    }
    char* token = e.tokenBuffer + e.tokenBase;
    if (talk >= 5) {
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", sstring(token));
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", LongText(e.tokenIndex));
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM3", LongText(e.subindex));
        if (gs.errorFlag) return;
        if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 5)) *out << ProcessDocPage_E(gs, cs, "{MSG_GOT_TOKEN}");
        if (gs.errorFlag) return;
    }
    // The first field, in field order, at this index and subindex, or taking
    // tokens by number.
    const long count = gs.subindexTableSize - 1;
    if (e.tokenIndex < 1 || e.tokenIndex > count) return;
    const long* offsets = gs.subindexTable + count + 1;
    const long* candidates = offsets + count + 2;
    long field = -1;
    for (long at = offsets[e.tokenIndex]; at < offsets[e.tokenIndex + 1]; at += 3) {
        if (candidates[at + 1] == e.subindex || candidates[at + 2]) {
            field = candidates[at];
            break;
        }
    }
    if (field >= e.valueCount) return;
    if (field < 0) return;
    // A value a filter has already set is not replaced by the line's token.
    if (e.values[field]) return;
    if (classes & kClassReplaced) {
        for (long i = 0; i < e.tokenLength; i++) {
            if (ClassOf(token[i]) & kClassReplaced) token[i] = '_';
        }
    }
    if (field == gs.specialLogFieldNumbers[kSpecialLogHost]) {
        for (long i = 0; i < e.tokenLength; i++) token[i] = LowerAscii(token[i]);
    }
    if (field == gs.specialLogFieldNumbers[kSpecialLogURL]) ConvertURL(token);
    char* copy;
    if (e.tokensInPlace) {
        // The token stays where it was cut; the next one starts after it.
        copy = token;
        e.tokenBase += static_cast<unsigned long>(e.tokenLength) + 1;
    } else {
        copy = CopyTokenValue_E(e, token, static_cast<unsigned long>(e.tokenLength));
        if (gs.errorFlag) return;
    }
    e.values[field] = copy;
    if (talk >= 6) {
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", cs.log_fields[field]->name);
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", sstring(copy));
        if (gs.errorFlag) return;
        if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 6)) *out << ProcessDocPage_E(gs, cs, "{MSG_FOUND_FIELD}");
    }
}

void LogEntry::TokenizeField_E(long logField) {
    if (logField < 0 || logField >= valueCount || !values) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!cursor) {
        StartProcessingEntry_E();
        if (gs.errorFlag) return;
    }
    const TokenRules rules(cs, quotesRecognized);
    const long talk = Verbose(gs, cs, 6) ? 6 : Verbose(gs, cs, 5) ? 5 : 0;
    while (!values[logField] && !endOfLine) {
        unsigned short classes = GetNextToken(*this, rules);
        // Runs of blanks count as one separator.
        if (rules.mode == kWhitespace && tokenLength == 0) continue;
        ProcessToken_E(*this, classes, talk);
        if (gs.errorFlag) return;
        tokenLength = 0;
        if (openQuote && splitIndex) {
            subindex++;
        } else {
            tokenIndex++;
            if (tokenIndex > cs.log_field_count) {
                // No field lies further on: the rest of the line is never read.
                endOfLine = true;
                break;
            }
            splitIndex = tokenIndex < gs.subindexTableSize && gs.subindexTable[tokenIndex] != 0;
            subindex = splitIndex ? 1 : 0;
        }
    }
    PostProcessField_E(logField);
}

const char* LogEntry::GetFieldByLogFieldNum_E(long logField) {
    if (logField == -1) return kUnknownValue;
    if (gs.errorFlag) return kSharedEmptyText;
    if (logField < 0 || logField >= valueCount || !values) {
        QV_INTERNAL_ERROR(gs, cs);
        return kSharedEmptyText;
    }
    if (!values[logField]) {
        const sstring& expression = cs.log_file_format_regular_expression;
        bool byExpression = expression.length() > 0 && !(expression == ".*");
        if (!byExpression) {
            ComputeField_E(logField);
            if (gs.errorFlag) return kSharedEmptyText;
        }
        if (!values[logField]) {
            values[logField] = const_cast<char*>(AddTempString_E(gs, cs, kEmptyValue));
            if (gs.errorFlag) return kSharedEmptyText;
        }
    }
    // The quick test of PostProcessField_E, without the call: a field with
    // no role treatment still to come is final.
    const long* role = gs.specialLogFieldNumbers;
    if ((logField != role[kSpecialLogDateTime] || dateTimeNormalized) &&
        (logField != role[kSpecialLogPage] || pageDecoded) && (logField != role[kSpecialLogHost] || hostResolved) &&
        logField != role[kSpecialLogAgent])
        return values[logField];
    PostProcessField_E(logField);
    if (gs.errorFlag) return kSharedEmptyText;
    return values[logField];
}

const char* LogEntry::GetFieldByDBFieldNum_E(long dbField) {
    if (gs.errorFlag) return kSharedEmptyText;
    DatabaseInfo* db = gs.dbInfo;
    if (!db || !db->databaseFields || dbField < 0 || dbField >= db->numDatabaseFields || !db->databaseFields[dbField]) {
        QV_INTERNAL_ERROR(gs, cs);
        return kSharedEmptyText;
    }
    long logField = db->databaseFields[dbField]->GetLogFieldNum_E();
    if (gs.errorFlag) return kSharedEmptyText;
    return GetFieldByLogFieldNum_E(logField);
}

void LogEntry::SetFieldByLogFieldNum_E(long logField, const char* text) {
    if (logField < 0 || logField >= valueCount || !values) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    const char* copy = AddTempString_E(gs, cs, text ? text : "");
    if (gs.errorFlag) return;
    values[logField] = const_cast<char*>(copy);
}

void LogEntry::ProcessBeforeFiltering_E() {}

// The error of an entry whose filter runs went past the limit (kept out of
// the check that runs for every filter).
static void __attribute__((noinline)) FailFilterRuns_E(GlobalsStruct& gs, ConfigStruct& cs, long position, long count) {
    FailWith(gs, cs, "{ERROR_FILTER_RUNS_EXCEEDED}", {LongText(position + 1), LongText(kFilterRunsPerFilter * count)});
}

bool LogEntry::CountFilterRun_E(long position) {
    long count = cs.filters ? static_cast<long>(cs.filters->size()) : 0;
    filterRuns++;
    if (filterRuns <= kFilterRunsPerFilter * (count > 0 ? count : 1)) return true;
    FailFilterRuns_E(gs, cs, position, count);
    return false;
}

// Fills the fields from the configuration's format regular expression;
// false when the line does not match (or on error).
static bool FillFieldsFromExpression_E(LogEntry& e) {
    GlobalsStruct& gs = e.gs;
    ConfigStruct& cs = e.cs;
    const sstring& expression = cs.log_file_format_regular_expression;
    if (!gs.logFileRegex) {
        regex_t* compiled = new regex_t;
        if (regcomp(compiled, expression.c_str(), REG_EXTENDED) != 0) {
            delete compiled;
            FailWith(gs, cs, "{ERROR_COMPILING_REGEXP}", {expression});
            return false;
        }
        gs.logFileRegex = compiled;
    }
    unsigned long matches = static_cast<unsigned long>(e.valueCount) + 1;
    regmatch_t* match = reinterpret_cast<regmatch_t*>(ReserveTempString_E(gs, cs, sizeof(regmatch_t) * matches));
    if (gs.errorFlag) return false;
    if (regexec(gs.logFileRegex, e.line, matches, match, 0) != 0) {
        if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 4)) *out << ProcessDocPage_E(gs, cs, "{MSG_REJECT_REGEXP_NOMATCH}");
        return false;
    }
    for (long i = 0; i < e.valueCount; i++) {
        LogFieldInfo* field = cs.log_fields[i];
        if (field->marker == "derived") continue;
        const regmatch_t& m = match[i + 1];
        if (m.rm_so < 0 || m.rm_eo < m.rm_so) continue;
        const char* copy = AddTempString_E(gs, cs, e.line + m.rm_so, static_cast<unsigned long>(m.rm_eo - m.rm_so));
        if (gs.errorFlag) return false;
        e.values[i] = const_cast<char*>(copy);
        if (Verbose(gs, cs, 4)) {
            SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", field->name);
            SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", sstring(copy));
            if (gs.errorFlag) return false;
            if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 4))
                *out << ProcessDocPage_E(gs, cs, "{MSG_REGEX_LOG_FORMAT_FIELD}");
        }
        e.PostProcessField_E(i);
        if (gs.errorFlag) return false;
    }
    return true;
}

bool LogEntry::Filter_E() {
    if (gs.errorFlag || !values) return false;
    filterRuns = 0;
    const sstring& expression = cs.log_file_format_regular_expression;
    if (expression.length() > 0 && !(expression == ".*")) {
        bool matched = FillFieldsFromExpression_E(*this);
        if (gs.errorFlag) return false;
        if (!matched) return true;
    }
    if (cs.log_format_code == kRaptorProxyFormat && !strstr(line, " Statistics: ")) {
        if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 4))
            *out << ProcessDocPage_E(gs, cs, "{MSG_IGNORING_NON_STATISTICS_LINE}");
        return true;
    }
    if (cs.log_format_code == kCommonErrorFormat && line[0] != '[') return true;

    long count = cs.filters ? static_cast<long>(cs.filters->size()) : 0;
    long position = 0;
    while (position < count) {
        if (!CountFilterRun_E(position)) return false;
        FilterResult result = (*cs.filters)[position]->DoFilter_E(*this, position);
        if (gs.errorFlag) return false;
        if (result == kFilterResultAccept) return false;
        if (result == kFilterResultReject) return true;
        if (result == kFilterResultGotoNext) {
            position++;
        } else if (result >= 0) {
            position = result;
        } else {
            QV_INTERNAL_ERROR(gs, cs);
            return false;
        }
    }
    if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 3))
        *out << ProcessDocPage_E(gs, cs, "{MSG_ACCEPTING_FILTER_DEFAULT}");
    return false;
}

// ---- Dates and times

// The current value of the field in a role, or null.
static const char* RoleValue(LogEntry& e, SpecialLogField role) {
    long field = e.gs.specialLogFieldNumbers[role];
    if (field < 0 || field >= e.valueCount || !e.values) return nullptr;
    return e.values[field];
}

const char* LogEntry::GetDate_E() {
    if (gs.errorFlag) return kSharedEmptyText;
    const char* v = RoleValue(*this, kSpecialLogDate);
    if (!v) v = "";
    const long n = static_cast<long>(strlen(v));
    const long code = cs.log_date_format_code;
    const char* result = nullptr;
    char year[4];
    char day[2];
    switch (code) {
        case 0:  // mm/dd/yy
        case 1:  // dd/mm/yy
            if (n == 8 && v[2] == '/' && v[5] == '/' && TwoDigitYear(v + 6, year)) {
                long month = Digits(code == 0 ? v : v + 3, 2);
                const char* d = code == 0 ? v + 3 : v;
                if (IsDigit(d[0]) && IsDigit(d[1])) result = DateFromNumbers_E(gs, cs, d, month, year);
            }
            break;
        case 2: {  // m/d/yy with one- or two-digit month and day
            long i = 0;
            long month = 0, dayNumber = 0, digits = 0;
            for (digits = 0; i < n && IsDigit(v[i]) && digits < 2; i++, digits++) month = month * 10 + (v[i] - '0');
            if (digits == 0 || i >= n || v[i] != '/') break;
            i++;
            long dayStart = i;
            for (digits = 0; i < n && IsDigit(v[i]) && digits < 2; i++, digits++) dayNumber = dayNumber * 10 + (v[i] - '0');
            if (digits == 0 || i >= n || v[i] != '/') break;
            i++;
            if (n - i < 2 || !TwoDigitYear(v + i, year)) break;
            day[0] = digits == 1 ? '0' : v[dayStart];
            day[1] = v[dayStart + digits - 1];
            if (dayNumber >= 1) result = DateFromNumbers_E(gs, cs, day, month, year);
            break;
        }
        case 3:  // mm/dd/yyyy
        case 5:  // mm/dd/yyyy:hh:mm:ss
            if (n == (code == 3 ? 10 : 19) && v[2] == '/' && v[5] == '/' && Digits(v + 6, 4) >= 0 &&
                IsDigit(v[3]) && IsDigit(v[4])) {
                result = DateFromNumbers_E(gs, cs, v + 3, Digits(v, 2), v + 6);
            }
            break;
        case 4:  // dd/mmm/yyyy:hh:mm:ss: the date part as it is
            if (n >= 12) result = AddTempString_E(gs, cs, v, 11);
            break;
        case 9:   // yyyy-mm-dd
        case 10:  // yyyy/mm/dd
            if (n == 10 && Digits(v, 4) >= 0 && IsDigit(v[8]) && IsDigit(v[9]))
                result = DateFromNumbers_E(gs, cs, v + 8, Digits(v + 5, 2), v);
            break;
        case 11:  // yyyymmdd
            if (n == 8 && Digits(v, 4) >= 0 && IsDigit(v[6]) && IsDigit(v[7]))
                result = DateFromNumbers_E(gs, cs, v + 6, Digits(v + 4, 2), v);
            break;
        case 12:  // www mmm dd hh:mm:ss yyyy
            if (n >= 24) {
                day[0] = v[8] == ' ' ? '0' : v[8];
                day[1] = v[9];
                result = DateFromParts_E(gs, cs, day, v + 4, v + 20);
            }
            break;
        case 13: {  // mmm dd: the year is the current one, or the one before for a later month
            if (n <= 5) break;
            long month = MonthOfName(v);
            if (month < 1 || !(v[4] == ' ' || IsDigit(v[4])) || !IsDigit(v[5])) break;
            time_t now = time(nullptr);
            struct tm local;
            if (!localtime_r(&now, &local)) break;
            long y = local.tm_year + 1900 - (month > local.tm_mon + 1 ? 1 : 0);
            if (y < 0 || y > 9999) break;
            char yearText[5];
            snprintf(yearText, sizeof yearText, "%04ld", y);
            day[0] = v[4] == ' ' ? '0' : v[4];
            day[1] = v[5];
            result = DateFromParts_E(gs, cs, day, v, yearText);
            break;
        }
        case 14: {  // seconds since 1970, as a local date
            struct tm local;
            char text[kDateTimeTextSize];
            if (LocalTimeOfSeconds(v, local) && DayText(local, text)) result = AddTempString_E(gs, cs, text);
            break;
        }
        default:
            FailWith(gs, cs, "{ERROR_LOG_DATE_FORMAT}");
            return kSharedEmptyText;
    }
    if (gs.errorFlag) return kSharedEmptyText;
    return result ? result : kCorruptValue;
}

const char* LogEntry::GetTime_E() {
    if (gs.errorFlag) return kSharedEmptyText;
    const char* v = RoleValue(*this, kSpecialLogTime);
    if (!v) v = "";
    const long n = static_cast<long>(strlen(v));
    const char* result = nullptr;
    char text[kDateTimeTextSize];
    switch (cs.log_time_format_code) {
        case 4:  // dd/mmm/yyyy:hh:mm:ss: the time part
            if (n > 12) result = AddTempString_E(gs, cs, v + 12);
            break;
        case 5:  // mm/dd/yyyy hh:mm:ss
            if (n == 19) {
                snprintf(text, sizeof text, "%.2s:%.2s:%.2s", v + 11, v + 14, v + 17);
                result = AddTempString_E(gs, cs, text);
            }
            break;
        case 6:  // hh:mm:ss, with a one-digit hour padded
            if (n >= 2 && IsDigit(v[0]) && v[1] == ':') {
                snprintf(text, sizeof text, "0%.7s", v);
                result = AddTempString_E(gs, cs, text);
            } else {
                result = v;
            }
            break;
        case 7:  // hhmm
            if (n == 4) {
                snprintf(text, sizeof text, "%.2s:%.2s:00", v, v + 2);
                result = AddTempString_E(gs, cs, text);
            }
            break;
        case 8: {  // h:mm:ss AM/PM
            if (n != 10 && n != 11) break;
            long hourDigits = n - 9;
            long hour = Digits(v, hourDigits);
            const char* rest = v + hourDigits;
            if (hour < 1 || hour > 12 || rest[0] != ':' || Digits(rest + 1, 2) < 0 || rest[3] != ':' ||
                Digits(rest + 4, 2) < 0 || rest[6] != ' ' || (rest[7] != 'A' && rest[7] != 'P') || rest[8] != 'M')
                break;
            hour = hour % 12 + (rest[7] == 'P' ? 12 : 0);
            snprintf(text, sizeof text, "%02ld:%.2s:%.2s", hour, rest + 1, rest + 4);
            result = AddTempString_E(gs, cs, text);
            break;
        }
        case 12:  // www mmm dd hh:mm:ss yyyy
            if (n > 18) result = AddTempString_E(gs, cs, v + 11, 8);
            break;
        case 14: {  // seconds since 1970, as a local time
            struct tm local;
            if (LocalTimeOfSeconds(v, local)) {
                ClockText(local, text);
                result = AddTempString_E(gs, cs, text);
            }
            break;
        }
        default:
            FailWith(gs, cs, "{ERROR_LOG_TIME_FORMAT}");
            return kSharedEmptyText;
    }
    if (gs.errorFlag) return kSharedEmptyText;
    return result ? result : kCorruptValue;
}

const char* LogEntry::GetDateTime_E() {
    if (gs.errorFlag) return kSharedEmptyText;
    const char* v = RoleValue(*this, kSpecialLogDateTime);
    if (!v) v = kEmptyValue;
    const long n = static_cast<long>(strlen(v));
    const long d = cs.log_date_format_code;
    const long t = cs.log_time_format_code;
    if (t == 4 || d == 4) return v;
    const char* result = nullptr;
    if (t == 5) {
        if (n == 19 && v[2] == '/' && v[5] == '/' && IsDigit(v[3]) && IsDigit(v[4]) && Digits(v + 6, 4) >= 0) {
            long month = Digits(v, 2);
            if (month >= 1 && month <= 12) {
                char text[kDateTimeItemSize];
                DateTimeTextOfPieces(v + 3, monthnames[month], v + 6, v + 11, text);
                result = AddTempString_E(gs, cs, text);
            }
        }
    } else if (d == 14 || t == 14) {
        struct tm local;
        char text[kDateTimeTextSize];
        if (LocalTimeOfSeconds(v, local) && DateTimeText(local, text)) result = AddTempString_E(gs, cs, text);
    } else if (d == 12 || t == 12) {
        if (n >= 24) {
            const char day[2] = {v[8] == ' ' ? '0' : v[8], v[9]};
            char text[kDateTimeItemSize];
            DateTimeTextOfPieces(day, v + 4, v + 20, v + 11, text);
            result = AddTempString_E(gs, cs, text);
        }
    } else {
        return v;
    }
    if (gs.errorFlag) return kSharedEmptyText;
    return result ? result : kCorruptValue;
}
