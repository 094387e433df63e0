// Cross-reference groups: the database fields whose combinations are counted together.
#ifndef QUORVEL_DATABASE_XREF_GROUP_H
#define QUORVEL_DATABASE_XREF_GROUP_H

struct GlobalsStruct;
struct ConfigStruct;

// From the field pairs a configuration form left in the record.
void BuildXrefGroupsFromCGI_E(GlobalsStruct& gs, ConfigStruct& cs);
// From the cross_reference_groups text of the DatabaseInfo.
void BuildXrefGroupsFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs);
// Frees the groups; only the record that owns the DatabaseInfo may.
void CleanupXrefs_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
