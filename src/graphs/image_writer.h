// Writing image files: made in memory, then written whole under a temporary
// name and renamed into place with the image file mode, so a page never names
// a half-written image and a failed write leaves the old file as it was.
#ifndef QUORVEL_GRAPHS_IMAGE_WRITER_H
#define QUORVEL_GRAPHS_IMAGE_WRITER_H

#include <cstddef>

#include <gd.h>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Writes the bytes to path; on failure "{ERROR_CREATE_FILE}" naming
// messageName (the image's name or its full path, as the caller reports it).
void WriteImageBytes_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path, const void* data, size_t size,
                       const sstring& messageName);
// Writes the image as GIF to path, the same way.
void WriteGifFile_E(GlobalsStruct& gs, ConfigStruct& cs, gdImagePtr image, const sstring& path,
                    const sstring& messageName);
inline void WriteGifFile_E(GlobalsStruct& gs, ConfigStruct& cs, gdImagePtr image, const sstring& path) {
    WriteGifFile_E(gs, cs, image, path, path);
}

#endif
