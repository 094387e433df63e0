#include "admin/first_run_checks.h"

void VerifyInfoDirectory_E(GlobalsStruct&, ConfigStruct&, bool) {}

void VerifyDefaultConfig(GlobalsStruct&, ConfigStruct&) {}

void VerifyServerDirectory_E(GlobalsStruct&, ConfigStruct&) {}
