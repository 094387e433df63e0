// Our thin layer over gd: the calls that can fail report through the error
// flag, sizes are checked before gd sees them, and a full palette never
// yields -1. gd's own messages go to the debug stream, never to stderr.
#ifndef QUORVEL_GRAPHS_GD_LAYER_H
#define QUORVEL_GRAPHS_GD_LAYER_H

#include <cstdint>
#include <cstdio>
#include <memory>

#include <gd.h>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// The largest width or height of an image.
const int64_t kMaxImageSide = 10000;

// Sends gd's warnings and errors to the top record's debug stream. Every
// wrapper below calls it; later calls do nothing.
void RouteGdMessagesToDebugStream();

// Whether an image of this size may be made; otherwise
// "{ERROR_IMAGE_TOO_LARGE}" naming the image and the size.
bool CheckImageSize_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, int64_t width, int64_t height);
// A palette image of at least 1 by 1 pixels after the size check; null with
// the error flag set when it is too large or gd runs out of memory.
gdImagePtr gdImageCreate_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name, int64_t width, int64_t height);
void gdImageFilledPolygon_E(GlobalsStruct& gs, ConfigStruct& cs, gdImagePtr image, gdPointPtr points, int count,
                            int color);
void gdImageSetStyle_E(GlobalsStruct& gs, ConfigStruct& cs, gdImagePtr image, int* style, int count);
// The GIF read from the file; null with "{ERROR_READ_FILE}" naming path when
// the file holds none.
gdImagePtr gdImageCreateFromGif_E(GlobalsStruct& gs, ConfigStruct& cs, FILE* in, const sstring& path);

// Destroys an image when its holder goes, so no path out of a drawing leaks it.
struct GdImageDeleter {
    void operator()(gdImagePtr image) const {
        if (image) gdImageDestroy(image);
    }
};
using ImageHolder = std::unique_ptr<gdImage, GdImageDeleter>;

// Marks the record as using the graphics library for a scope (StartUsingGD);
// a record already marked stays marked afterwards. Only one thread draws, so
// nothing is locked.
class GraphicsLock {
public:
    GraphicsLock(GlobalsStruct& gs, ConfigStruct& cs);
    ~GraphicsLock();
    GraphicsLock(const GraphicsLock&) = delete;
    GraphicsLock& operator=(const GraphicsLock&) = delete;

private:
    GlobalsStruct& gs;
    ConfigStruct& cs;
    bool heldBefore;
};

// A palette entry of the colour: a new one, or the closest when the palette
// is full. Channels are clamped to 0..255.
int AllocateColor(gdImagePtr image, int red, int green, int blue);

#endif
