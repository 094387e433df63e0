// Cross-reference groups: the database fields whose combinations are counted
// together. For every log entry and every group one hit is added to each
// combination of the super items of the group's fields, and a page limited on
// several fields can only be answered by a group that holds all of them.
//
// The groups live in the DatabaseInfo (xrefGroups, numXrefGroups), built from
// its group text (a copy of cross_reference_groups: "default", or groups
// separated by ";" of 1-based field numbers separated by ","). The run keeps
// the field-pair matrix (gs.xrefMatrix, F x F) that says which fields may be
// limited together.
#ifndef QUORVEL_DATABASE_XREF_GROUP_H
#define QUORVEL_DATABASE_XREF_GROUP_H

#include "database/hit_query.h"
#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class DatabaseInfo;

// One cross-reference group: database field numbers (0-based), in the order given.
class XrefGroup {
public:
    // Room for capacity fields (the number of database fields).
    explicit XrefGroup(unsigned long capacity);
    ~XrefGroup();
    XrefGroup(const XrefGroup&) = delete;
    XrefGroup& operator=(const XrefGroup&) = delete;

    bool Contains(long field) const;

    unsigned long count = 0;
    long* fields = nullptr;
    unsigned long capacity = 0;
};

// The most fields one group may hold: its entries must fit a segment's
// one-byte entry size.
const unsigned long kMaxXrefGroupFields = 59;

// From the group text of the DatabaseInfo; stores the normalised text in the
// option. A number outside 1..F, a field named twice in a group and a group of
// more than kMaxXrefGroupFields fields are refused ("{ERROR_XREF_GROUP}",
// "{ERROR_XREF_GROUP_REPEATED}", "{ERROR_XREF_GROUP_TOO_LARGE}"); a 0 or a
// missing number gives the old-style message.
void BuildXrefGroupsFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs);
// From the field pairs of a configuration form (gs.formXrefFields and
// gs.formXrefFields2); only with the administrative proof in web mode,
// otherwise as from the configuration.
void BuildXrefGroupsFromCGI_E(GlobalsStruct& gs, ConfigStruct& cs);
// Parses one group ("2,4") and appends it.
void AddXrefGroupFromString_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text);
// Writes the current groups back into the group text ("1,2;1,3").
void BuildCrossReferencesGroupsConfigFromGS_E(GlobalsStruct& gs, ConfigStruct& cs);
// Frees the groups; only the record that owns the DatabaseInfo may.
void CleanupXrefs_E(GlobalsStruct& gs, ConfigStruct& cs);
// Deletes the record's groups whatever its state; also for a record that
// never finished connecting.
void FreeXrefGroups(DatabaseInfo& db);
// Frees the groups and starts an empty group array (owner only).
void ResetXrefGroups_E(GlobalsStruct& gs, ConfigStruct& cs);

// The matrix: true on the diagonal, false elsewhere.
void SetupXrefsArray(GlobalsStruct& gs, ConfigStruct& cs);
void SetXreffed(GlobalsStruct& gs, ConfigStruct& cs, long a, long b, bool value);
// Whether fields a and b may be limited together; false for a field not below F.
bool IsXreffed(GlobalsStruct& gs, ConfigStruct& cs, long a, long b);
// The matrix of the form's pairs (and the diagonal).
void BuildXrefsArrayFromCGI(GlobalsStruct& gs, ConfigStruct& cs);
// Not available: reports an internal error.
void BuildXrefsArrayFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs);

// The first group that holds field and every field the query limits; null
// when none does.
XrefGroup* FindXrefGroupForPage(GlobalsStruct& gs, ConfigStruct& cs, const HitQuery& query,
                                unsigned long field);

#endif
