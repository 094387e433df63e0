// The category buttons of the configuration pages, drawn as images on first use.
#ifndef QUORVEL_ADMIN_CATEGORY_BUTTONS_H
#define QUORVEL_ADMIN_CATEGORY_BUTTONS_H

struct GlobalsStruct;
struct ConfigStruct;

void GenerateCategoryButtons_E(GlobalsStruct& gs, ConfigStruct& cs, bool isPreferences, bool isDefaultConfig);

#endif
