// Answering hit queries: how many hits and bytes fall inside a query's
// limits.
//
// The first cross-reference group that holds every limited field is chosen,
// each of its fields' limits is expanded into the items that carry the counts
// (the items themselves, or for a leaves-only field the leaves below them),
// and the entries of every combination are summed. Keys are read through the
// read cache (read_cache.h) while it is on.
#ifndef QUORVEL_DATABASE_HIT_QUERIES_H
#define QUORVEL_DATABASE_HIT_QUERIES_H

#include <vector>

#include "database/database_key.h"
#include "database/hit_query.h"
#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Hits and bytes of the items the query selects.
HitsInfo Hits_E(GlobalsStruct& gs, ConfigStruct& cs, const HitQuery& query);
// How many Hits_E queries the process has made (the page benchmarks report it).
unsigned long HitQueriesMade();
// The same query, not counted by HitQueriesMade. (0, 0) when no group holds every
// limited field; after an error, the totals of the combinations read before it.
HitsInfo Hits2_E(GlobalsStruct& gs, ConfigStruct& cs, const HitQuery& query);
// The hits and bytes of one pair of items of two fields.
struct PairHits {
    unsigned long a = 0;
    unsigned long b = 0;
    HitsInfo counts;
};

// From the cross-reference group that answers the query with fields a and b
// limited too (the group Hits_E would choose): appends, for every leaf of a
// below a's limit in the query and leaf of b below b's limit (below the root
// for a field the query does not reach), what Hits_E gives for the query
// limited to the two, when it is not (0, 0). The pairs come grouped by the
// leaf of a, in the order of a's leaves below the limit (depth first, in
// child-list order, the limit's items in turn), and by the item number of b
// within a leaf of a. Limits that hold a small part of the hits are answered
// by probing the group's sums down both fields' trees, so that the work grows
// with the hits under them; others by one pass over the group. Nothing when
// no group holds the fields.
void PairHits_E(GlobalsStruct& gs, ConfigStruct& cs, const HitQuery& query, long a, long b,
                std::vector<PairHits>& pairs);
// Hits and bytes of one key of a group (one item per group field), through the
// read cache; (0, 0) when the group's segment holds no such key.
HitsInfo GetHitsWithGroup_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long group, const DBId& key);
// Appends the items that carry item's counts: item itself, or for a
// leaves-only field its true leaves.
void GetTrueDBLeavesBelow_E(GlobalsStruct& gs, ConfigStruct& cs, std::vector<unsigned long>& list, long field,
                            unsigned long item);
// Appends the bottom-level descendants of item, depth first in child-list
// order; item itself when it has no children. A child list that leads back to
// an item above it is an internal error.
void GetTrueLeavesBelow_E(GlobalsStruct& gs, ConfigStruct& cs, std::vector<unsigned long>& list, long field,
                          unsigned long item);
// "" for the database fields built on the page, date/time and host log
// fields; link for every other field.
sstring LeafLink(GlobalsStruct& gs, ConfigStruct& cs, long field, const sstring& link);

#endif
