// One statistics page: a field limit per database field.
#ifndef QUORVEL_REPORTS_PAGE_DESCRIPTOR_H
#define QUORVEL_REPORTS_PAGE_DESCRIPTOR_H

#include "database/hit_query.h"

struct GlobalsStruct;
struct ConfigStruct;
class FieldLimit;

class PageDescriptor {
public:
    // One limit per database field known to the run's DatabaseInfo, each at the root.
    PageDescriptor(GlobalsStruct& gs, ConfigStruct& cs, long unused);
    ~PageDescriptor();
    PageDescriptor(const PageDescriptor&) = delete;
    PageDescriptor& operator=(const PageDescriptor&) = delete;

    FieldLimit* GetFieldLimit(long field) const;
    void OutputPage_E(int level);
    void SetFieldLimit(long field, const char* text);
    void SetFieldLimit(long field, FieldLimit* limit);

    GlobalsStruct& gs;
    ConfigStruct& cs;
    long numFields = 0;
    FieldLimit** fieldLimits = nullptr;
};

// The page in the terms of the database's hit query: per field whether it is
// limited and the items of its limit.
HitQuery PageQuery_E(const PageDescriptor& page);
// The first item of field's limit in the configuration's apparent root page;
// 0 when there is no such page, field or item.
unsigned long ApparentRootItem(ConfigStruct& cs, long field);

// Makes page the record's current page and sets the FORPAGE_FIELD_ locals to
// the descriptions of its field limits.
void SetForPage_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor* page);
// Whether the record's current page limits the database field.
bool PageLimitsField_E(GlobalsStruct& gs, ConfigStruct& cs, long field);

#endif
