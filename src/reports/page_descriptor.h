// One statistics page: a field limit per database field.
#ifndef QUORVEL_REPORTS_PAGE_DESCRIPTOR_H
#define QUORVEL_REPORTS_PAGE_DESCRIPTOR_H

#include <map>
#include <memory>
#include <ostream>

#include "database/hit_query.h"

struct GlobalsStruct;
struct ConfigStruct;
class FieldLimit;
class DBId;

class PageDescriptor {
public:
    // One limit per database field known to the run's DatabaseInfo, each at item 1.
    PageDescriptor(GlobalsStruct& gs, ConfigStruct& cs);
    PageDescriptor(GlobalsStruct& gs, ConfigStruct& cs, long unused);
    // Every field at item 1, then the first n limits copied from source.
    PageDescriptor(GlobalsStruct& gs, ConfigStruct& cs, long n, const PageDescriptor& source);
    // Every field limited to the key's item of that field.
    PageDescriptor(GlobalsStruct& gs, ConfigStruct& cs, long unused, const DBId& key, long unused2);
    PageDescriptor(const PageDescriptor& other);
    PageDescriptor& operator=(const PageDescriptor& other);
    ~PageDescriptor();

    // The limit of the field; a field past the stored count (added after the
    // page was made) reads as its root item. Null outside the database's fields.
    FieldLimit* GetFieldLimit(long field) const;
    // Takes ownership; a field added since the page was made gets its entry.
    void SetFieldLimit(long field, FieldLimit* limit);
    void SetFieldLimit(long field, const char* text);
    void SetDBIdLimits(const DBId& key);
    bool operator==(const PageDescriptor& other) const;
    bool operator!=(const PageDescriptor& other) const { return !(*this == other); }

    void PrintByName_E(std::ostream& out) const;
    void Print(std::ostream& out) const;
    void OutputPage_E(int level) const;

    GlobalsStruct& gs;
    ConfigStruct& cs;
    // Entries of fieldLimits: the database's field count when the page was made.
    long numFields = 0;
    FieldLimit** fieldLimits = nullptr;

private:
    void InitFieldLimits();
    // Makes room for fields added since the page was made, each at its root.
    void GrowToCurrentFields_E();
    // The database's field count now.
    long CurrentFieldCount() const;
    // Writes the description of every field's limit, sep after each but the
    // last (after every one with sepAfterLast).
    void PrintDescriptions_E(std::ostream& out, const char* sep, bool sepAfterLast, bool flush) const;

    // Root limits standing in for fields past numFields.
    mutable std::map<long, std::unique_ptr<FieldLimit>> pastEnd;
};

std::ostream& operator<<(std::ostream& out, const PageDescriptor& page);

// Widens field's limit until the page covers more hits or bytes; true when it did.
bool BroadenPage_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page, long field);

// The page in the terms of the database's hit query: per field whether it is
// limited and the items of its limit.
HitQuery PageQuery_E(const PageDescriptor& page);
// The first item of field's limit in the configuration's apparent root page;
// 0 when there is no such page, field or item.
unsigned long ApparentRootItem(ConfigStruct& cs, long field);

// Makes page the record's current page and sets the FORPAGE_FIELD_ locals to
// the descriptions of its field limits.
void SetForPage_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor* page);
// When the scope ends, makes the page that was current when it began the
// current page again, with its limit descriptions: a page copy that a view
// narrowed and made current never stays current once the copy is gone.
class ForPageRestorer {
public:
    ForPageRestorer(GlobalsStruct& gs, ConfigStruct& cs);
    ~ForPageRestorer();
    ForPageRestorer(const ForPageRestorer&) = delete;
    ForPageRestorer& operator=(const ForPageRestorer&) = delete;

private:
    GlobalsStruct& gs;
    ConfigStruct& cs;
    PageDescriptor* old;
};
// Whether the record's current page limits the database field.
bool PageLimitsField_E(GlobalsStruct& gs, ConfigStruct& cs, long field);

#endif
