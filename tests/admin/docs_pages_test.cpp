// The built-in manual: every documentation page the module defines is plain
// titled, expands without error and says something, and its links lead to
// pages, categories or options that exist.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "admin/doc_pages.h"
#include "config/config_types.h"
#include "config/name_tables.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/text_helpers.h"
#include "initialised_pair.h"
#include "log/log_setup.h"
#include "options/option_table.h"

namespace {

// Built once and shared by the tests below, so a page added to kJoinedDocPages is checked without
// a change here.
const std::vector<const char*> kPages = AllDocPages();

std::string VisibleText(const std::string& html) {
    // Tags are removed with nothing put in their place, then runs of whitespace shrink to one
    // blank. Entities stay encoded, so "&lt;" counts as four characters in the length check.
    std::string text = std::regex_replace(html, std::regex("<[^>]*>"), "");
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

bool Defined(InitialisedPair& p, const std::string& key) { return VariableDefined_E(p.gs, p.cs, key.c_str()); }

// A page's text as written and as the console shows it; empty when the
// module does not define the page.
struct PageText {
    std::string raw, expanded;
};
PageText Page(InitialisedPair& p, const char* name) {
    // Asked first so that a page the module lacks gives two empty strings, which callers see as no
    // blocks or skip.
    if (!Defined(p, std::string("DOCS_PAGE_CONTENTS_") + name)) return {};
    std::string raw = GetDocPage_E(p.gs, p.cs, name, false).c_str();
    return {raw, ProcessDocPage_E(p.gs, p.cs, raw.c_str())};
}

std::string Unescaped(std::string text) {
    // Tags go before entities are decoded. The other way round, a written "&lt;b&gt;" would turn
    // into a tag and be lost from the example.
    text = std::regex_replace(text, std::regex("<[^>]*>"), "");
    std::smatch m;
    // Each round replaces one numeric entity with a single byte, so "&#91;" becomes "[", and then
    // searches from the start again, because changing the text makes the old match unusable.
    while (std::regex_search(text, m, std::regex("&#([0-9]+);")))
        text.replace(m.position(0), m.length(0), std::string(1, static_cast<char>(std::stoi(m[1]))));
    // The ampersand comes last: "&amp;lt;" must end as the text "&lt;", and decoding the ampersand
    // first would let it go on to become "<".
    for (const auto& [entity, c] : {std::pair<const char*, const char*>{"&lt;", "<"}, {"&gt;", ">"},
                                    {"&quot;", "\""}, {"&nbsp;", " "}, {"&amp;", "&"}}) {
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, strlen(entity), c);
    }
    return text;
}

// The texts of the page's <pre class="KIND"> blocks, entities decoded.
std::vector<std::string> Blocks(const std::string& html, const std::string& kind) {
    std::vector<std::string> blocks;
    // The quotes around the class are optional. [\s\S] is used because a dot does not match a line
    // break, and the lazy repeat stops at the first closing tag, so neighbouring blocks stay
    // apart.
    std::regex block("<pre class=\"?" + kind + "\"?>([\\s\\S]*?)</pre>");
    // The iterator refers to both html and block without copying them, so the regex has to be a
    // named object that outlives the loop.
    for (std::sregex_iterator it(html.begin(), html.end(), block), end; it != end; ++it)
        blocks.push_back(Unescaped((*it)[1]));
    return blocks;
}

// Blank-separated words, a double-quoted stretch counting as one.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // any records that a word has begun even if it has no characters yet, so a pair of quotes with
    // nothing between them still yields an empty word, while repeated blanks yield none.
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            // Quotes are dropped and do not end a word: a"b c"d comes out as the one word ab cd.
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    // The last word has no blank after it to end it. An unclosed quote also ends here, having
    // taken in the rest of the line.
    if (any) words.push_back(word);
    return words;
}

}  // namespace

