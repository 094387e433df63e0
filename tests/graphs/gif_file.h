// A GIF file read back for the image checks: its version, size and the
// colours of its pixels.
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
    // "r g b", with "*" for the transparent colour.
    std::string Pixel(int x, int y) const {
        if (!image) return "none";
        int c = gdImageGetPixel(image, x, y);
        return std::to_string(image->red[c]) + " " + std::to_string(image->green[c]) + " " +
               std::to_string(image->blue[c]) + (c == gdImageGetTransparent(image) ? "*" : "");
    }
    std::string bytes;
    gdImagePtr image = nullptr;
};

#endif
