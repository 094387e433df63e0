// Image files made on demand: the built-in icons and the transparent spacer
// in the icon folder; legend boxes, table bars and their caps in the
// bar-and-box folder. Every file is made in memory and written whole.
#ifndef QUORVEL_GRAPHS_IMAGE_FILES_H
#define QUORVEL_GRAPHS_IMAGE_FILES_H

#include <gd.h>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// The images table bars are made of, loaded by GetBarInfo_E: the unit and the
// two caps (none when their option is empty) with their sizes.
struct BarImages {
    BarImages() = default;
    ~BarImages();
    BarImages(const BarImages&) = delete;
    BarImages& operator=(const BarImages&) = delete;
    gdImagePtr unit = nullptr;
    gdImagePtr leftCap = nullptr;
    gdImagePtr rightCap = nullptr;
    long unitWidth = 1, unitHeight = 12;
    long leftCapWidth = 2, leftCapHeight = 12;
    long rightCapWidth = 2, rightCapHeight = 12;
};

// Whether this run may make image files (the pages' image folders are served).
bool ImagesCanBeMade(GlobalsStruct& gs, ConfigStruct& cs);
// Makes the image of that file name available: "bar<N>.gif" and
// "box<N>.gif" are drawn every time, "blank.gif" and the built-in icons
// written when their file is missing; other names make nothing.
void CreateImage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& imageName);
// Loads the bar images for later bar images and writes the cap files.
void GetBarInfo_E(GlobalsStruct& gs, ConfigStruct& cs);

void BuildBlank_E(GlobalsStruct& gs, ConfigStruct& cs);
// The legend square of a pie slice colour.
void BuildBox_E(GlobalsStruct& gs, ConfigStruct& cs, long slice);
// A table bar of that many units (at least one), with the caps asked for.
void BuildBar_E(GlobalsStruct& gs, ConfigStruct& cs, long units, bool leftCap, bool rightCap);
// Writes a built-in picture to path unless a file is already there.
void GenerateGifFromData_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path, const unsigned char* data);

#endif
