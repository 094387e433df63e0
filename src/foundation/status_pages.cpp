/*
 * A page is copied into a buffer registered with the master record under the current record's
 * status page id, its proof fields emptied on the way. WithoutProof walks the text tag by tag:
 * NamesProof picks the tags to change, Blanked rewrites them with the help of ValueEnd, and the
 * text between is carried over unchanged.
 */
#include "foundation/status_pages.h"

#include <strings.h>

#include <cstring>

#include "foundation/globals_struct.h"
#include "foundation/page_buffer.h"

namespace {

const char kProofName[] = "password_checksum";

// The end of an attribute value starting at at: a quoted value with its
// closing quote, or an unquoted one up to a blank or the tag's end.
size_t ValueEnd(const std::string& tag, size_t at) {
    if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) {
        size_t close = tag.find(tag[at], at + 1);
        return close == std::string::npos ? tag.size() : close + 1;
    }
    size_t end = tag.find_first_of(" \t\r\n>", at);
    return end == std::string::npos ? tag.size() : end;
}

bool NamesProof(const std::string& tag) {
    for (size_t at = 0; (at = tag.find(kProofName, at)) != std::string::npos; at += sizeof kProofName - 1) {
        size_t after = at + sizeof kProofName - 1;
        // The name has to end here: password_checksum2 is passed over.
        if (after < tag.size() && !strchr("\"' \t\r\n>", tag[after])) continue;
        size_t before = at;
        // Stepping back over an opening quote leaves name= in the five bytes before, whether the
        // name is quoted or not.
        if (before > 0 && (tag[before - 1] == '"' || tag[before - 1] == '\'')) before--;
        if (before >= 5 && strncasecmp(tag.c_str() + before - 5, "name=", 5) == 0) return true;
    }
    return false;
}

// The tag with its value attribute emptied.
std::string Blanked(std::string tag) {
    for (size_t at = 0; at + 6 <= tag.size(); at++) {
        // A blank must come before value=, so data-value= keeps its text.
        bool boundary = at == 0 || strchr(" \t\r\n", tag[at - 1]);
        if (!boundary || strncasecmp(tag.c_str() + at, "value=", 6) != 0) continue;
        size_t start = at + 6;
        tag.replace(start, ValueEnd(tag, start) - start, "\"\"");
        // This is the closing quote just written; the loop's increment moves past it.
        at = start + 1;
    }
    return tag;
}

}  // namespace

std::string WithoutProof(const char* page) {
    std::string text = page ? page : "";
    std::string out;
    size_t done = 0;
    for (size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open + 1)) {
        size_t close = text.find('>', open);
        if (close == std::string::npos) break;
        std::string tag = text.substr(open, close - open + 1);
        // done stays where it is, so the next append carries this tag over with the text around
        // it.
        if (!NamesProof(tag)) continue;
        out.append(text, done, open - done);
        out += Blanked(tag);
        done = close + 1;
        open = close;
    }
    out.append(text, done, std::string::npos);
    return out;
}

void KeepStatusPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* page) {
    GlobalsStruct* master = GlobalsStruct::Master();
    if (!master) return;
    std::string kept = WithoutProof(page);
    PageBuffer* copy = new PageBuffer(gs, cs, kept.size() + 1);
    copy->AddString_E(kept.c_str());
    // The copy is not registered yet, so it has to be freed here.
    if (gs.errorFlag) {
        delete copy;
        return;
    }
    master->RegisterStatusPageBuffer(gs.statusPageId, copy);
}
