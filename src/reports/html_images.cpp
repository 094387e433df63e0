#include "reports/html_images.h"

sstring GenerateHTMLImageString_E(GlobalsStruct&, ConfigStruct&, const sstring&, long, long, bool) {
    return sstring();
}
