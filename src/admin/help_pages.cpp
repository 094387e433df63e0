#include "admin/help_pages.h"

void ShowHelpOn_E(GlobalsStruct&, ConfigStruct&, const sstring&) {}
