// The words a visitor searched for, read from the referrer url of a search service.
#ifndef QUORVEL_LOG_SEARCH_TERMS_H
#define QUORVEL_LOG_SEARCH_TERMS_H

#include <map>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Word to count, ordered byte by byte.
using SearchWordCounts = std::map<sstring, long>;

// One search service: a fragment of its host name and the query key that
// carries the searched words. A row applies to a url holding both anywhere.
struct SearchServiceRow {
    const char* hostFragment;
    const char* queryKey;
};
const long kSearchServiceCount = 12;
extern const SearchServiceRow kSearchServices[kSearchServiceCount];

// Phrase mode (split false): returns the searched phrase, "(no search terms)"
// for a url without "?", or the empty text when no service row applies; always
// a writable copy in the temporary pool. Word mode (split true): adds weight to
// the count of every searched word in counts (a url without "?" counts nothing)
// and returns a text that is not to be kept. A null url counts as the empty
// text. Fails only when the pool is exhausted (error flag set, empty text
// returned).
const char* GetSearchTerms_E(GlobalsStruct& gs, ConfigStruct& cs, const char* url, bool split,
                             SearchWordCounts* counts, long weight);

// Reads the query value that begins at start (0-based) and ends at the next
// "&" or the url's end, in either mode. A start beyond the url's end reads an
// empty value.
const char* GetStandardSearchTerms_E(GlobalsStruct& gs, ConfigStruct& cs, const char* url, long start,
                                     bool split, SearchWordCounts* counts, long weight);

#endif
