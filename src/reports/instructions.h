// The instructions box above a view.
#ifndef QUORVEL_REPORTS_INSTRUCTIONS_H
#define QUORVEL_REPORTS_INSTRUCTIONS_H

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

void GenerateHTMLInstructions_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

#endif
