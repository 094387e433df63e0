// The header and footer of a statistics page, and the site's page frame.
#ifndef QUORVEL_REPORTS_PAGE_HEADER_FOOTER_H
#define QUORVEL_REPORTS_PAGE_HEADER_FOOTER_H

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

void GenerateHTMLHeader_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void GenerateHTMLFooter_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
// Runs page_frame_command and keeps the two halves of its output.
void GetFrameFromCommand_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
