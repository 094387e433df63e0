#include "reports/html_images.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

sstring GenerateHTMLImageString_E(GlobalsStruct&, ConfigStruct&, const sstring&, long, long, bool) {
    return sstring();
}

void GenerateHTMLImage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& imageName, long width, long height,
                         bool temporary) {}

void GenerateItemIcons_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                         const PageDescriptor& rowPage) {}

void GenerateAllIcon_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, const PageDescriptor& rowPage,
                       long field) {}

void AddBoxToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, long slice) {}