TEST(DocsPages, EveryPageHasAPlainTitleAndExpandsToRealText) {
    InitialisedPair p;
    std::set<std::string> titles;
    for (const char* name : kPages) {
        SCOPED_TRACE(name);
        // A missing page ends the whole test here, since the checks that follow need its text.
        ASSERT_TRUE(Defined(p, std::string("DOCS_PAGE_CONTENTS_") + name));
        ASSERT_TRUE(Defined(p, std::string("DOCS_PAGE_TITLE_") + name));
        std::string title = GetDocPage_E(p.gs, p.cs, name, true).c_str();
        EXPECT_FALSE(title.empty());
        // A title must hold no character that could start a tag, an entity, a variable or a
        // bracket link.
        EXPECT_EQ(title.find_first_of("<>{}[]&%"), std::string::npos) << title;
        EXPECT_TRUE(titles.insert(title).second) << "title used twice: " << title;

        std::string contents = GetDocPage_E(p.gs, p.cs, name, false).c_str();
        std::string expanded = ProcessDocPage_E(p.gs, p.cs, contents.c_str());
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        EXPECT_FALSE(expanded.empty()) << "an unclosed { or [ empties the page";
        // The upper limit is on the expanded page with its tags. The lower one below counts
        // visible text only, so markup alone cannot make up the length.
        EXPECT_LT(expanded.size(), 40000u);
        EXPECT_GE(VisibleText(expanded).size(), 500u) << VisibleText(expanded);
    }
}

// Square-bracket links name a page of the manual, all categories, a category
// or an option.
TEST(DocsPages, LinksLeadToPagesCategoriesOrOptions) {
    InitialisedPair p;
    std::set<std::string> targets(kPages.begin(), kPages.end());
    for (const char* name : kPages) {
        // Skipped here, since the first test already fails for a page that is not defined.
        if (!Defined(p, std::string("DOCS_PAGE_CONTENTS_") + name)) continue;
        std::string contents = GetDocPage_E(p.gs, p.cs, name, false).c_str();
        std::smatch link;
        // The search runs on the contents before expansion, where links are still in brackets.
        // Excluding brackets and braces from the target leaves variables and nested brackets out.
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
                // An option may be linked by its full name or by its shortcut.
                EXPECT_TRUE(FindCommand_E(p.gs, p.cs, target.c_str()) ||
                            FindCommandFromShortcut_E(p.gs, p.cs, target.c_str()));
            }
            // Cleared so that an error left by one lookup does not carry over to the next link.
            p.gs.errorFlag = false;
        }
    }
}

// Command examples run as shown: after the program's name come options the
// program knows, each with all of its values.
TEST(DocsPages, CommandExamplesNameKnownOptionsWithAllTheirValues) {
    InitialisedPair p;
    for (const char* name : kPages) {
        for (const std::string& block : Blocks(Page(p, name).expanded, "cmd")) {
            std::istringstream lines(block);
            for (std::string line; std::getline(lines, line);) {
                std::vector<std::string> words = Words(line);
                // Finds the program by its bare name or at the end of a path. Lines without it,
                // such as other shell commands or output, are skipped.
                size_t at = 0;
                while (at < words.size() && !(words[at] == "quorvel" || EndsWith(words[at], "/quorvel"))) at++;
                if (at == words.size()) continue;
                SCOPED_TRACE(std::string(name) + ": " + line);
                // Words joined by "+" are separate words, as in a web request.
                std::vector<std::string> split;
                // Starts after the program's name. A word like cn+site1 becomes the two words cn
                // and site1.
                for (size_t i = at + 1; i < words.size(); i++) {
                    std::istringstream parts(words[i]);
                    for (std::string part; std::getline(parts, part, '+');) split.push_back(part);
                }
                words = split;
                for (at = 0; at < words.size();) {
                    const std::string& word = words[at++];
                    // Accepted by itself, without a lookup in the option list and without values.
                    if (word == "-scheduler") continue;
                    ConfigCommand* option = nullptr;
                    // The list may hold null entries, hence the test of c before its use. The
                    // first match is taken.
                    for (ConfigCommand* c : *p.cs.config_commands)
                        if (c && c->NameMatches(word.c_str())) {
                            option = c;
                            break;
                        }
                    // Has to end the test on failure, as the next line uses the pointer.
                    ASSERT_TRUE(option) << "unknown option " << word;
                    size_t values = option->values.size();
                    // at is already past the option's name. For "cn site1" it is 1, and one value
                    // brings it to 2, the number of words, which just fits.
                    ASSERT_LE(at + values, words.size()) << word << " takes " << values << " values";
                    at += values;
                }
            }
        }
    }
}

