// The field-limit editor.
#ifndef QUORVEL_ADMIN_EDIT_LIMITS_H
#define QUORVEL_ADMIN_EDIT_LIMITS_H

struct GlobalsStruct;
struct ConfigStruct;

// Applies the chosen limits, or sends the editor and ends the run.
void GenerateEditLimitsPage_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
