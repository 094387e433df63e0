/*
 * Keeps one owned FieldLimit per database field and turns the set into hit queries, printed
 * descriptions and language variables. Constructors start the fields at item 1, then lay limits
 * from another page or a database key over them; SetFieldLimit replaces single limits later. The
 * database may gain fields after a page is made: reading such a field yields a limit kept in
 * pastEnd, while setting one grows the array. SetForPage_E makes a page current for language
 * texts, and ForPageRestorer brings back the one before.
 */
#include "reports/page_descriptor.h"

#include <algorithm>
#include <ostream>

#include "config/field_names.h"
#include "database/database_key.h"
#include "database/hit_queries.h"
#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "reports/field_limit.h"

PageDescriptor::PageDescriptor(GlobalsStruct& gs, ConfigStruct& cs) : gs(gs), cs(cs) { InitFieldLimits(); }

// The number is ignored; the field count comes from the database.
PageDescriptor::PageDescriptor(GlobalsStruct& gs, ConfigStruct& cs, long) : gs(gs), cs(cs) { InitFieldLimits(); }

PageDescriptor::PageDescriptor(GlobalsStruct& gs, ConfigStruct& cs, long n, const PageDescriptor& source)
    : gs(gs), cs(cs) {
    InitFieldLimits();
    // Copies only fields that both pages store. With n 3, a source of 5 and 8 database fields,
    // fields 0 to 2 are copied and 3 to 7 stay at item 1.
    for (long i = 0; i < n && i < numFields && i < source.numFields; i++)
        SetFieldLimit(i, new FieldLimit(*source.GetFieldLimit(i)));
}

PageDescriptor::PageDescriptor(GlobalsStruct& gs, ConfigStruct& cs, long, const DBId& key, long) : gs(gs), cs(cs) {
    // Needed first, because the key may hold fewer items than there are fields.
    InitFieldLimits();
    SetDBIdLimits(key);
}

// The copy is sized by the database as it is now, so it can hold more fields than other.
PageDescriptor::PageDescriptor(const PageDescriptor& other) : PageDescriptor(other.gs, other.cs, other.numFields, other) {}

PageDescriptor& PageDescriptor::operator=(const PageDescriptor& other) {
    if (this == &other) return *this;
    for (long i = 0; i < numFields; i++) {
        const FieldLimit* source = other.GetFieldLimit(i);
        // This page keeps its own field count; a field other cannot supply goes back to item 1.
        SetFieldLimit(i, source ? new FieldLimit(*source) : new FieldLimit(gs, cs, static_cast<unsigned long>(i), 1UL));
    }
    return *this;
}

long PageDescriptor::CurrentFieldCount() const { return gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0; }

void PageDescriptor::InitFieldLimits() {
    long count = CurrentFieldCount();
    if (count <= 0) return;
    fieldLimits = static_cast<FieldLimit**>(
        QV_MALLOC(gs, cs, sizeof(FieldLimit*) * count, "Allocating field limits array"));
    if (!fieldLimits) return;
    // Raised only once the array exists, since the loops and the destructor take it as the array's
    // length.
    numFields = count;
    for (long i = 0; i < count; i++) fieldLimits[i] = new FieldLimit(gs, cs, static_cast<unsigned long>(i), 1UL);
}

// Expects the database to have more fields than the array, which SetFieldLimit checks before
// calling.
void PageDescriptor::GrowToCurrentFields_E() {
    long count = CurrentFieldCount();
    FieldLimit** grown =
        static_cast<FieldLimit**>(QV_MALLOC(gs, cs, sizeof(FieldLimit*) * count, "Allocating field limits array"));
    if (!grown) return;
    for (long i = 0; i < count; i++)
        grown[i] = i < numFields ? fieldLimits[i] : new FieldLimit(gs, cs, static_cast<unsigned long>(i), 1UL);
    // Frees only the old array; the limits themselves have moved to the new one, so pointers to
    // them stay valid.
    quorvel_free(fieldLimits);
    fieldLimits = grown;
    numFields = count;
}

