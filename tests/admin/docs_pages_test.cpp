// The built-in manual: every documentation page the module defines is plain
// titled, expands without error and says something, and its links lead to
// pages, categories or options that exist.
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "config/config_types.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "initialised_pair.h"

namespace {

// The pages of the manual in reading order, then the two pages that the
// all-documentation page leaves out.
const char* const kPages[] = {
    "toc",       "installation", "troubleshooting", "sdinfo",   "webservers", "adminmenu",   "interviews",
    "using",     "statspages",   "tips",            "poweruse", "options",    "commandline", "configfiles",
    "handconfig", "logfiles",    "database",        "filters",  "pathnames",  "hierarchies", "xref",
    "regexp",    "security",     "permissions",     "password", "resources",  "remotelogs",  "hints",
    "scheduling", "credits",     "copyright",       "startup",  "configpage",
};

std::string VisibleText(const std::string& html) {
    std::string text = std::regex_replace(html, std::regex("<[^>]*>"), "");
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

bool Defined(InitialisedPair& p, const std::string& key) { return VariableDefined_E(p.gs, p.cs, key.c_str()); }

}  // namespace

TEST(DocsPages, EachDefinedPageHasAPlainTitleAndExpandsToRealText) {
    InitialisedPair p;
    std::set<std::string> titles;
    for (const char* name : kPages) {
        if (!Defined(p, std::string("DOCS_PAGE_CONTENTS_") + name)) continue;
        SCOPED_TRACE(name);
        ASSERT_TRUE(Defined(p, std::string("DOCS_PAGE_TITLE_") + name));
        std::string title = GetDocPage_E(p.gs, p.cs, name, true).c_str();
        EXPECT_FALSE(title.empty());
        EXPECT_EQ(title.find_first_of("<>{}[]&%"), std::string::npos) << title;
        EXPECT_TRUE(titles.insert(title).second) << "title used twice: " << title;

        std::string contents = GetDocPage_E(p.gs, p.cs, name, false).c_str();
        std::string expanded = ProcessDocPage_E(p.gs, p.cs, contents.c_str());
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        EXPECT_FALSE(expanded.empty()) << "an unclosed { or [ empties the page";
        EXPECT_LT(expanded.size(), 40000u);
        EXPECT_GE(VisibleText(expanded).size(), 500u) << VisibleText(expanded);
    }
}

// Square-bracket links name a page of the manual, all categories, a category
// or an option.
TEST(DocsPages, LinksLeadToPagesCategoriesOrOptions) {
    InitialisedPair p;
    std::set<std::string> targets(std::begin(kPages), std::end(kPages));
    for (const char* name : kPages) {
        if (!Defined(p, std::string("DOCS_PAGE_CONTENTS_") + name)) continue;
        std::string contents = GetDocPage_E(p.gs, p.cs, name, false).c_str();
        std::smatch link;
        for (std::string rest = contents; std::regex_search(rest, link, std::regex("\\[([^\\]\\[{}]*)\\]"));
             rest = link.suffix()) {
            std::string target = link[1];
            SCOPED_TRACE(std::string(name) + ": [" + target + "]");
            if (target.rfind("docs-", 0) == 0) {
                EXPECT_TRUE(targets.count(target.substr(5)));
            } else if (target.rfind("cat-", 0) == 0) {
                std::string category = target.substr(4);
                EXPECT_TRUE(category == "all" || Defined(p, "CATEGORY_NAME_" + category));
            } else {
                EXPECT_TRUE(FindCommand_E(p.gs, p.cs, target.c_str()) ||
                            FindCommandFromShortcut_E(p.gs, p.cs, target.c_str()));
            }
            p.gs.errorFlag = false;
        }
    }
}
