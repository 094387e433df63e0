#include "graphs/image_files.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/config_struct.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "graphs/builtin_icons.h"
#include "graphs/gd_layer.h"
#include "graphs/image_writer.h"
#include "graphs/shading.h"

namespace {

const long kIconWidth = 14, kIconHeight = 12;

// The number after a name's first three letters, as strtol reads it (none is 0).
long NumberAfterPrefix(const sstring& name) { return strtol(name.c_str() + 3, nullptr, 10); }

// The record's bar images, made on first use.
BarImages& Bars(GlobalsStruct& gs) {
    if (!gs.barImages) gs.barImages = std::make_shared<BarImages>();
    return *gs.barImages;
}

// Opens an image named by a bar option: the path itself, else the built-in
// image of that name made in the icon folder. Null after "{ERROR_READ_FILE}".
gdImagePtr LoadBarImage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    FILE* in = fopen(name.c_str(), "rb");
    sstring path = name;
    if (!in) {
        {
            GraphicsLock lock(gs, cs);
            CreateImage_E(gs, cs, name);
        }
        if (gs.errorFlag) return nullptr;
        path = gs.pictsDirectory + name;
        in = fopen(path.c_str(), "rb");
    }
    gdImagePtr image = gdImageCreateFromGif_E(gs, cs, in, path);
    if (in) fclose(in);
    return image;
}

// A ramp channel between two values at step y of k.
int Ramp(int from, int to, long y, long k) { return static_cast<int>(from + (to - from) * y / k); }

void DrawRampLine(gdImagePtr image, const CCColor& from, const CCColor& to, long y, long k, long x0, long x1,
                  long row) {
    int colour = AllocateColor(image, Ramp(from.red, to.red, y, k), Ramp(from.green, to.green, y, k),
                               Ramp(from.blue, to.blue, y, k));
    gdImageLine(image, static_cast<int>(x0), static_cast<int>(row), static_cast<int>(x1 - 1), static_cast<int>(row),
                colour);
}

}  // namespace

bool ImagesCanBeMade(GlobalsStruct& gs, ConfigStruct& cs) {
    return !floorServices.imagesAvailable || floorServices.imagesAvailable(gs, cs);
}

BarImages::~BarImages() {
    for (gdImagePtr image : {unit, leftCap, rightCap})
        if (image) gdImageDestroy(image);
}

void GenerateGifFromData_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path, const unsigned char* data) {
    if (FileExists(gs, cs, path.c_str())) return;
    WriteImageBytes_E(gs, cs, path, data, BuiltInIconLength(data), path);
}

void BuildBlank_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.pictsDirectory.length() == 0) return;
    sstring path = gs.pictsDirectory + "blank.gif";
    if (FileExists(gs, cs, path.c_str())) return;
    ImageHolder image(gdImageCreate_E(gs, cs, "blank.gif", kIconWidth, kIconHeight));
    if (!image) return;
    int white = AllocateColor(image.get(), 255, 255, 255);
    gdImageColorTransparent(image.get(), white);
    gdImageFilledRectangle(image.get(), 0, 0, kIconWidth - 1, kIconHeight - 1, white);
    WriteGifFile_E(gs, cs, image.get(), path);
}

void BuildBox_E(GlobalsStruct& gs, ConfigStruct& cs, long slice) {
    if (gs.sharedImagesDirectory.length() == 0) return;
    // Drawn every time: the colour follows the options.
    sstring path = gs.sharedImagesDirectory + "box" + LongText(slice) + ".gif";
    ImageHolder image(gdImageCreate_E(gs, cs, GetFilenameFromPathname(gs, cs, path), kIconWidth, kIconHeight));
    if (!image) return;
    CCColor colour = PieSliceColour(cs, slice);
    int white = AllocateColor(image.get(), 255, 255, 255);
    int black = AllocateColor(image.get(), 0, 0, 0);
    int fill = AllocateColor(image.get(), colour.red, colour.green, colour.blue);
    gdImageFilledRectangle(image.get(), 11, 0, 13, 11, white);
    gdImageFilledRectangle(image.get(), 0, 0, 11, 11, fill);
    gdImageRectangle(image.get(), 0, 0, 11, 11, black);
    WriteGifFile_E(gs, cs, image.get(), path);
}

