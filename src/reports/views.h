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
bool IsChronOnlyDisplay_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
