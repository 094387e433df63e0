/*
 * Names the folder of each report page from its field limits and view number, and builds relative
 * links between pages. Each database field adds one folder level and the view adds the last, so
 * all pages lie equally deep and a link can climb to the report's root and descend again.
 */
#include "reports/report_paths.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/database_info.h"
#include "foundation/globals_struct.h"
#include "foundation/text_helpers.h"
#include "reports/field_limit.h"
#include "reports/page_descriptor.h"

namespace {

const size_t kLongestFolderName = 200;

long NumDatabaseFields(const GlobalsStruct& gs) { return gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0; }

// 64-bit FNV-1a: the same name on every build, so a regenerated report
// replaces its own files.
uint64_t NameHash(const std::string& text) {
    uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string FolderName(const FieldLimit* limit) {
    if (!limit || limit->items.empty()) return "0";
    std::string name;
    for (size_t i = 0; i < limit->items.size(); i++) {
        if (i) name += '_';
        name += std::to_string(limit->items[i]);
    }
    // Items 3 and 17 give "3_17". A name over the limit becomes "h" and 16 hex digits, which fits
    // the buffer and cannot equal a name made of numbers.
    if (name.size() <= kLongestFolderName) return name;
    char shortName[20];
    snprintf(shortName, sizeof shortName, "h%016llx", static_cast<unsigned long long>(NameHash(name)));
    return shortName;
}

}  // namespace

sstring ReportPageFolder(GlobalsStruct& gs, const PageDescriptor& page, long view) {
    std::string folder;
    long fields = NumDatabaseFields(gs);
    // Two fields limited to item 1 and to items 3 and 17, in view 2, give "1/3_17/2/".
    for (long i = 0; i < fields; i++) folder += FolderName(page.GetFieldLimit(i)) + "/";
    folder += std::to_string(view) + "/";
    return ToSstring(folder);
}

sstring ReportRootFromPage(GlobalsStruct& gs) {
    std::string up;
    // The <= adds the step for the view's folder: two fields give "../../../".
    for (long i = 0; i <= NumDatabaseFields(gs); i++) up += "../";
    return ToSstring(up);
}

sstring ReportPageLink(GlobalsStruct& gs, const PageDescriptor& page, long view) {
    return ReportRootFromPage(gs) + ReportPageFolder(gs, page, view) + "index.html";
}
