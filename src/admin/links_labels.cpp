#include "admin/links_labels.h"

sstring GetCommandLabel_E(GlobalsStruct&, ConfigStruct&, const char*) { return sstring(); }
void AddHelpOnLinkLabel_E(GlobalsStruct&, ConfigStruct&, const char*, const char*) {}
void AddLinkStart_E(GlobalsStruct&, ConfigStruct&, const char*, bool) {}
void AddLinkEnd_E(GlobalsStruct&, ConfigStruct&) {}
bool ImagesAvailable(GlobalsStruct&, ConfigStruct&) { return false; }
void AddTurnDownAnnotation_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&, bool, const sstring&, bool,
                             const sstring&, const char*) {}
