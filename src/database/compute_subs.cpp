#include "database/compute_subs.h"

void PrintSubitems_E(GlobalsStruct&, ConfigStruct&, long) {}

void CleanupSubitems(GlobalsStruct&) {}
