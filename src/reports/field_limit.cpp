#include "reports/field_limit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "config/field_names.h"
#include "config/item_names.h"
#include "database/compute_subs.h"
#include "database/hit_queries.h"
#include "database/itemnums.h"
#include "database/superitems.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "reports/page_descriptor.h"

namespace {

// The item a limit of the field holds when it does not limit: the apparent
// root page's item, else the root item.
unsigned long ApparentRoot(ConfigStruct& cs, unsigned long field) {
    unsigned long item = ApparentRootItem(cs, static_cast<long>(field));
    return item ? item : 1;
}

// Whether the field's items can be looked up without initialising the
// record: a limit built while the run sets its pages up, before it reads
// the database, must not read or make item tables.
bool ItemKnown(GlobalsStruct& gs, unsigned long field, unsigned long item) {
    return gs.dbInfo && gs.dbInfo->initialized && item >= 1 && item <= NumItems(gs, static_cast<long>(field));
}

// A walker over the item's super items, positioned on the item; null after
// an error.
std::unique_ptr<SuperItems> WalkerOn_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long item) {
    const char* text = GetItemFromNum_E(gs, cs, field, item);
    if (gs.errorFlag) return nullptr;
    std::unique_ptr<SuperItems> walker(GetSuperItems_E(gs, cs, field, text, false, true));
    if (!walker && !gs.errorFlag) QV_INTERNAL_ERROR(gs, cs);
    return walker;
}

// The item and its super items up to the field's true root, as the field's
// walker yields them; empty after an error.
std::vector<unsigned long> ItemAndSuperItems_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long item) {
    std::vector<unsigned long> chain;
    if (gs.errorFlag) return chain;
    unsigned long trueRoot = GetRoot_E(gs, cs, field, true);
    if (gs.errorFlag) return chain;
    std::unique_ptr<SuperItems> walker = WalkerOn_E(gs, cs, field, item);
    if (!walker) return chain;
    for (long c = walker->GetCurrentSuperItem_E(); c > 0; c = walker->GetCurrentSuperItem_E()) {
        chain.push_back(static_cast<unsigned long>(c));
        if (static_cast<unsigned long>(c) == trueRoot) break;
        walker->NextSuperItem_E(false);
        if (gs.errorFlag) return std::vector<unsigned long>();
    }
    if (gs.errorFlag) chain.clear();
    return chain;
}

bool Holds(const std::vector<unsigned long>& chain, unsigned long item) {
    return std::find(chain.begin(), chain.end(), item) != chain.end();
}

// The walker's level, or -1 once it has walked past the root.
long LevelOf(SuperItems& walker) {
    return walker.GetCurrentSuperItem_E() == -1 ? -1 : walker.GetCurrentSuperItemLevel();
}

// Steps walkers up until all stand on one level, the lowest any of them
// reaches (levels a field skips can leave a walker below the others).
void AlignWalkers_E(GlobalsStruct& gs, std::vector<std::unique_ptr<SuperItems>>& walkers) {
    long lowest = LevelOf(*walkers[0]);
    for (auto& w : walkers) lowest = std::min(lowest, LevelOf(*w));
    for (size_t i = 0; i < walkers.size() && lowest >= 0;) {
        SuperItems& w = *walkers[i];
        while (LevelOf(w) > lowest) {
            w.NextSuperItem_E(false);
            if (gs.errorFlag) return;
        }
        if (LevelOf(w) < lowest) {
            lowest = LevelOf(w);
            i = 0;
            continue;
        }
        i++;
    }
}

