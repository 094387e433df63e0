// Pending additions and deletions of log fields, database fields and filters
// requested by the administration forms.
#ifndef QUORVEL_CONFIG_POST_CONFIG_H
#define QUORVEL_CONFIG_POST_CONFIG_H

struct GlobalsStruct;
struct ConfigStruct;

void HandleAdditionsAndDeletions_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
