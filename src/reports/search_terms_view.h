// The search terms view: the words searched for, counted over the referrers
// of a page and weighted by their hits.
#ifndef QUORVEL_REPORTS_SEARCH_TERMS_VIEW_H
#define QUORVEL_REPORTS_SEARCH_TERMS_VIEW_H

#include "log/search_terms.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

void GenerateSearchTermsTable_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

// The table of the counted words, alphabetical: the first max_hits_table_rows
// words with their counts and bars, a row for the rest, and the total.
void WriteSearchTermsTable_E(GlobalsStruct& gs, ConfigStruct& cs, const SearchWordCounts& counts);

#endif