void GetBarInfo_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // Without an icon folder (a console run) there is nothing to load bars from.
    if (!ImagesCanBeMade(gs, cs) || gs.pictsDirectory.length() == 0) return;
    // Marked at once: reporting a failure may load the language module, whose
    // image tags would otherwise come back here and report it again.
    gs.barInfoLoaded = true;
    gs.barImages = std::make_shared<BarImages>();
    BarImages& bars = *gs.barImages;
    if (cs.bar_unit_image.length() == 0) {
        bars.unitWidth = 1;
        bars.unitHeight = cs.table_bar_height;
    } else {
        bars.unit = LoadBarImage_E(gs, cs, cs.bar_unit_image);
        if (gs.errorFlag) return;
        bars.unitWidth = gdImageSX(bars.unit);
        bars.unitHeight = gdImageSY(bars.unit);
    }
    if (cs.left_bar_cap_image.length() > 0) {
        bars.leftCap = LoadBarImage_E(gs, cs, cs.left_bar_cap_image);
        if (gs.errorFlag) return;
        bars.leftCapWidth = gdImageSX(bars.leftCap);
        bars.leftCapHeight = gdImageSY(bars.leftCap);
    }
    if (cs.right_bar_cap_image.length() > 0) {
        bars.rightCap = LoadBarImage_E(gs, cs, cs.right_bar_cap_image);
        if (gs.errorFlag) return;
        bars.rightCapWidth = gdImageSX(bars.rightCap);
        bars.rightCapHeight = gdImageSY(bars.rightCap);
    }
    if (gs.sharedImagesDirectory.length() == 0) return;
    if (bars.leftCap) {
        WriteGifFile_E(gs, cs, bars.leftCap, gs.sharedImagesDirectory + "leftcap.gif");
        if (gs.errorFlag) return;
    }
    if (bars.rightCap) WriteGifFile_E(gs, cs, bars.rightCap, gs.sharedImagesDirectory + "rightcap.gif");
}

void BuildBar_E(GlobalsStruct& gs, ConfigStruct& cs, long units, bool leftCap, bool rightCap) {
    // Also when an image tag asked before the run had its image folders, and
    // so loaded nothing.
    if (!gs.barInfoLoaded || !gs.barImages) {
        GetBarInfo_E(gs, cs);
        if (gs.errorFlag) return;
        gs.barInfoLoaded = true;
    }
    if (gs.sharedImagesDirectory.length() == 0) return;
    const BarImages& bars = Bars(gs);
    sstring name = sstring("bar") + LongText(units) + ".gif";
    // A bar of fewer than one unit still shows one; beyond the largest image
    // the exact count no longer matters to the size check.
    int64_t drawn = units < 1 ? 1 : units > kMaxImageSide ? kMaxImageSide + 1 : units;
    bool left = leftCap && bars.leftCap, right = rightCap && bars.rightCap;
    int64_t width = drawn * (bars.unit ? bars.unitWidth : 1);
    if (left) width += bars.leftCapWidth;
    if (right) width += bars.rightCapWidth;
    int64_t height = bars.unit ? bars.unitHeight
                     : left    ? bars.leftCapHeight
                     : right   ? bars.rightCapHeight
                               : cs.table_bar_height;
    int64_t x0 = left ? bars.leftCapWidth : 0;
    int64_t x1 = width - (right ? bars.rightCapWidth : 0);

    ImageHolder image(gdImageCreate_E(gs, cs, name, width, height));
    if (!image) return;
    if (!bars.unit) {
        // A vertical ramp, top to middle to bottom colour; k at least 1 so
        // that bars of height 0 or 1 divide by nothing.
        long k = height / 2 > 1 ? static_cast<long>(height / 2) : 1;
        for (long y = 0; y <= k; y++) {
            DrawRampLine(image.get(), cs.bar_top_color, cs.bar_middle_color, y, k, x0, x1, y);
            DrawRampLine(image.get(), cs.bar_middle_color, cs.bar_bottom_color, y, k, x0, x1, y + k);
        }
    } else {
        for (int64_t i = 0; i < drawn; i++)
            gdImageCopy(image.get(), bars.unit, static_cast<int>(x0 + i * bars.unitWidth), 0, 0, 0,
                        static_cast<int>(bars.unitWidth), static_cast<int>(height));
    }
    if (left)
        gdImageCopy(image.get(), bars.leftCap, 0, 0, 0, 0, static_cast<int>(bars.leftCapWidth),
                    static_cast<int>(height));
    if (right)
        gdImageCopy(image.get(), bars.rightCap, static_cast<int>(x1), 0, 0, 0, static_cast<int>(bars.rightCapWidth),
                    static_cast<int>(height));
    // Drawn and written every time: the bar follows the options.
    sstring path = gs.sharedImagesDirectory + name;
    WriteGifFile_E(gs, cs, image.get(), path);
}

void CreateImage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& imageName) {
    if (!ImagesCanBeMade(gs, cs)) return;
    if (StartsWith(imageName, "bar")) {
        GraphicsLock lock(gs, cs);
        BuildBar_E(gs, cs, NumberAfterPrefix(imageName), false, false);
        if (gs.errorFlag) return;
    }
    if (StartsWith(imageName, "box")) {
        GraphicsLock lock(gs, cs);
        BuildBox_E(gs, cs, NumberAfterPrefix(imageName));
        if (gs.errorFlag) return;
    }
    if (imageName == "blank.gif") {
        GraphicsLock lock(gs, cs);
        BuildBlank_E(gs, cs);
        return;
    }
    const BuiltInIcon* icon = FindBuiltInIcon(imageName.c_str());
    if (icon && gs.pictsDirectory.length() > 0)
        GenerateGifFromData_E(gs, cs, gs.pictsDirectory + imageName, icon->data);
}
