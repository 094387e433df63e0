// The markup expander: variable references in braces, directives and links.
#ifndef QUORVEL_FOUNDATION_MARKUP_H
#define QUORVEL_FOUNDATION_MARKUP_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// The expansion of text, in the record's temporary pool.
char* ProcessDocPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text);
char* ProcessDocPage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text);

#endif
