#include "admin/interview.h"

void GenerateInterviewPage_E(GlobalsStruct&, ConfigStruct&) {}
