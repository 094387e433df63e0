// What a hit query counts, in the database's own terms: for each database
// field, in field order, whether the field is limited and the items of its
// limit. The hits of each item and of everything below it count. A field past
// the end of the query has no limit and counts from its root item.
//
// Statistics pages describe themselves to the database this way (reports/
// turns a PageDescriptor into one), so the database knows nothing of pages.
#ifndef QUORVEL_DATABASE_HIT_QUERY_H
#define QUORVEL_DATABASE_HIT_QUERY_H

#include <vector>

struct FieldQuery {
    // False when the limit is the field's apparent root: every item counts.
    bool limited = false;
    std::vector<unsigned long> items;
};

using HitQuery = std::vector<FieldQuery>;

#endif
