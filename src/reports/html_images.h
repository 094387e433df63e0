// Images and icons in pages.
#ifndef QUORVEL_REPORTS_HTML_IMAGES_H
#define QUORVEL_REPORTS_HTML_IMAGES_H

#include "foundation/color.h"
#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// The URL of an image folder: its place under the server directory, below
// the server URL; on a static report's pages, relative to the page.
sstring ImageFolderURL(const GlobalsStruct& gs, const ConfigStruct& cs, const sstring& folder);
// The image tag of a named image, making its GIF file when it is missing; a
// temporary image belongs to this request and is made again every time.
// Empty after an error.
sstring GenerateHTMLImageString_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& imageName, long width,
                                  long height, bool temporary);
void GenerateHTMLImage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& imageName, long width, long height,
                         bool temporary);
// One cross-reference icon per database field for a table row.
void GenerateItemIcons_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                         const PageDescriptor& rowPage);
// The "all" icon: the row's item with every other limit removed.
void GenerateAllIcon_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, const PageDescriptor& rowPage,
                       long field);
// The colour of a pie slice as its legend square shows it (the face toward the viewer).
CCColor PieLegendColour(ConfigStruct& cs, long slice);
// A pie legend square.
void AddBoxToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, long slice);

#endif
