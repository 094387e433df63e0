#include "reports/field_limit.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/errors.h"
#include "foundation/globals_struct.h"

FieldLimit::FieldLimit(GlobalsStruct& gs, ConfigStruct& cs, unsigned long field, const char* text)
    : gs(gs), cs(cs), field(field) {
    if (!text) text = "";
    unsigned long count = 1;
    for (const char* p = text; *p; p++) {
        if (*p == ';') count++;
    }
    // Limit texts arrive in requests: a text naming more items than any page
    // needs is refused before anything is stored.
    if (count > kMaxFieldLimitItems) {
        *gs.errorStream << "A field limit may name at most " << kMaxFieldLimitItems << " items";
        MarkError(gs, cs);
        return;
    }
    std::vector<unsigned long> entries;
    const char* p = text;
    for (unsigned long i = 0; i < count; i++) {
        long number = strtol(p, nullptr, 10);
        entries.push_back(number > 0 ? static_cast<unsigned long>(number) : 0);
        const char* next = strchr(p, ';');
        if (!next) break;
        p = next + 1;
    }
    if (entries.size() > 1) {
        for (unsigned long& entry : entries) {
            if (entry == 1) entry = 0;
        }
    }
    // Of equal entries the first is kept.
    for (size_t j = 0; j < entries.size(); j++) {
        if (entries[j] == 0) continue;
        for (size_t k = j + 1; k < entries.size(); k++) {
            if (entries[k] == entries[j]) entries[k] = 0;
        }
    }
    for (unsigned long entry : entries) {
        if (entry != 0) items.push_back(entry);
    }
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
