#include "config/preferences.h"

void CheckConfigErrors_E(GlobalsStruct&, ConfigStruct&) {}
