// Help pages: documentation, option tables by category, and single options.
#ifndef QUORVEL_ADMIN_HELP_PAGES_H
#define QUORVEL_ADMIN_HELP_PAGES_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// The documentation pages that the all-documentation page joins, in reading order.
extern const char* const kJoinedDocPages[31];

void ShowHelpOn_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& topic);
// Writes the heading of a documentation page.
void GenerateDocsHeader_E(GlobalsStruct& gs, ConfigStruct& cs, const char* title, bool fullPage);

#endif
