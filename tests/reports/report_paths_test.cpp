// Where the pages of a static report lie, and the links between them.
#include "reports/report_paths.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/item_fields_fixture.h"
#include "foundation/text_helpers.h"
#include "reports/field_limit.h"
#include "reports/page_descriptor.h"

namespace {

// Two fields: page and host.
std::vector<FieldSpec> TwoFields() {
    return {{"page", "page", "/?", true, true, 0, 0, false}, {"host", "host", ".", false, false, 0, 0, false}};
}

PageDescriptor Page(FieldsPair& f, const std::vector<unsigned long>& page, const std::vector<unsigned long>& host) {
    PageDescriptor result(f.gs, f.cs);
    const std::vector<unsigned long>* limits[] = {&page, &host};
    for (long field = 0; field < 2; field++) {
        FieldLimit* limit = new FieldLimit(f.gs, f.cs, static_cast<unsigned long>(field), 1UL);
        limit->items = *limits[field];
        result.SetFieldLimit(field, limit);
    }
    return result;
}

}  // namespace

TEST(ReportPaths, FolderPerFieldThenTheView) {
    FieldsPair f(TwoFields());
    // 41 six-byte numbers joined by "_" make 286 bytes: too long for one name.
    std::vector<unsigned long> many;
    for (unsigned long i = 0; i < 41; i++) many.push_back(100000 + i);
    std::vector<unsigned long> fits(many.begin(), many.begin() + 28);  // 28 * 7 - 1 = 195 bytes
    std::string fitsName;
    for (unsigned long item : fits) fitsName += (fitsName.empty() ? "" : "_") + std::to_string(item);
    struct Case {
        std::vector<unsigned long> page, host;
        long view;
        std::string folder;
    } cases[] = {
        {{1}, {1}, 0, "1/1/0/"},
        {{1}, {1}, 14, "1/1/14/"},
        {{5}, {12}, 2, "5/12/2/"},
        // Several items in limit order: a page of its own, not the enclosing item's.
        {{7, 3, 9}, {1}, 1, "7_3_9/1/1/"},
        {{1}, {}, 0, "1/0/0/"},
        {fits, {1}, 0, fitsName + "/1/0/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        PageDescriptor page = Page(f, c.page, c.host);
        EXPECT_EQ(std::string(ReportPageFolder(f.gs, page, c.view).c_str()), c.folder);
        EXPECT_EQ(std::string(ReportPageLink(f.gs, page, c.view).c_str()), "../../../" + c.folder + "index.html");
    }
    EXPECT_EQ(std::string(ReportRootFromPage(f.gs).c_str()), "../../../");

    // A name over 200 bytes is a hash: the same for the same items, another for others.
    std::string hashed = ReportPageFolder(f.gs, Page(f, many, {1}), 0).c_str();
    EXPECT_TRUE(MatchesRegex(hashed, "^h[0-9a-f]{16}/1/0/$")) << hashed;
    EXPECT_EQ(std::string(ReportPageFolder(f.gs, Page(f, many, {1}), 0).c_str()), hashed);
    std::vector<unsigned long> other = many;
    other.back()++;
    EXPECT_NE(std::string(ReportPageFolder(f.gs, Page(f, other, {1}), 0).c_str()), hashed);
}
