// Links and labels of the administration pages.
#ifndef QUORVEL_ADMIN_LINKS_LABELS_H
#define QUORVEL_ADMIN_LINKS_LABELS_H

#include "foundation/sstring.h"

// A copy with blanks as "%20", then backslashes as "%5c", then "#" as "%23".
sstring EscapeSpaces(const sstring& text);

#endif
