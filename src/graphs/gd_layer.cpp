/*
 * Wraps gd's calls so that a failure is reported through FailWith instead of passing unnoticed.
 * The wrappers that create, read, fill or style first route gd's own messages to the debug stream,
 * then judge success by the returned pointer or by the image's fields. GraphicsLock brackets a
 * stretch of gd use.
 */
#include "graphs/gd_layer.h"

#include <cstdarg>
#include <cstdio>
#include <ostream>

#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"

namespace {

// A message longer than 511 characters is cut. Without a master object or debug stream it is
// dropped.
void DebugStreamErrorMethod(int, const char* format, va_list args) {
    char message[512];
    vsnprintf(message, sizeof message, format, args);
    GlobalsStruct* top = GlobalsStruct::Master();
    if (top && top->debugStream) {
        *top->debugStream << "gd: " << message;
        if (!EndsWith(message, "\n")) *top->debugStream << "\n";
        top->debugStream->flush();
    }
}

int Channel(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

void FailOutOfMemory(GlobalsStruct& gs, ConfigStruct& cs, int64_t bytes, const char* purpose) {
    FailWith(gs, cs, "{ERROR_OUT_OF_MEMORY2}", {LongText(static_cast<long>(bytes)), sstring(purpose)});
}

}  // namespace

void RouteGdMessagesToDebugStream() {
    static bool routed = false;
    if (routed) return;
    gdSetErrorMethod(DebugStreamErrorMethod);
    routed = true;
}

// Compares in 64 bits, before gdImageCreate_E narrows the sizes to int. Zero and negative sizes
// pass here and are raised to 1 there.
bool CheckImageSize_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, int64_t width, int64_t height) {
    if (width <= kMaxImageSide && height <= kMaxImageSide) return true;
    FailWith(gs, cs, "{ERROR_IMAGE_TOO_LARGE}",
             {name, LongText(static_cast<long>(width)), LongText(static_cast<long>(height))});
    return false;
}

gdImagePtr gdImageCreate_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, int64_t width, int64_t height) {
    RouteGdMessagesToDebugStream();
    if (!CheckImageSize_E(gs, cs, name, width, height)) return nullptr;
    // gd makes no image of no pixels; such a picture is one pixel wide or high.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    gdImagePtr image = gdImageCreate(static_cast<int>(width), static_cast<int>(height));
    if (!image) FailOutOfMemory(gs, cs, width * height, "image");
    return image;
}

void gdImageFilledPolygon_E(GlobalsStruct& gs, ConfigStruct& cs, gdImagePtr image, gdPointPtr points, int count,
                            int color) {
    RouteGdMessagesToDebugStream();
    gdImageFilledPolygon(image, points, count, color);
    // gd gives up silently when it cannot get room for the edge list.
    if (count >= 3 && (image->polyInts == nullptr || image->polyAllocated < count))
        FailOutOfMemory(gs, cs, static_cast<int64_t>(sizeof(int)) * count, "polygon");
}

void gdImageSetStyle_E(GlobalsStruct& gs, ConfigStruct& cs, gdImagePtr image, int* style, int count) {
    RouteGdMessagesToDebugStream();
    gdImageSetStyle(image, style, count);
    if (count > 0 && image->style == nullptr)
        FailOutOfMemory(gs, cs, static_cast<int64_t>(sizeof(int)) * count, "line style");
}

gdImagePtr gdImageCreateFromGif_E(GlobalsStruct& gs, ConfigStruct& cs, FILE* in, const sstring& path) {
    RouteGdMessagesToDebugStream();
    // A null file and an unreadable picture end in the same error. The file is not closed here.
    gdImagePtr image = in ? gdImageCreateFromGif(in) : nullptr;
    if (!image) FailWith(gs, cs, "{ERROR_READ_FILE}", {path});
    return image;
}

int AllocateColor(gdImagePtr image, int red, int green, int blue) {
    red = Channel(red);
    green = Channel(green);
    blue = Channel(blue);
    int index = gdImageColorAllocate(image, red, green, blue);
    // gd returns a negative index once the palette is full; the nearest existing colour then
    // stands in.
    if (index < 0) index = gdImageColorClosest(image, red, green, blue);
    return index;
}

// heldBefore is taken before StartUsingGD runs, so a nested lock leaves the release to the outer
// one.
GraphicsLock::GraphicsLock(GlobalsStruct& gs, ConfigStruct& cs) : gs(gs), cs(cs), heldBefore(gs.holdsGraphicsLock) {
    StartUsingGD(gs, cs);
}

GraphicsLock::~GraphicsLock() {
    if (!heldBefore) DoneUsingGD(gs, cs);
}
