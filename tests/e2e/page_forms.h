// Reading the forms of a page as a browser does, and posting them back.
#ifndef QUORVEL_TESTS_E2E_PAGE_FORMS_H
#define QUORVEL_TESTS_E2E_PAGE_FORMS_H

#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/html_escape.h"

using Fields = std::vector<std::pair<std::string, std::string>>;
using Attributes = std::map<std::string, std::string>;

// The text of an attribute value as the browser reads it.
inline std::string Unescaped(const std::string& text) {
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&#34;", '"'}};
    std::string out;
    for (size_t at = 0; at < text.size();) {
        bool replaced = false;
        for (const auto& entity : entities) {
            size_t length = std::char_traits<char>::length(entity.first);
            if (text.compare(at, length, entity.first) == 0) {
                out += entity.second;
                at += length;
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[at++];
    }
    return out;
}

// The attributes of every <input> of a page, in page order; values may be
// double-quoted or bare.
inline std::vector<Attributes> Inputs(const std::string& page) {
    std::vector<Attributes> inputs;
    static const std::regex tag("<input\\s+([^>]*)>", std::regex::icase);
    static const std::regex attribute("([A-Za-z_]+)=(\"([^\"]*)\"|[^\\s>\"]*)");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator(); ++it) {
        Attributes attributes;
        std::string inside = (*it)[1];
        for (auto a = std::sregex_iterator(inside.begin(), inside.end(), attribute); a != std::sregex_iterator(); ++a) {
            std::string value = (*a)[3].matched ? (*a)[3].str() : (*a)[2].str();
            attributes[(*a)[1]] = Unescaped(value);
        }
        inputs.push_back(attributes);
    }
    return inputs;
}

// The hidden fields of a page's form, in page order.
inline Fields HiddenFields(const std::string& page) {
    Fields hidden;
    for (Attributes& input : Inputs(page))
        if (input["type"] == "hidden" && !input["name"].empty()) hidden.emplace_back(input["name"], input["value"]);
    return hidden;
}

// The first hidden field of that name, or "(absent)".
inline std::string Hidden(const std::string& page, const std::string& name) {
    for (const auto& field : HiddenFields(page))
        if (field.first == name) return field.second;
    return "(absent)";
}

// Whether the page has an input of that name and type.
inline bool HasInput(const std::string& page, const std::string& name, const std::string& type) {
    for (Attributes& input : Inputs(page))
        if (input["name"] == name && input["type"] == type) return true;
    return false;
}

inline std::string FormBody(const Fields& fields) {
    std::string body;
    for (const auto& field : fields)
        body += (body.empty() ? "" : "&") + field.first + "=" + PercentEncode(field.second.c_str()).c_str();
    return body;
}

// A page with its fields posted: its hidden fields, then the named ones.
inline std::string Posted(const std::string& page, const Fields& named) {
    Fields fields = HiddenFields(page);
    fields.insert(fields.end(), named.begin(), named.end());
    return FormBody(fields);
}

#endif
