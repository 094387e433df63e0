// Option labels, links back into the program, flip links and whether pages
// may show images.
#ifndef QUORVEL_ADMIN_LINKS_LABELS_H
#define QUORVEL_ADMIN_LINKS_LABELS_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

sstring GetCommandLabel_E(GlobalsStruct& gs, ConfigStruct& cs, const char* shortcut);
void AddHelpOnLinkLabel_E(GlobalsStruct& gs, ConfigStruct& cs, const char* shortcut, const char* label);
void AddLinkStart_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text, bool help);
void AddLinkEnd_E(GlobalsStruct& gs, ConfigStruct& cs);
bool ImagesAvailable(GlobalsStruct& gs, ConfigStruct& cs);
// The full link (an anchor) that opens the statistics of the stored
// configuration of that name, for a bookmark.
sstring StatisticsLink_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& configName);
// A link that flips one boolean option on the given statistics page.
void AddTurnDownAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, bool checkStyle,
                             const sstring& shortcut, bool value, const sstring& extraOptionText, const char* label);

#endif
