// The forms of a page as a browser reads them: where each one posts, the
// values it sends as they stand, and its buttons; and the body a click on one
// of them sends.
#ifndef QUORVEL_TESTS_E2E_PAGE_FORMS_H
#define QUORVEL_TESTS_E2E_PAGE_FORMS_H

#include <cctype>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

struct FormButton {
    std::string name, value;
    bool image = false;  // an image button sends name.x and name.y
    std::string formAction;  // a button's own target, when it has one
};

struct PageForm {
    std::string action, method;
    // What the form sends without a click: hidden and text fields, checked
    // boxes, the chosen option of each select, in page order.
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<FormButton> buttons;
};

// The text with the character references a page writes turned back into bytes.
inline std::string HtmlDecoded(const std::string& text) {
    static const std::pair<const char*, const char*> kNamed[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&#34;", "\""}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& entity : kNamed) {
            if (text.compare(i, strlen(entity.first), entity.first) == 0) {
                out += entity.second;
                i += strlen(entity.first);
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

// An option's text as a browser sends it for an option without a value: its
// white space trimmed and each run of it made one blank.
inline std::string OptionText(const std::string& text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (isspace(static_cast<unsigned char>(c))) {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// The attributes of a tag's text (after its name): names in lower case, values
// quoted or bare; an attribute without a value maps to "".
inline std::map<std::string, std::string> TagAttributes(const std::string& tag) {
    std::map<std::string, std::string> attributes;
    static const std::regex attribute(R"re(([A-Za-z_][-A-Za-z0-9_.]*)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?)re");
    for (auto it = std::sregex_iterator(tag.begin(), tag.end(), attribute); it != std::sregex_iterator(); ++it) {
        std::string name = (*it)[1];
        for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        std::string value = (*it)[2].matched ? (*it)[2].str() : (*it)[3].matched ? (*it)[3].str() : (*it)[4].str();
        attributes.emplace(name, HtmlDecoded(value));
    }
    return attributes;
}

inline std::vector<PageForm> PageForms(const std::string& page) {
    std::vector<PageForm> forms;
    static const std::regex form(R"(<form\b([^>]*)>([\s\S]*?)</form>)", std::regex::icase);
    static const std::regex control(R"(<(input|select|textarea|button)\b([^>]*)>)", std::regex::icase);
    static const std::regex option(R"(<option\b([^>]*)>([^<\n]*))", std::regex::icase);
    for (auto f = std::sregex_iterator(page.begin(), page.end(), form); f != std::sregex_iterator(); ++f) {
        std::map<std::string, std::string> formAttributes = TagAttributes((*f)[1]);
        PageForm result;
        result.action = formAttributes["action"];
        result.method = formAttributes.count("method") ? formAttributes["method"] : "GET";
        for (char& c : result.method) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        const std::string body = (*f)[2];
        for (auto c = std::sregex_iterator(body.begin(), body.end(), control); c != std::sregex_iterator(); ++c) {
            std::string kind = (*c)[1];
            for (char& ch : kind) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
            std::map<std::string, std::string> a = TagAttributes((*c)[2]);
            if (!a.count("name")) continue;
            std::string type = kind == "input" ? (a.count("type") ? a["type"] : "text") : kind;
            for (char& ch : type) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
            const std::string& name = a["name"];
            size_t after = static_cast<size_t>(c->position() + c->length());
            if (type == "submit" || type == "image" || kind == "button") {
                result.buttons.push_back({name, a["value"], type == "image", a["formaction"]});
            } else if (type == "checkbox" || type == "radio") {
                if (a.count("checked")) result.fields.emplace_back(name, a.count("value") ? a["value"] : "on");
            } else if (kind == "select") {
                std::string options = body.substr(after, body.find("</select>", after) - after);
                std::string first, chosen;
                bool any = false, selected = false;
                for (auto o = std::sregex_iterator(options.begin(), options.end(), option);
                     o != std::sregex_iterator(); ++o) {
                    std::map<std::string, std::string> oa = TagAttributes((*o)[1]);
                    std::string value = oa.count("value") ? oa["value"] : OptionText(HtmlDecoded((*o)[2]));
                    if (!any) first = value;
                    any = true;
                    if (oa.count("selected") && !selected) {
                        chosen = value;
                        selected = true;
                    }
                }
                if (any) result.fields.emplace_back(name, selected ? chosen : first);
            } else if (kind == "textarea") {
                std::string text = body.substr(after, body.find("</textarea>", after) - after);
                result.fields.emplace_back(name, HtmlDecoded(text));
            } else {
                result.fields.emplace_back(name, a["value"]);
            }
        }
        forms.push_back(result);
    }
    return forms;
}

inline std::string FormEncoded(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The fields as a form sends them, with the values given replacing those of
// the same name (a name the form lacks is added).
inline std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields,
                            const std::map<std::string, std::string>& changes = {}) {
    std::string body;
    std::map<std::string, std::string> pending = changes;
    for (const auto& [name, value] : fields) {
        auto changed = pending.find(name);
        std::string sent = changed == pending.end() ? value : changed->second;
        if (changed != pending.end()) pending.erase(changed);
        body += (body.empty() ? "" : "&") + FormEncoded(name) + "=" + FormEncoded(sent);
    }
    for (const auto& [name, value] : pending)
        body += (body.empty() ? "" : "&") + FormEncoded(name) + "=" + FormEncoded(value);
    return body;
}

// The body a click on the button sends.
inline std::string ClickBody(const PageForm& form, const FormButton& button,
                             const std::map<std::string, std::string>& changes = {}) {
    std::vector<std::pair<std::string, std::string>> fields = form.fields;
    if (button.image) {
        fields.emplace_back(button.name + ".x", "3");
        fields.emplace_back(button.name + ".y", "3");
    } else {
        fields.emplace_back(button.name, button.value);
    }
    return FormBody(fields, changes);
}

// The first form holding a button of that name, and the button; null when none.
inline const PageForm* FormWithButton(const std::vector<PageForm>& forms, const std::string& name,
                                      const FormButton** button = nullptr) {
    for (const PageForm& form : forms)
        for (const FormButton& b : form.buttons)
            if (b.name == name) {
                if (button) *button = &b;
                return &form;
            }
    return nullptr;
}

using Fields = std::vector<std::pair<std::string, std::string>>;
using Attributes = std::map<std::string, std::string>;

// The attributes of every <input> of a page, in page order, forms or not.
inline std::vector<Attributes> Inputs(const std::string& page) {
    std::vector<Attributes> inputs;
    static const std::regex tag(R"(<input\b([^>]*)>)", std::regex::icase);
    for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator(); ++it)
        inputs.push_back(TagAttributes((*it)[1]));
    return inputs;
}

// The hidden fields of a page's forms, in page order.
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

// A page with its fields posted: its hidden fields, then the named ones.
inline std::string Posted(const std::string& page, const Fields& named) {
    Fields fields = HiddenFields(page);
    fields.insert(fields.end(), named.begin(), named.end());
    return FormBody(fields);
}

#endif
