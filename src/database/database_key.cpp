/*
 * Implements the database key as an owned array of item numbers plus two values, with deep
 * copying, comparison and printing. Each array is allocated with one zeroed slot beyond its count,
 * so even a key of no items has an array.
 */
#include "database/database_key.h"

DBId::DBId(unsigned long count) : items(new unsigned long[count + 1]()), count(count), capacity(count + 1) {}

DBId::DBId(const DBId& other)
    : items(new unsigned long[other.count + 1]()),
      first_value(other.first_value),
      second_value(other.second_value),
      count(other.count),
      capacity(other.count + 1) {
    for (unsigned long i = 0; i < other.count; i++) items[i] = other.items[i];
}

DBId& DBId::operator=(const DBId& other) {
    if (this == &other) return *this;
    if (capacity < other.count + 1) {
        // The new array is allocated before the old one is freed, so a throwing allocation leaves
        // the key unchanged. A two-item key has room for 3 numbers and grows for three items, but
        // is reused for one.
        unsigned long* grown = new unsigned long[other.count + 1]();
        delete[] items;
        items = grown;
        capacity = other.count + 1;
    }
    count = other.count;
    for (unsigned long i = 0; i < other.count; i++) items[i] = other.items[i];
    first_value = other.first_value;
    second_value = other.second_value;
    return *this;
}

DBId::~DBId() { delete[] items; }

bool operator==(const DBId& a, const DBId& b) {
    // Keys of one group share their count; a shorter right key never matches.
    if (b.count < a.count) return false;
    for (unsigned long i = 0; i < a.count; i++) {
        if (a.items[i] != b.items[i]) return false;
    }
    return a.first_value == b.first_value && a.second_value == b.second_value;
}

std::ostream& operator<<(std::ostream& out, const DBId& key) {
    out << "|";
    for (unsigned long i = 0; i < key.count; i++) {
        // Separators go only between items, so a key without items prints as "|; -1, -1|" with
        // default values.
        if (i > 0) out << ", ";
        out << key.items[i];
    }
    out << "; " << key.first_value << ", " << key.second_value << "|";
    return out;
}
