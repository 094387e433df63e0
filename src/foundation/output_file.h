// Output streams on freshly created files: the old file is removed and the new
// one made exclusively, never through a symbolic link.
#ifndef QUORVEL_FOUNDATION_OUTPUT_FILE_H
#define QUORVEL_FOUNDATION_OUTPUT_FILE_H

#include <ostream>

#include "foundation/sstring.h"

// A new stream on path with exactly the given mode, or null when the file
// cannot be made. The caller deletes the stream, which closes the file.
std::ostream* CreateFreshOutputFile(const sstring& path, unsigned mode);

#endif
