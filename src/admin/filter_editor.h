// The log filter table of the configuration pages.
#ifndef QUORVEL_ADMIN_FILTER_EDITOR_H
#define QUORVEL_ADMIN_FILTER_EDITOR_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;
class Filter;

void BeginFilterAnnotationSection_E(GlobalsStruct& gs, ConfigStruct& cs);
// One row; n is the 1-based filter number.
void AddFilterAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, const sstring& shortcut,
                           int n, Filter& filter);
// An operand as parts k and k + 1.
void AddFilterValue_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& kind, const sstring& value,
                      const sstring& shortcut, const char* n, int k);
// A statement with its three parameters as parts k to k + 3.
void AddFilterStatement_E(GlobalsStruct& gs, ConfigStruct& cs, sstring& statement, sstring& parameter1,
                          sstring& parameter2, sstring& parameter3, const sstring& shortcut, const char* n, int k);
void EndFilterAnnotationSection_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
