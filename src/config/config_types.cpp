#include "config/config_types.h"

#include <cstring>
#include <string>

ConfigVar::~ConfigVar() {}

ConfigCommand::~ConfigCommand() {}

sstring QuoteOptionValue(const sstring& text, bool decodes) {
    const char* s = text.c_str();
    std::string raw;
    if (decodes) {
        for (const char* p = s; *p; p++) {
            if (*p == '%') {
                raw += "%25";
            } else if (*p == '\\' && (p[1] == '\\' || p[1] == '%')) {
                raw += "%5c";
            } else {
                raw += *p;
            }
        }
    } else {
        raw = s;
    }
    if (!raw.empty() && raw.find_first_of(" \t\r\n\"'\\#&") == std::string::npos) return sstring(raw.c_str());
    std::string quoted = "\"";
    for (size_t i = 0; i < raw.size(); i++) {
        char c = raw[i];
        switch (c) {
            case '\\': quoted += "\\\\"; break;
            case '"': quoted += "\\\""; break;
            case '\n': quoted += "&010;"; break;
            case '\r': quoted += "&013;"; break;
            case '#': quoted += "&035;"; break;
            case '&':
                quoted += (i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '9') ? "&038;" : "&";
                break;
            default: quoted += c;
        }
    }
    quoted += '"';
    return sstring(quoted.c_str());
}
