// What a database entry is made of: its key (DBId, one item number per field
// of a cross-reference group) and the hits and bytes it counts (HitsInfo).
#ifndef QUORVEL_DATABASE_DATABASE_KEY_H
#define QUORVEL_DATABASE_DATABASE_KEY_H

#include <ostream>

// The key of a database entry: one item number per field of a
// cross-reference group, in the order of the group's fields.
class DBId {
public:
    // A key of count items, all 0, with both values -1.
    explicit DBId(unsigned long count);
    DBId(const DBId& other);
    // Copies the other key's items, count and values; the array grows when it
    // is too small for the other key.
    DBId& operator=(const DBId& other);
    ~DBId();

    // count + 1 numbers.
    unsigned long* items = nullptr;
    double first_value = -1.0;
    double second_value = -1.0;
    unsigned long count = 0;

private:
    // Numbers the item array has room for.
    unsigned long capacity = 0;
};

// Equal when the first a.count items and both values are equal.
bool operator==(const DBId& a, const DBId& b);
// "|3, 17; -1, -1|": the items, then both values.
std::ostream& operator<<(std::ostream& out, const DBId& key);

// Hits and bytes of one query, key or row.
class HitsInfo {
public:
    double hits = 0;
    double bytes = 0;
};

#endif
