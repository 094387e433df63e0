// A GIF file read back for the image checks: its version, size, palette and
// pixels as colours.
#ifndef QUORVEL_TESTS_GRAPHS_GIF_FILE_H
#define QUORVEL_TESTS_GRAPHS_GIF_FILE_H

#include <string>

#include <gd.h>

#include "test_support.h"

struct Gif {
    explicit Gif(const std::string& path) : bytes(ReadFile(path)) {
        image = bytes.empty() ? nullptr : gdImageCreateFromGifPtr(static_cast<int>(bytes.size()), &bytes[0]);
    }
    ~Gif() {
        if (image) gdImageDestroy(image);
    }
    Gif(const Gif&) = delete;
    Gif& operator=(const Gif&) = delete;
    std::string Version() const { return bytes.substr(0, 6); }
    std::string Size() const {
        return image ? std::to_string(gdImageSX(image)) + "x" + std::to_string(gdImageSY(image)) : "none";
    }
    // Palette entry i as "r g b", with "*" when it is the transparent one.
    std::string Colour(int i) const {
        return std::to_string(image->red[i]) + " " + std::to_string(image->green[i]) + " " +
               std::to_string(image->blue[i]) + (i == gdImageGetTransparent(image) ? "*" : "");
    }
    std::string Pixel(int x, int y) const { return image ? Colour(gdImageGetPixel(image, x, y)) : "none"; }
    std::string bytes;
    gdImagePtr image = nullptr;
};

#endif
