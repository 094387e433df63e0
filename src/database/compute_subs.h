// Subitem trees: the children of every item of a database field.
#ifndef QUORVEL_DATABASE_COMPUTE_SUBS_H
#define QUORVEL_DATABASE_COMPUTE_SUBS_H

struct GlobalsStruct;
struct ConfigStruct;

// Lists the subitems of the database field on the console.
void PrintSubitems_E(GlobalsStruct& gs, ConfigStruct& cs, long field);
// Releases the subitem trees of a record that owns its DatabaseInfo.
void CleanupSubitems(GlobalsStruct& gs);

#endif
