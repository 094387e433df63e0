// Writes a PNG copy of a GIF: gif2png IN.gif OUT.png. Used by make pictures,
// so that a person can look at the pictures in any viewer.
#include <cstdio>

#include <gd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s IN.gif OUT.png\n", argv[0]);
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    gdImagePtr image = in ? gdImageCreateFromGif(in) : nullptr;
    if (in) fclose(in);
    if (!image) {
        fprintf(stderr, "%s: no GIF in %s\n", argv[0], argv[1]);
        return 1;
    }
    FILE* out = fopen(argv[2], "wb");
    if (out) gdImagePng(image, out);
    gdImageDestroy(image);
    if (!out || fclose(out) != 0) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
