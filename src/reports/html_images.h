// Images and icons in pages.
#ifndef QUORVEL_REPORTS_HTML_IMAGES_H
#define QUORVEL_REPORTS_HTML_IMAGES_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// The image tag of a named image, making its GIF file when it is missing; a
// temporary image belongs to this request and is made again every time.
// Empty after an error.
sstring GenerateHTMLImageString_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& imageName, long width,
                                  long height, bool temporary);

#endif
