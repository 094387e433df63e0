#include "reports/page_descriptor.h"

#include <ostream>

#include "foundation/database_info.h"
#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "reports/field_limit.h"

PageDescriptor::PageDescriptor(GlobalsStruct& gs, ConfigStruct& cs, long) : gs(gs), cs(cs) {
    long count = gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0;
    if (count <= 0) return;
    fieldLimits = static_cast<FieldLimit**>(
        QV_MALLOC(gs, cs, sizeof(FieldLimit*) * count, "Allocating field limits array"));
    if (!fieldLimits) return;
    numFields = count;
    for (long i = 0; i < count; i++) fieldLimits[i] = new FieldLimit(gs, cs, i, 1UL);
}

PageDescriptor::~PageDescriptor() {
    for (long i = 0; i < numFields; i++) delete fieldLimits[i];
    quorvel_free(fieldLimits);
}

FieldLimit* PageDescriptor::GetFieldLimit(long field) const {
    return (field >= 0 && field < numFields) ? fieldLimits[field] : nullptr;
}

void PageDescriptor::OutputPage_E(int level) {
    std::ostream* out = OutputStreamWithVerbose(gs, cs, level);
    if (!out) return;
    *out << "[";
    for (long i = 0; i < numFields; i++) {
        if (i) *out << ", ";
        *out << fieldLimits[i]->AsString();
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
