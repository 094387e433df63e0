#include "reports/page_descriptor.h"

#include <ostream>

#include "config/field_names.h"
#include "database/database_key.h"
#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "reports/field_limit.h"

PageDescriptor::PageDescriptor(GlobalsStruct& gs, ConfigStruct& cs) : gs(gs), cs(cs) { InitFieldLimits(); }

PageDescriptor::PageDescriptor(GlobalsStruct& gs, ConfigStruct& cs, long) : gs(gs), cs(cs) { InitFieldLimits(); }

PageDescriptor::PageDescriptor(GlobalsStruct& gs, ConfigStruct& cs, long n, const PageDescriptor& source)
    : gs(gs), cs(cs) {
    InitFieldLimits();
    for (long i = 0; i < n && i < numFields && i < source.numFields; i++)
        SetFieldLimit(i, new FieldLimit(*source.GetFieldLimit(i)));
}

PageDescriptor::PageDescriptor(GlobalsStruct& gs, ConfigStruct& cs, long, const DBId& key, long) : gs(gs), cs(cs) {
    InitFieldLimits();
    SetDBIdLimits(key);
}

PageDescriptor::PageDescriptor(const PageDescriptor& other) : PageDescriptor(other.gs, other.cs, other.numFields, other) {}

PageDescriptor& PageDescriptor::operator=(const PageDescriptor& other) {
    if (this == &other) return *this;
    for (long i = 0; i < numFields && i < other.numFields; i++) SetFieldLimit(i, new FieldLimit(*other.GetFieldLimit(i)));
    return *this;
}

void PageDescriptor::InitFieldLimits() {
    long count = gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0;
    if (count <= 0) return;
    fieldLimits = static_cast<FieldLimit**>(
        QV_MALLOC(gs, cs, sizeof(FieldLimit*) * count, "Allocating field limits array"));
    if (!fieldLimits) return;
    numFields = count;
    for (long i = 0; i < count; i++) fieldLimits[i] = new FieldLimit(gs, cs, i, 1UL);
}

void PageDescriptor::SetDBIdLimits(const DBId& key) {
    for (long i = 0; i < numFields && i < static_cast<long>(key.count); i++)
        SetFieldLimit(i, new FieldLimit(gs, cs, i, key.items[i]));
}

bool PageDescriptor::operator==(const PageDescriptor& other) const {
    for (long i = 0; i < numFields && i < other.numFields; i++)
        if (*GetFieldLimit(i) != *other.GetFieldLimit(i)) return false;
    return true;
}

void PageDescriptor::PrintByName_E(std::ostream& out) const { out << *this; }

void PageDescriptor::Print(std::ostream& out) const { out << *this; }

std::ostream& operator<<(std::ostream& out, const PageDescriptor& page) {
    out << "((";
    for (long i = 0; i < page.numFields; i++) {
        if (i) out << ", ";
        out << *page.GetFieldLimit(i);
    }
    return out << "))";
}

bool BroadenPage_E(GlobalsStruct&, ConfigStruct&, PageDescriptor&, long) { return false; }

PageDescriptor::~PageDescriptor() {
    for (long i = 0; i < numFields; i++) delete fieldLimits[i];
    quorvel_free(fieldLimits);
}

FieldLimit* PageDescriptor::GetFieldLimit(long field) const {
    return (field >= 0 && field < numFields) ? fieldLimits[field] : nullptr;
}

void PageDescriptor::OutputPage_E(int level) const {
    std::ostream* out = OutputStreamWithVerbose(gs, cs, level);
    if (!out) return;
    *out << "[";
    for (long i = 0; i < numFields; i++) {
        if (i) *out << ", ";
        *out << fieldLimits[i]->GetLimitAsNumbers_E();
    }
    *out << "]\n";
}

void PageDescriptor::SetFieldLimit(long field, const char* text) {
    if (field < 0 || field >= numFields) return;
    SetFieldLimit(field, new FieldLimit(gs, cs, field, text));
}

void PageDescriptor::SetFieldLimit(long field, FieldLimit* limit) {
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
        query.push_back(FieldQuery{limited, limit->items});
    }
    return query;
}

unsigned long ApparentRootItem(ConfigStruct& cs, long field) {
    const PageDescriptor* apparent = cs.apparent_root_descriptor.get();
    if (!apparent || field >= apparent->numFields) return 0;
    const FieldLimit* limit = apparent->GetFieldLimit(field);
    if (!limit || limit->items.empty()) return 0;
    return limit->items.front();
}

void SetForPage_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor* page) {
    EnsureLanguageModuleInitialized_E(gs, cs);
    if (gs.errorFlag) return;
    gs.forPage = const_cast<PageDescriptor*>(page);
    if (!page) return;
    long count = gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0;
    for (long field = 0; field < count; field++) {
        sstring name = GetFieldNameFromDBFieldNum_E(gs, cs, field);
        if (gs.errorFlag) return;
        FieldLimit* limit = field < page->numFields ? page->GetFieldLimit(field) : nullptr;
        sstring description = limit ? limit->GetLimitDescription_E() : sstring();
        if (gs.errorFlag) return;
        // The description is markup; the limit writes its item names inert.
        SetLanguageModuleMarkupLocalVariable_E(gs, cs, sstring("FORPAGE_FIELD_") + name, description);
        if (gs.errorFlag) return;
    }
}

bool PageLimitsField_E(GlobalsStruct& gs, ConfigStruct&, long field) {
    if (!gs.forPage || field >= gs.forPage->numFields) return false;
    FieldLimit* limit = gs.forPage->GetFieldLimit(field);
    return limit && limit->IsLimited_E();
}