bool AllOnOneItem_E(GlobalsStruct& gs, std::vector<std::unique_ptr<SuperItems>>& walkers) {
    long first = walkers[0]->GetCurrentSuperItem_E();
    for (auto& w : walkers) {
        if (w->GetCurrentSuperItem_E() != first || gs.errorFlag) return false;
    }
    return true;
}

}  // namespace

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
        sstring name = GetFieldNameFromDBFieldNum_E(gs, cs, static_cast<long>(field));
        if (gs.errorFlag) return;
        FailWith(gs, cs, "{ERROR_BAD_FIELD_LIMIT}", {name});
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
    // An entry inside another goes; of equal entries the first is kept.
    // Numbers the field does not hold (yet) are kept as given: they contain
    // nothing known, and the page that uses them decides whether they stand.
    // Each entry's super items are walked once, so a long list stays cheap.
    long f = static_cast<long>(field);
    std::vector<std::vector<unsigned long>> chains(entries.size());
    for (size_t j = 0; j < entries.size() && entries.size() > 1; j++) {
        if (!ItemKnown(gs, field, entries[j])) continue;
        chains[j] = ItemAndSuperItems_E(gs, cs, f, entries[j]);
        if (gs.errorFlag) return;
    }
    for (size_t j = 0; j < entries.size(); j++) {
        for (size_t k = j + 1; k < entries.size() && entries[j] != 0; k++) {
            if (entries[k] == 0) continue;
            if (entries[k] == entries[j] || Holds(chains[k], entries[j])) {
                entries[k] = 0;
            } else if (Holds(chains[j], entries[k])) {
                entries[j] = 0;
            }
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

long FieldLimit::GetNumSubitems_E() {
    if (items.size() != 1) return static_cast<long>(items.size());
    return static_cast<long>(NumTrueSubitems_E(gs, cs, static_cast<long>(field), items[0]));
}

unsigned long FieldLimit::GetFirstSubitem_E() {
    if (items.size() != 1) return GetFirstLimitItemNum();
    subitemCursor = nullptr;
    if (gs.errorFlag) return 0;
    const uint32_t* list = TrueSubitems_E(gs, cs, static_cast<long>(field), items[0]);
    if (gs.errorFlag || !list || *list == 0) return 0;
    subitemCursor = list;
    return *subitemCursor;
}

unsigned long FieldLimit::GetNextSubitem_E() {
    if (items.size() != 1) return GetNextLimitItemNum();
    if (!subitemCursor || *subitemCursor == 0) return 0;
    return *++subitemCursor;
}

void FieldLimit::GetDBLeavesBelow_E(std::vector<unsigned long>& list) {
    for (unsigned long item : items) {
        GetTrueDBLeavesBelow_E(gs, cs, list, static_cast<long>(field), item);
        if (gs.errorFlag) return;
    }
}

void FieldLimit::GetLeavesBelow_E(std::vector<unsigned long>& list) {
    for (unsigned long item : items) {
        GetTrueLeavesBelow_E(gs, cs, list, static_cast<long>(field), item);
        if (gs.errorFlag) return;
    }
}

bool FieldLimit::IsLimited_E() const { return items.size() != 1 || items[0] != ApparentRoot(cs, field); }

bool FieldLimit::Contains_E(FieldLimit& other) {
    for (unsigned long a : items) {
        for (unsigned long b : other.items) {
            if (!ItemContainsItem_E(gs, cs, static_cast<long>(field), a, b)) return false;
        }
    }
    return true;
}

bool FieldLimit::operator==(const FieldLimit& other) const { return field == other.field && items == other.items; }

bool FieldLimit::Broaden_E() {
    if (gs.errorFlag) return false;
    unsigned long apparentRoot = ApparentRoot(cs, field);
    // Nothing widens to everything the configuration shows.
    if (items.empty()) {
        items.assign(1, apparentRoot);
        return true;
    }
    // The apparent root stays as it is.
    if (items.size() == 1 && items[0] == apparentRoot) return true;
    long f = static_cast<long>(field);
    std::vector<std::unique_ptr<SuperItems>> walkers;
    for (unsigned long item : items) {
        walkers.push_back(WalkerOn_E(gs, cs, f, item));
        if (!walkers.back()) return false;
    }
    if (items.size() == 1 && items[0] != apparentRoot) walkers[0]->NextSuperItem_E(false);
    AlignWalkers_E(gs, walkers);
    while (!gs.errorFlag && LevelOf(*walkers[0]) > 0 && !AllOnOneItem_E(gs, walkers)) {
        for (auto& w : walkers) {
            w->NextSuperItem_E(false);
            if (gs.errorFlag) return false;
        }
        AlignWalkers_E(gs, walkers);
    }
    if (gs.errorFlag) return false;
    long result = walkers[0]->GetCurrentSuperItem_E();
    if (result == 0 || gs.errorFlag) return false;
    // A walk that ended above the root (a root item broadened) stays at the root.
    if (result < 0) result = static_cast<long>(GetRoot_E(gs, cs, f, true));
    if (gs.errorFlag || result <= 0) return false;
    items.assign(1, static_cast<unsigned long>(result));
    return true;
}

unsigned long FieldLimit::GetSingleEnclosingItemNum_E() const {
    if (items.size() == 1) return items[0];
    FieldLimit copy(*this);
    if (!copy.Broaden_E()) return 0;
    return copy.GetSingleLimitItemNum_E();
}

sstring FieldLimit::GetLimitAsNumbers_E() const {
    std::string text;
    for (size_t i = 0; i < items.size(); i++) {
        if (i) text += ';';
        text += std::to_string(items[i]);
    }
    return sstring(text.c_str());
}

sstring FieldLimit::GetLimitAsString_E() const {
    if (items.size() != 1) return GetLimitAsNumbers_E();
    const char* text = GetItemFromNum_E(gs, cs, static_cast<long>(field), items[0]);
    if (gs.errorFlag) return sstring();
    return sstring(text);
}

sstring FieldLimit::GetLimitAsLabel_E() const {
    if (items.size() != 1) return GetLimitAsNumbers_E();
    return ItemLabel_E(items[0]);
}

sstring FieldLimit::ItemLabel_E(unsigned long item) const {
    const char* text = GetItemFromNum_E(gs, cs, static_cast<long>(field), item);
    if (gs.errorFlag) return sstring();
    return ItemName(gs, cs, static_cast<long>(field), sstring(text));
}

sstring FieldLimit::GetLimitDescription_E() const { return Describe_E(kDescriptionForPage); }

sstring FieldLimit::GetLimitDescriptionMarkup_E() const { return Describe_E(kDescriptionMarkup); }

sstring FieldLimit::GetLimitDescriptionPlain_E() const { return Describe_E(kDescriptionPlain); }

sstring FieldLimit::Describe_E(DescriptionForm form) const {
    // Language texts are expanded here; item labels are data and never pass
    // through the expander.
    auto expand = [&](const char* markup) -> sstring {
        const char* text =
            form == kDescriptionForPage ? ProcessDocPageForPage_E(gs, cs, markup) : ProcessDocPage_E(gs, cs, markup);
        return gs.errorFlag ? sstring() : sstring(text);
    };
    auto label = [&](unsigned long item) -> sstring {
        sstring text = ItemLabel_E(item);
        if (form == kDescriptionForPage) return HTMLEscape(text);
        if (form == kDescriptionMarkup) return MakeMarkupInert(text);
        return text;
    };
    if (gs.errorFlag) return sstring();
    if (!IsLimited_E()) return expand("{NO_LIMIT}");

    long f = static_cast<long>(field);
    bool dateTime = f == gs.specialDatabaseFieldNumbers[kSpecialDbDateTime];
    sstring prefix;
    if (dateTime) {
        prefix = expand("{FIELD_LIMITS_SUMMARY_DATETIME_LABEL}");
    } else if (f == gs.specialDatabaseFieldNumbers[kSpecialDbPage]) {
        prefix = expand("{FIELD_LIMITS_SUMMARY_PAGE_LABEL}");
    } else if (f == gs.specialDatabaseFieldNumbers[kSpecialDbURL]) {
        prefix = expand("{FIELD_LIMITS_SUMMARY_REFERRER_LABEL}");
    } else if (f == gs.specialDatabaseFieldNumbers[kSpecialDbHost]) {
        prefix = expand("{FIELD_LIMITS_SUMMARY_HOST_LABEL}");
    } else {
        sstring name = GetFieldNameFromDBFieldNum_E(gs, cs, f);
        if (gs.errorFlag) return sstring();
        SetLanguageModuleLocalVariable_E(gs, cs, "FIELDNAME", name);
        prefix = expand("{FIELD_LIMITS_SUMMARY_GENERIC_LABEL}");
    }
    if (gs.errorFlag) return sstring();

    std::string out = prefix.c_str();
    if (!dateTime) {
        for (size_t i = 0; i < items.size(); i++) {
            bool last = i + 1 == items.size();
            if (last && i > 0) out += expand(" {LIMITS_OR} ").c_str();
            out += label(items[i]).c_str();
            if (!last) out += ", ";
            if (gs.errorFlag) return sstring();
        }
        return sstring(out.c_str(), out.size());
    }
    // Consecutive dates (each starting where the one before ends) read as a
    // range "first - last".
    bool inRun = false;
    for (size_t i = 0; i < items.size(); i++) {
        if (i == 0) {
            out += label(items[0]).c_str();
            continue;
        }
        const char* previous = GetItemFromNum_E(gs, cs, f, items[i - 1]);
        if (gs.errorFlag) return sstring();
        long previousEnd = DateTimeToTimeT_E(gs, cs, previous) + GetDateTimeIntervalLength(previous);
        const char* current = GetItemFromNum_E(gs, cs, f, items[i]);
        if (gs.errorFlag) return sstring();
        if (previousEnd == DateTimeToTimeT_E(gs, cs, current)) {
            inRun = true;
            continue;
        }
        if (inRun) {
            out += " - ";
            out += label(items[i - 1]).c_str();
            inRun = false;
        }
        out += ", ";
        out += label(items[i]).c_str();
        if (gs.errorFlag) return sstring();
    }
    if (inRun) {
        out += " - ";
        out += label(items.back()).c_str();
    }
    if (gs.errorFlag) return sstring();
    return sstring(out.c_str(), out.size());
}

void FieldLimit::Print(std::ostream& out) const {
    if (items.size() == 1) {
        out << items[0];
        return;
    }
    out << "(";
    for (size_t i = 0; i < items.size(); i++) out << (i ? ", " : "") << items[i];
    out << ")";
}

std::ostream& operator<<(std::ostream& out, const FieldLimit& limit) {
    return out << limit.GetLimitDescriptionPlain_E().c_str();
}

bool ItemContainsItem_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long a, unsigned long b) {
    // An item contains itself: no need to read the field's items for that.
    if (a == b) return true;
    // The root holds every item of the field: walking up by text would first
    // index the texts of the whole field, a large part of a small page's time.
    unsigned long trueRoot = GetRoot_E(gs, cs, field, true);
    if (gs.errorFlag) return false;
    if (a == trueRoot && b >= 1 && b <= NumItems(gs, field)) return true;
    return Holds(ItemAndSuperItems_E(gs, cs, field, b), a);
}
