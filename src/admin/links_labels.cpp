#include "admin/links_labels.h"

#include <string>

sstring EscapeSpaces(const sstring& text) {
    std::string out;
    out.reserve(text.length());
    for (unsigned long i = 0; i < text.length(); i++) {
        switch (text[i]) {
            case ' ': out += "%20"; break;
            case '\\': out += "%5c"; break;
            case '#': out += "%23"; break;
            default: out += text[i];
        }
    }
    return sstring(out.c_str(), out.length());
}
