// A limit of one database field to a set of item numbers; item 1 (the field's
// root) alone means no limit.
#ifndef QUORVEL_REPORTS_FIELD_LIMIT_H
#define QUORVEL_REPORTS_FIELD_LIMIT_H

#include <vector>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Most items a limit text may name.
const unsigned long kMaxFieldLimitItems = 1000;

class FieldLimit {
public:
    // From the text form: item numbers joined by ";". With several entries the
    // root item and repeated items are dropped; entries that are 0 or no
    // number are dropped, so a text without a nonzero number gives an empty
    // limit. More than kMaxFieldLimitItems entries is an error (empty limit).
    FieldLimit(GlobalsStruct& gs, ConfigStruct& cs, unsigned long field, const char* text);
    FieldLimit(GlobalsStruct& gs, ConfigStruct& cs, unsigned long field, unsigned long item);

    sstring GetLimitDescription_E();
    bool IsLimited_E() const;
    // Item numbers joined by ";".
    sstring AsString() const;
    sstring GetLimitAsNumbers_E() const { return AsString(); }
    unsigned long GetNumLimitItems() const { return static_cast<unsigned long>(items.size()); }

    GlobalsStruct& gs;
    ConfigStruct& cs;
    unsigned long field;
    std::vector<unsigned long> items;
};

#endif
