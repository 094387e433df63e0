// A limit of one database field to a set of item numbers; item 1 (the field's
// root) alone means no limit.
#ifndef QUORVEL_REPORTS_FIELD_LIMIT_H
#define QUORVEL_REPORTS_FIELD_LIMIT_H

#include <vector>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

class FieldLimit {
public:
    FieldLimit(GlobalsStruct& gs, ConfigStruct& cs, unsigned long field, const char* text);
    FieldLimit(GlobalsStruct& gs, ConfigStruct& cs, unsigned long field, unsigned long item);

    sstring GetLimitDescription_E();
    bool IsLimited_E() const;
    // Item numbers joined by ";".
    sstring AsString() const;

    GlobalsStruct& gs;
    ConfigStruct& cs;
    unsigned long field;
    std::vector<unsigned long> items;
};

#endif
