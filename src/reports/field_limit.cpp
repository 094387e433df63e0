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

FieldLimit::FieldLimit(const FieldLimit& other) : gs(other.gs), cs(other.cs), field(other.field), items(other.items) {}

FieldLimit::FieldLimit(const FieldLimit* other) : FieldLimit(*other) {}

unsigned long FieldLimit::GetFirstLimitItemNum() {
    limitCursor = 0;
    return GetNextLimitItemNum();
}

unsigned long FieldLimit::GetNextLimitItemNum() { return limitCursor < items.size() ? items[limitCursor++] : 0; }

unsigned long FieldLimit::GetSingleLimitItemNum_E() const { return items.empty() ? 0 : items[0]; }

long FieldLimit::GetNumSubitems_E() { return 0; }
unsigned long FieldLimit::GetFirstSubitem_E() { return 0; }
unsigned long FieldLimit::GetNextSubitem_E() { return 0; }
void FieldLimit::GetDBLeavesBelow_E(std::vector<unsigned long>&) {}
void FieldLimit::GetLeavesBelow_E(std::vector<unsigned long>&) {}

bool FieldLimit::IsLimited_E() const { return !(items.size() == 1 && items[0] == 1); }
bool FieldLimit::Contains_E(FieldLimit&) { return true; }
bool FieldLimit::operator==(const FieldLimit& other) const { return field == other.field && items == other.items; }
bool FieldLimit::Broaden_E() { return true; }
unsigned long FieldLimit::GetSingleEnclosingItemNum_E() const { return GetSingleLimitItemNum_E(); }

sstring FieldLimit::GetLimitAsNumbers_E() const {
    std::string text;
    for (size_t i = 0; i < items.size(); i++) {
        if (i) text += ';';
        text += std::to_string(items[i]);
    }
    return sstring(text.c_str());
}

sstring FieldLimit::GetLimitAsString_E() const { return GetLimitAsNumbers_E(); }
sstring FieldLimit::GetLimitAsLabel_E() const { return GetLimitAsNumbers_E(); }
sstring FieldLimit::GetLimitDescription_E() const { return IsLimited_E() ? GetLimitAsNumbers_E() : sstring("{NO_LIMIT}"); }
void FieldLimit::Print(std::ostream& out) const { out << GetLimitAsNumbers_E().c_str(); }

std::ostream& operator<<(std::ostream& out, const FieldLimit& limit) { return out << limit.GetLimitDescription_E().c_str(); }

bool ItemContainsItem_E(GlobalsStruct&, ConfigStruct&, long, unsigned long a, unsigned long b) { return a == b; }
