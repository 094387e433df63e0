/*
 * Counts the words searched for in the referrers of a page and writes them as an HTML table with
 * bars. GenerateSearchTermsTable_E finds the referrer field, has CountSearchWords_E fill a map
 * from word to hits, and hands the map to WriteSearchTermsTable_E, which can also be called alone
 * with counts from elsewhere. Each of the two steps runs its own progress bar. An error is kept in
 * gs.errorFlag, and the steps return early once it is set.
 */
#include "reports/search_terms_view.h"

#include <cstring>
#include <vector>

#include "database/hit_queries.h"
#include "database/itemnums.h"
#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "foundation/progress_bar.h"
#include "foundation/text_helpers.h"
#include "reports/field_limit.h"
#include "reports/page_descriptor.h"
#include "reports/stats_table.h"

namespace {

sstring HitCount(ConfigStruct& cs, long count) {
    return HitsOrBytes(cs, true, static_cast<double>(count), false, true, false);
}

// Adds the words of every referrer below the page's referrer limit, each
// weighted by the hits of the page limited to that referrer.
void CountSearchWords_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field,
                        SearchWordCounts& counts) {
    // The page is const, so the limit on the referrer field is changed in a copy; the page's other
    // limits stay in force for each query.
    PageDescriptor copy(page);
    std::vector<unsigned long> leaves;
    // The leaves must be collected before the loop, which overwrites this same limit.
    copy.GetFieldLimit(field)->GetLeavesBelow_E(leaves);
    if (gs.errorFlag) return;
    StartProgressBar(gs, cs, ProcessDocPage_E(gs, cs, "{MSG_COMPUTING_SEARCH_TERMS}"),
                     static_cast<double>(leaves.size()));
    if (gs.errorFlag) return;
    double done = 0;
    for (unsigned long leaf : leaves) {
        const char* url = GetItemFromNum_E(gs, cs, field, leaf);
        if (gs.errorFlag) return;
        // Only a url with a query can carry searched words; the others cost no query.
        if (url && strchr(url, '?')) {
            // Replaces the limit of the previous round, so each query counts the hits of one
            // referrer only.
            copy.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), leaf));
            HitQuery query = PageQuery_E(copy);
            if (gs.errorFlag) return;
            HitsInfo found = Hits_E(gs, cs, query);
            if (gs.errorFlag) return;
            long hits = static_cast<long>(found.hits);
            // The hits are the weight: a referrer with 5 hits adds to its words with weight 5, and
            // one without hits is left out.
            if (hits != 0) GetSearchTerms_E(gs, cs, url, true, &counts, hits);
            if (gs.errorFlag) return;
        }
        // Advances for skipped referrers too, since the bar's length is the number of all leaves.
        DoAdvanceProgressBar_E(gs, cs, ++done);
        if (gs.errorFlag) return;
    }
    FinishProgressBar_E(gs, cs);
}

}  // namespace

void WriteSearchTermsTable_E(GlobalsStruct& gs, ConfigStruct& cs, const SearchWordCounts& counts) {
    if (gs.errorFlag) return;
    // Taken over all words, including those that end up in the row for the rest, so a bar may stay
    // short of full length even in the longest row shown.
    long largest = 0;
    for (const auto& entry : counts)
        if (entry.second > largest) largest = entry.second;

    StartProgressBar(gs, cs, ProcessDocPage_E(gs, cs, "{GENERATING_SEARCH_TERMS_TABLE}"),
                     static_cast<double>(counts.size()));
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<center><table border=1>\n");
    AddToCGIPage_E(gs, cs, "<tr><td><b>Search Term</b></td><td colspan=2><b>Occurances</b></td></tr>\n");
    long written = 0, others = 0, othersSum = 0, total = 0;
    double done = 0;
    for (const auto& entry : counts) {
        total += entry.second;
        // The map's order decides which words get a row, not their counts. With a limit of 3 and
        // counts 4, 3, 2, 1, 1 in that order, three rows are written, then "2 other terms" with 2,
        // and a total of 11.
        if (written < cs.max_hits_table_rows) {
            written++;
            // Words come from referrers, outside text.
            sstring word = HTMLEscape(entry.first);
            sstring count = HitCount(cs, entry.second);
            AddToCGIPage_E(gs, cs, "<tr><td>", word.c_str(), "</td><td>", count.c_str(), "</td>\n");
            AddToCGIPage_E(gs, cs, "<td>");
            // Multiplied before dividing, as the result is a whole number: 50 hits of a largest
            // 200 with a bar length of 100 give 50 * 100 / 200 = 25. The test avoids dividing by
            // zero.
            long length = largest > 0 ? entry.second * cs.max_table_bar_length / largest : 0;
            GenerateBar_E(gs, cs, static_cast<int>(length), cs.html_table_bar_color);
            AddToCGIPage_E(gs, cs, "</td></tr>\n");
        } else {
            others++;
            othersSum += entry.second;
        }
        DoAdvanceProgressBar_E(gs, cs, ++done);
        if (gs.errorFlag) return;
    }
    if (othersSum != 0) {
        sstring number = LongText(others), sum = HitCount(cs, othersSum);
        AddToCGIPage_E(gs, cs, "<tr><td>", number.c_str(), others == 1 ? " other term" : " other terms");
        AddToCGIPage_E(gs, cs, "</td><td colspan=2>", sum.c_str(), "</td></tr>\n");
    }
    sstring sum = HitCount(cs, total);
    AddToCGIPage_E(gs, cs, "<tr><td></td><td colspan=2><b>", sum.c_str(), " total occurances</b></td></tr>\n");
    AddToCGIPage_E(gs, cs, "</table></center><p>\n");
    if (gs.errorFlag) return;
    FinishProgressBar_E(gs, cs);
}

void GenerateSearchTermsTable_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    if (gs.errorFlag) return;
    long field = gs.specialDatabaseFieldNumbers[kSpecialDbURL];
    // Without a referrer field in the database nothing is written, not even an empty table.
    if (field < 0) return;
    SearchWordCounts counts;
    CountSearchWords_E(gs, cs, page, field, counts);
    // Needs no check after the counting: the table writer returns at once when gs.errorFlag is
    // set.
    WriteSearchTermsTable_E(gs, cs, counts);
}
