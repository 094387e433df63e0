// Escaping of text that goes into pages and links: HTML escapes for text and
// attribute values, percent-encoding for link targets built from data, and
// the check that an off-site link uses a harmless scheme.
#ifndef QUORVEL_FOUNDATION_HTML_ESCAPE_H
#define QUORVEL_FOUNDATION_HTML_ESCAPE_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// The text with & < > " ' written as &amp; &lt; &gt; &quot; &#39;; safe both
// as page text and inside a double-quoted attribute value.
sstring HTMLEscape(const sstring& text);
// The same, in the record's temporary pool.
const char* HTMLEscapeTemp_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text);

// Every byte outside A-Z, a-z, 0-9 and "-._~" as "%" and two upper-case hex
// digits; with keepSlash, "/" stays as it is (a path rather than one word).
sstring PercentEncode(const sstring& text, bool keepSlash = false);

// A copy with blanks as "%20", then backslashes as "%5c", then "#" as "%23":
// how option values and command-line words travel inside links.
sstring EscapeSpaces(const sstring& text);

// A URL for a double-quoted href or src value: control bytes, blank, bytes
// 0x7F-0xFF and ` " ' < > \ ^ { | } as "%" and two upper-case hex digits, "&"
// as "&amp;"; everything else, "%" included, stays as it is.
sstring EscapeLinkTarget(const sstring& url);

// A page link as a double-quoted attribute value: a link that already comes
// quoted (and escaped) stays as it is, any other is escaped and quoted.
sstring QuotedLink(const sstring& link);

// True for a URL whose scheme is http:, https: or ftp: (letter case ignored):
// the only off-site links a page may carry.
bool IsAllowedOffsiteURL(const char* url);

#endif