void PageDescriptor::SetDBIdLimits(const DBId& key) {
    for (long i = 0; i < numFields && i < static_cast<long>(key.count); i++)
        SetFieldLimit(i, new FieldLimit(gs, cs, static_cast<unsigned long>(i), key.items[i]));
}

bool PageDescriptor::operator==(const PageDescriptor& other) const {
    // The largest count is used so that no stored limit is skipped. A page made with 5 fields
    // equals one with 6 if the sixth stands at item 1.
    long count = std::max(CurrentFieldCount(), std::max(numFields, other.numFields));
    for (long i = 0; i < count; i++) {
        const FieldLimit* mine = GetFieldLimit(i);
        const FieldLimit* theirs = other.GetFieldLimit(i);
        // A field missing on both sides counts as equal, on one side as different.
        if (!mine || !theirs) {
            if (mine != theirs) return false;
            continue;
        }
        if (*mine != *theirs) return false;
    }
    return true;
}

void PageDescriptor::PrintDescriptions_E(std::ostream& out, const char* sep, bool sepAfterLast, bool flush) const {
    long count = CurrentFieldCount();
    for (long i = 0; i < count && !gs.errorFlag; i++) {
        const FieldLimit* limit = GetFieldLimit(i);
        sstring description = limit ? limit->GetLimitDescriptionPlain_E() : sstring();
        if (gs.errorFlag) return;
        out << description.c_str();
        // With fields a, b and c and a comma separator this gives "a,b,c", or "a,b,c," when
        // sepAfterLast is set.
        if (sepAfterLast || i + 1 < count) out << sep;
        if (flush) out.flush();
    }
}

void PageDescriptor::PrintByName_E(std::ostream& out) const {
    out << "((";
    PrintDescriptions_E(out, ", ", false, false);
    out << "))";
}

void PageDescriptor::Print(std::ostream& out) const {
    out << "((";
    PrintDescriptions_E(out, " ", true, false);
    out << "))";
}

std::ostream& operator<<(std::ostream& out, const PageDescriptor& page) {
    page.PrintByName_E(out);
    return out;
}

// Widens the field's limit step by step until the page gains hits or bytes. If a day and its month
// both have 40 hits and the year has 90, the walk passes the month and stops at the year with
// true. The page is changed in place, so it may be wider even when the result is false.
bool BroadenPage_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page, long field) {
    if (!gs.dbInfo || !gs.dbInfo->initialized) {
        QV_INTERNAL_ERROR(gs, cs);
        return false;
    }
    FieldLimit* limit = page.GetFieldLimit(field);
    // A field past the array is refused because PageQuery_E leaves it out, so widening it could
    // not change the hits.
    if (!limit || field >= page.numFields) return false;
    for (;;) {
        HitsInfo before = Hits_E(gs, cs, PageQuery_E(page));
        if (gs.errorFlag || !limit->IsLimited_E()) return false;
        // Broaden_E works in place, so the old items are copied to tell whether anything changed.
        std::vector<unsigned long> previous = limit->items;
        if (!limit->Broaden_E()) return false;
        // A limit that cannot widen further (an item outside the apparent
        // root, already at the field's root) ends the walk.
        if (limit->items == previous) return false;
        HitsInfo after = Hits_E(gs, cs, PageQuery_E(page));
        if (gs.errorFlag) return false;
        if (before.hits < after.hits || before.bytes < after.bytes) return true;
    }
}

PageDescriptor::~PageDescriptor() {
    // Limits in pastEnd are released by their unique_ptr.
    for (long i = 0; i < numFields; i++) delete fieldLimits[i];
    quorvel_free(fieldLimits);
}

FieldLimit* PageDescriptor::GetFieldLimit(long field) const {
    if (field < 0) return nullptr;
    if (field < numFields) return fieldLimits[field];
    if (field >= CurrentFieldCount()) return nullptr;
    // Made on first request and kept, so repeated calls return the same object, which the page
    // still owns.
    std::unique_ptr<FieldLimit>& root = pastEnd[field];
    if (!root) root.reset(new FieldLimit(gs, cs, static_cast<unsigned long>(field), 1UL));
    return root.get();
}

