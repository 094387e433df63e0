// The header and footer of a statistics page, and the site's page frame.
#ifndef QUORVEL_REPORTS_PAGE_HEADER_FOOTER_H
#define QUORVEL_REPORTS_PAGE_HEADER_FOOTER_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// The marker in the page frame's output that the statistics replace.
extern const char* const kPageFrameToken;

void GenerateHTMLHeader_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void GenerateHTMLFooter_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
// Runs page_frame_command and keeps the two halves of its output.
void GetFrameFromCommand_E(GlobalsStruct& gs, ConfigStruct& cs);

// The keyed administrative proof the forms of this page carry: empty outside
// web mode, for a request that is neither password-given nor exempt, or
// while no proof can be made.
sstring AdministrativeProof_E(GlobalsStruct& gs, ConfigStruct& cs);
// The hidden password_checksum field holding that proof; nothing without one.
void WriteProofField_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
