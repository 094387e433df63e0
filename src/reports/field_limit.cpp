#include "reports/field_limit.h"

#include <cstdlib>
#include <string>

FieldLimit::FieldLimit(GlobalsStruct& gs, ConfigStruct& cs, unsigned long field, const char* text)
    : gs(gs), cs(cs), field(field) {
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        unsigned long n = strtoul(p, &end, 10);
        if (end == p) break;
        items.push_back(n);
        p = end;
        if (*p == ';') p++;
    }
    if (items.empty()) items.push_back(1);
}

FieldLimit::FieldLimit(GlobalsStruct& gs, ConfigStruct& cs, unsigned long field, unsigned long item)
    : gs(gs), cs(cs), field(field), items(1, item) {}

sstring FieldLimit::GetLimitDescription_E() { return IsLimited_E() ? AsString() : sstring("{NO_LIMIT}"); }

bool FieldLimit::IsLimited_E() const { return !(items.size() == 1 && items[0] == 1); }

sstring FieldLimit::AsString() const {
    std::string text;
    for (size_t i = 0; i < items.size(); i++) {
        if (i) text += ';';
        text += std::to_string(items[i]);
    }
    return sstring(text.c_str());
}
