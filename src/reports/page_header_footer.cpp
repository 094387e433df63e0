#include "reports/page_header_footer.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void GenerateHTMLHeader_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {}

void GenerateHTMLFooter_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {}

void GetFrameFromCommand_E(GlobalsStruct& gs, ConfigStruct& cs) {}