// Configuration examples read onto a real configuration without error, and
// their filters compile.
TEST(DocsPages, ConfigurationExamplesReadAndTheirFiltersCompile) {
    for (const char* name : kPages) {
        InitialisedPair probe;
        std::vector<std::string> blocks = Blocks(Page(probe, name).expanded, "config");
        for (const std::string& block : blocks) {
            SCOPED_TRACE(std::string(name) + ":\n" + block);
            // Each block gets its own pair, so settings from one example cannot help or spoil the
            // next. The probe above serves only to fetch the page.
            InitialisedPair p;
            // The default configuration is read first and the example on top of it, so an example
            // need show only the settings it changes.
            ReadConfigString_E(p.gs, p.cs, CombinedDefaultConfig().c_str(), "combined", false, false, false, false);
            ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
            ReadConfigString_E(p.gs, p.cs, block.c_str(), "example", false, false, false, false);
            ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
            // The three steps share the check at the end: an error flag raised by any of them and
            // left standing fails the example.
            CopyConfigToGlobals_E(p.gs, p.cs);
            PostConfigSetupLog_E(p.gs, p.cs);
            PostConfigSetupFilters_E(p.gs, p.cs);
            EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
        }
    }
}

// Pages that list what the program has name every piece of it.
TEST(DocsPages, ReferencePagesNameEverythingTheyList) {
    // The first two pages have fixed word lists. The empty ones are filled below from the
    // program's own tables, so a new entry there must also be documented.
    std::vector<std::pair<const char*, std::vector<std::string>>> lists = {
        {"installation", {"make run", "make test"}},
        {"commandline",
         {"createdatabase", "cd", "updatedatabase", "ud", "ed", "expiredatabase", "vs", "viewstatistics",
          "browsedatabase", "browselog", "ghf", "generatehtmlfiles", "create_database", "update_database",
          "expire_database", "view_statistics", "generate_html_files"}},
        {"logfiles", {}},
        {"filters", {}},
        {"permissions", {}},
        {"security", {}},
    };
    for (auto& [page, words] : lists) {
        // Copied into a string so that the comparisons below look at the text and not at pointer
        // addresses.
        std::string which = page;
        if (which == "logfiles")
            for (int i = 1; i <= 24; i++) words.push_back(lfft_name[i]);
        if (which == "filters") {
            // These tables can have null slots, which are passed over.
            for (const char* name : filter_type_name) if (name) words.push_back(name);
            for (const char* name : filter_op_name) if (name) words.push_back(name);
            for (const char* name : filter_expression_type_name) if (name) words.push_back(name);
            for (const char* name : filter_statement_name) if (name) words.push_back(name);
        }
        for (long i = 0; i < kOptionCount; i++) {
            const OptionSpec& option = kOptionTable[i];
            // The permissions page must give both the option and its default text, so options
            // without a default are left out.
            if (which == "permissions" && option.values.shape == kShapePerm && option.defaultText) {
                words.push_back(option.name);
                words.push_back(option.defaultText);
            }
            if (which == "security" && (option.flags & kProtected)) words.push_back(option.name);
        }
    }
    InitialisedPair p;
    for (const auto& [page, words] : lists) {
        PageText text = Page(p, page);
        if (text.raw.empty()) continue;
        // Both forms are searched because a word such as "<" may be written as an entity in the
        // source and is readable only once decoded.
        std::string shown = text.raw + "\n" + Unescaped(text.expanded);
        for (const std::string& word : words) EXPECT_TRUE(Contains(shown, word)) << page << " lacks " << word;
    }
}
