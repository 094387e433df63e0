// The views of a statistics page and the view menu.
#ifndef QUORVEL_REPORTS_VIEWS_H
#define QUORVEL_REPORTS_VIEWS_H

#include <vector>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// Appends the expanded labels of every available view, in menu order.
void ComputeViewMenuLabels_E(GlobalsStruct& gs, ConfigStruct& cs, std::vector<sstring>* labels);
sstring TableViewLabel_E(GlobalsStruct& gs, ConfigStruct& cs, long field);
void AddViewMenuItem_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& label);
bool IsChronDisplay_E(GlobalsStruct& gs, ConfigStruct& cs);
// Whether the active view is the expansion of the language key.
bool ActiveViewIs_E(GlobalsStruct& gs, ConfigStruct& cs, const char* key);
bool IsChronOnlyDisplay_E(GlobalsStruct& gs, ConfigStruct& cs);

// The view menu: a form online, links to the report's views offline.
void GenerateViewMenu_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                        const std::vector<sstring>& labels);
// Settles the active view before the page is written: "initial" is the
// calendar, a number in the view list names its label, and a table view
// follows the viewed field unless the request chose the view itself.
// viewNumber is the 1-based view of a page link (0: none); outside the view
// list it is an error.
void SelectActiveView_E(GlobalsStruct& gs, ConfigStruct& cs, long viewNumber);

#endif
