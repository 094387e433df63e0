#include "server/scheduler_page.h"

void GenerateSchedulingPage_E(GlobalsStruct&, ConfigStruct&) {}