void PageDescriptor::OutputPage_E(int level) const {
    // Prints only when the verbosity is above level; an equal value prints nothing.
    if (cs.verbose <= level) return;
    std::ostream* out = OutputStreamWithVerbose(gs, cs, level);
    if (!out) return;
    *out << "[";
    out->flush();
    PrintDescriptions_E(*out, ", ", false, true);
    if (gs.errorFlag) return;
    *out << "]\n";
    out->flush();
}

void PageDescriptor::SetFieldLimit(long field, const char* text) {
    if (field < 0 || field >= CurrentFieldCount()) return;
    SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), text));
}

// Takes ownership of limit in all cases: it is stored, or deleted when the field is out of range.
// Pointers got earlier for a stored field become invalid here.
void PageDescriptor::SetFieldLimit(long field, FieldLimit* limit) {
    if (field >= numFields && field < CurrentFieldCount()) GrowToCurrentFields_E();
    // Also catches a failed growth, which leaves numFields as it was.
    if (field < 0 || field >= numFields) {
        delete limit;
        return;
    }
    delete fieldLimits[field];
    fieldLimits[field] = limit;
}

HitQuery PageQuery_E(const PageDescriptor& page) {
    HitQuery query;
    for (long f = 0; f < page.numFields; f++) {
        const FieldLimit* limit = page.GetFieldLimit(f);
        bool limited = limit->IsLimited_E();
        if (page.gs.errorFlag) return HitQuery();
        // Unlimited fields get an entry too, because an entry's position in the query is its field
        // number.
        query.push_back(FieldQuery{limited, limit->items});
    }
    return query;
}

unsigned long ApparentRootItem(ConfigStruct& cs, long field) {
    const PageDescriptor* apparent = cs.apparent_root_descriptor.get();
    // Zero means that no apparent root is set for the field.
    if (!apparent || field >= apparent->numFields) return 0;
    const FieldLimit* limit = apparent->GetFieldLimit(field);
    if (!limit || limit->items.empty()) return 0;
    return limit->items.front();
}

// Keeps the pointer, not a copy, so the earlier page must outlive this object.
ForPageRestorer::ForPageRestorer(GlobalsStruct& gs, ConfigStruct& cs) : gs(gs), cs(cs), old(gs.forPage) {}

ForPageRestorer::~ForPageRestorer() {
    if (gs.forPage == old) return;
    // After an error the page goes no further; only the pointer matters.
    if (!gs.errorFlag) SetForPage_E(gs, cs, old);
    // Set here as well because SetForPage_E can return before it reaches the pointer, and it is
    // skipped after an error.
    gs.forPage = old;
}

void SetForPage_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor* page) {
    EnsureLanguageModuleInitialized_E(gs, cs);
    if (gs.errorFlag) return;
    gs.forPage = const_cast<PageDescriptor*>(page);
    // A null page clears the pointer and leaves the FORPAGE_FIELD_ variables as they were.
    if (!page) return;
    long count = gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0;
    for (long field = 0; field < count; field++) {
        sstring name = GetFieldNameFromDBFieldNum_E(gs, cs, field);
        if (gs.errorFlag) return;
        FieldLimit* limit = page->GetFieldLimit(field);
        sstring description = limit ? limit->GetLimitDescriptionMarkup_E() : sstring();
        if (gs.errorFlag) return;
        // The description is markup; its item labels are inert data.
        SetLanguageModuleMarkupLocalVariable_E(gs, cs, sstring("FORPAGE_FIELD_") + name, description);
        if (gs.errorFlag) return;
    }
}

bool PageLimitsField_E(GlobalsStruct& gs, ConfigStruct&, long field) {
    // With no current page, no field counts as limited; the same goes for a field number out of
    // range.
    if (!gs.forPage) return false;
    FieldLimit* limit = gs.forPage->GetFieldLimit(field);
    return limit && limit->IsLimited_E();
}
