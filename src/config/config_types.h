// Option values and options, and the one writer of option text.
#ifndef QUORVEL_CONFIG_CONFIG_TYPES_H
#define QUORVEL_CONFIG_CONFIG_TYPES_H

#include "foundation/sstring.h"

// One typed option value.
class ConfigVar {
public:
    virtual ~ConfigVar();
};

// One option: its names and ordered values.
class ConfigCommand {
public:
    virtual ~ConfigCommand();
};

// The text as one token of option text that reads back as exactly that text.
// With decodes, the reader percent-decodes the value (text options), so "%"
// and the backslashes that would escape one are encoded too.
sstring QuoteOptionValue(const sstring& text, bool decodes);

#endif
