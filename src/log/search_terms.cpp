#include "log/search_terms.h"

#include <cstring>
#include <string>

#include "foundation/cgi_util.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"

// Each row is a search service that carries its words in that row's key:
// Yahoo (p=), Naver (query=), Wikipedia (search=), goo (MT=), Overture
// (Keywords=), WebCrawler (searchText=), Google (q=), LookSmart (qt=), Shopee
// (keyword=), Yandex (text=), Ask Jeeves (ask=) and Northern Light (qr=). The
// keys and their order are fixed.
const SearchServiceRow kSearchServices[kSearchServiceCount] = {
    {"yahoo.", "p="},        {"naver.", "query="},       {"wikipedia.", "search="},
    {"goo.ne.jp", "MT="},    {"overture.", "Keywords="}, {"webcrawler.", "searchText="},
    {"google.", "q="},       {"looksmart.", "qt="},      {"shopee.", "keyword="},
    {"yandex.", "text="},    {"ask.", "ask="},           {"northernlight.", "qr="},
};

namespace {

bool IsAsciiLetterOrDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The searched phrase: decoded, quotes dropped, runs of blanks shortened,
// lower case, "+" as a blank, trimmed.
const char* PhraseFrom_E(GlobalsStruct& gs, ConfigStruct& cs, const char* value, unsigned long length) {
    char* text = ReserveTempString_E(gs, cs, length + 1);
    if (gs.errorFlag) return kSharedEmptyText;
    memcpy(text, value, length);
    text[length] = '\0';
    ConvertEscapeSequences(text);

    // One pass; a blank is dropped when the character after it (as decoded) is a blank.
    char* out = text;
    for (const char* in = text; *in; in++) {
        char c = *in;
        if (c == '\'' || c == '"') continue;
        if (c == ' ' && in[1] == ' ') continue;
        *out++ = c == '+' ? ' ' : LowerAscii(c);
    }
    *out = '\0';

    while (out > text && out[-1] == ' ') *--out = '\0';
    char* begin = text;
    while (*begin == ' ') begin++;
    return begin;
}

void CountWord(std::string& word, SearchWordCounts& counts, long weight) {
    if (!word.empty()) counts[sstring(word.c_str())] += weight;
    word.clear();
}

// Adds weight to every word of the value; words are the "+"-separated pieces,
// decoded, cut again at blanks (an encoded blank "%20" separates words as "+"
// does) and reduced to lower-case letters and digits.
void CountWords(const char* value, unsigned long length, SearchWordCounts& counts, long weight) {
    std::string piece;
    std::string word;
    unsigned long at = 0;
    while (at <= length) {
        const char* plus = static_cast<const char*>(memchr(value + at, '+', length - at));
        unsigned long end = plus ? static_cast<unsigned long>(plus - value) : length;
        piece.assign(value + at, end - at);
        ConvertEscapeSequences(&piece[0]);
        for (const char* c = piece.c_str(); *c; c++) {
            if (*c == ' ')
                CountWord(word, counts, weight);
            else if (IsAsciiLetterOrDigit(*c))
                word += LowerAscii(*c);
        }
        CountWord(word, counts, weight);
        at = end + 1;
    }
}

}  // namespace

const char* GetStandardSearchTerms_E(GlobalsStruct& gs, ConfigStruct& cs, const char* url, long start,
                                     bool split, SearchWordCounts* counts, long weight) {
    if (gs.errorFlag) return kSharedEmptyText;
    if (!url) url = "";
    unsigned long urlLength = strlen(url);
    unsigned long from = start < 0 ? 0 : static_cast<unsigned long>(start);
    if (from > urlLength) from = urlLength;
    const char* value = url + from;
    const char* amp = strchr(value, '&');
    unsigned long length = amp ? static_cast<unsigned long>(amp - value) : urlLength - from;

    if (!split) return PhraseFrom_E(gs, cs, value, length);
    if (!counts) {
        QV_INTERNAL_ERROR(gs, cs);
        return kSharedEmptyText;
    }
    CountWords(value, length, *counts, weight);
    return kSharedEmptyText;
}

const char* GetSearchTerms_E(GlobalsStruct& gs, ConfigStruct& cs, const char* url, bool split,
                             SearchWordCounts* counts, long weight) {
    if (gs.errorFlag) return kSharedEmptyText;
    if (!url) url = "";
    // Phrase results are pool texts even when fixed, so a caller may store them
    // as field values and change them in place.
    if (!strchr(url, '?')) return AddTempString_E(gs, cs, "(no search terms)");
    for (const SearchServiceRow& row : kSearchServices) {
        if (!strstr(url, row.hostFragment)) continue;
        const char* key = strstr(url, row.queryKey);
        if (!key) continue;
        long start = static_cast<long>(key - url) + static_cast<long>(strlen(row.queryKey));
        return GetStandardSearchTerms_E(gs, cs, url, start, split, counts, weight);
    }
    return AddTempString_E(gs, cs, "");
}
