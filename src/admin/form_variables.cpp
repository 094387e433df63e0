#include "admin/form_variables.h"

void HandleCGIVariable_E(GlobalsStruct&, ConfigStruct&, const sstring&, const sstring&) {}
