#include "admin/category_buttons.h"

void GenerateCategoryButtons_E(GlobalsStruct&, ConfigStruct&, bool, bool) {}
