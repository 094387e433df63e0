// The built-in icons: GIF pictures kept in the program (drawn as pixel maps
// in data/icons/ and turned into bytes at build time). Each picture is
// followed by the end mark D2 D2 D2, which is not part of it.
#ifndef QUORVEL_GRAPHS_BUILTIN_ICONS_H
#define QUORVEL_GRAPHS_BUILTIN_ICONS_H

#include <cstddef>

struct BuiltInIcon {
    const char* name;  // the icon's file name
    const unsigned char* data;
};

// Every icon file name, in the order names are tested; two names may share a picture.
extern const BuiltInIcon kBuiltInIcons[];
extern const size_t kBuiltInIconCount;

// The first icon of that file name, or null.
const BuiltInIcon* FindBuiltInIcon(const char* name);
// The length of a picture: its bytes up to the end mark.
size_t BuiltInIconLength(const unsigned char* data);

#endif
