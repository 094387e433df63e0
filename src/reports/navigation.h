// The Field Limits panel, the limits summary bar and page links.
#ifndef QUORVEL_REPORTS_NAVIGATION_H
#define QUORVEL_REPORTS_NAVIGATION_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// The link from current to target shown as view, made while target is the
// current page for language texts; false when the link is withheld.
bool MakePageLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& current,
                    const PageDescriptor& target, long view, const sstring& extraOptionText, bool controlLink,
                    sstring& link);
// Writes "<a href=LINK>TEXT</a>", or nothing when the link is withheld.
void GeneratePageLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& current,
                        const PageDescriptor& target, long view, const sstring& extraOptionText, bool controlLink,
                        const char* text);
void GenerateNavigationSection_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void GenerateLimitsSummaryBar_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

#endif
