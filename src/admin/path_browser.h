// The path browser of the administration pages.
#ifndef QUORVEL_ADMIN_PATH_BROWSER_H
#define QUORVEL_ADMIN_PATH_BROWSER_H

struct GlobalsStruct;
struct ConfigStruct;

// Finishes a browse whose path is chosen, or sends the browse page.
void BrowseForPathname_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
