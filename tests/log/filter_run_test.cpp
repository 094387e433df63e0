// Compiling log filters and running the filter chain on log entries.
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/program.h"
#include "config/field_descriptions.h"
#include "config/option_copies.h"
#include "config/read_config_file.h"
#include "foundation/config_struct.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "initialised_pair.h"
#include "log/derived_fields.h"
#include "log/filter.h"
#include "log/log_setup.h"
#include "log/parse_log_entry.h"
#include "test_support.h"

namespace {

// ApacheExtended fields over an initialised pair (built-in English texts).
struct FilterPair : InitialisedPair {
    // The format is applied before a test adds filters, so cs.log_fields already holds the field
    // names that filter texts and Named look up.
    FilterPair() {
        cs.log_file_format = "ApacheExtended";
        ApplyLogFileFormat_E(gs, cs);
    }
    // The filters in cs.filters are raw pointers owned by this fixture. This body runs before the
    // base destructor, so clearing the list leaves no dangling pointers for the base to find.
    ~FilterPair() {
        for (Filter* f : *cs.filters) delete f;
        cs.filters->clear();
    }
    // Appends a filter of the fifteen texts, as setting up a configuration does.
    void Add(std::vector<const char*> texts) {
        Filter* f = new Filter(gs, cs);
        // Short lists are allowed: positions not given keep the empty text a new Filter starts
        // with, and texts past kFilterTextCount are dropped.
        for (size_t i = 0; i < texts.size() && i < kFilterTextCount; i++) f->texts[i] = texts[i];
        cs.filters->push_back(f);
        // filter_count is stored apart from the vector's size, so it has to follow each push.
        cs.filter_count = static_cast<long>(cs.filters->size());
    }
    // log_filter lines read as option text and set up.
    void Apply(const std::string& text) {
        // Reading only stores the options; PostConfigSetupFilters_E then sets up the filters from
        // them, so the order matters. A failed ASSERT leaves this helper but not the calling test,
        // which is why the test looks at errorFlag again.
        ReadConfigString_E(gs, cs, sstring(text.c_str()), "command line", true, false, false, false);
        ASSERT_FALSE(gs.errorFlag) << p.ErrorText();
        PostConfigSetupFilters_E(gs, cs);
        ASSERT_FALSE(gs.errorFlag) << p.ErrorText();
    }
    // Gives the zero-based position of the first field with this name, or -1 if there is none.
    long Named(const char* name) const {
        for (long i = 0; i < cs.log_field_count; i++)
            if (cs.log_fields[i]->name == name) return i;
        return -1;
    }
    // Whether the chain rejects the line; the entry is kept for a look at its fields.
    bool Rejects(const std::string& line) {
        // The text is kept in the fixture because the entry made from it is still read after this
        // call returns.
        lines.push_back(line);
        entry.reset(new LogEntry(gs, cs, lines.back().c_str()));
        return entry->Filter_E();
    }
    // Reads the entry of the latest Rejects call, so Rejects must have run first. A null value
    // becomes "(null)", since a std::string can't be built from a null pointer.
    std::string Field(const char* name) {
        const char* v = entry->GetFieldByLogFieldNum_E(Named(name));
        return v ? v : "(null)";
    }

    // Members are destroyed in reverse order: entry goes before the lines it was made from, and
    // both go before the base's gs and cs.
    std::vector<std::string> lines;
    std::unique_ptr<LogEntry> entry;
};

// An ApacheExtended line with the given page, date/time, size and referrer.
std::string Line(const char* page, const char* when = "03/Mar/1999:09:34:56", const char* size = "1023",
                 const char* referrer = "-") {
    // Line("/x") gives: host.example.com - - [03/Mar/1999:09:34:56 +0000] "GET /x HTTP/1.0" 200
    // 1023 "-" and then the browser text. Tests rely on the fixed parts too, such as the operation
    // GET and the response 200.
    return std::string("host.example.com - - [") + when + " +0000] \"GET " + page + " HTTP/1.0\" 200 " + size +
           " \"" + referrer + "\" \"Mozilla/4.0 (compatible; MSIE 4.01; Windows 98)\"";
}

}  // namespace

TEST(FilterRunTest, ConditionsAndStatements) {
    FilterPair f;
    // The positions are: 0 the filter type, 1 and 2 the left operand's type and value, 3 the
    // operator, 4 and 5 the right operand, 6 the then statement with its parameters in 7 to 9, 10
    // the else statement with its parameters in 11 to 13, and 14 a display state. The third
    // parameter names the field to change.
    f.Add({"if_a_then_b_else_c", "page", "", "starts_with", "value", "/images/", "reject", "", "", "",
           "goto_next_filter", "", "", "", ""});
    // The braces are part of the new value: the field must end up with them, not with an expansion
    // of what they enclose.
    f.Add({"if_a_then_b_else_c", "referrer", "", "equals", "value", "-", "set_field", "{no referrer given}", "",
           "referrer", "goto_next_filter", "", "", "", ""});
    // B jumps on, C still runs.
    f.Add({"do_b_then_c", "", "", "", "", "", "goto_next_filter", "", "", "", "add_suffix_to_field", "!", "",
           "operation", ""});
    // Filter 1 decides here, and a reject ends the chain.
    EXPECT_TRUE(f.Rejects(Line("/images/a.gif")));
    EXPECT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    // Filter 1 passes the entry on, filter 2 finds the default referrer "-" and replaces it, and
    // filter 3 turns GET into GET!. Running past the last filter accepts the entry.
    EXPECT_FALSE(f.Rejects(Line("/index.html")));
    EXPECT_EQ(f.Field("referrer"), "{no referrer given}");
    EXPECT_EQ(f.Field("operation"), "GET!");
    // With a real referrer the condition of filter 2 is false, so its else branch moves on and the
    // field stays as it was read.
    EXPECT_FALSE(f.Rejects(Line("/index.html", "03/Mar/1999:09:34:56", "1", "http://a.example/")));
    EXPECT_EQ(f.Field("referrer"), "http://a.example/");
}

TEST(FilterRunTest, ComparisonsByKind) {
    // The values are picked so that the wrong kind of comparison would give the opposite answer.
    // As text "10/Jan" sorts after "02/Feb", though it is the earlier time. "900" is above "1000"
    // as text because 9 sorts after 1, while response 200 is below 1000 only as a number. Any text
    // ends with the empty text.
    const struct {
        const char* left;
        const char* op;
        const char* right;
        std::string line;
        bool accepted;
    } cases[] = {
        {"page", "contains", "cat", Line("/scatter"), true},
        {"page", "contains", "scatter", Line("/cat"), false},
        {"page", "ends_with", "", Line("/cat"), true},
        // Fields of type date/time compare as times, not as texts.
        {"date/time", "less_than", "02/Feb/2000 00:00:00", Line("/", "10/Jan/2000:00:00:00"), true},
        {"date/time", "greater_than", "02/Feb/2000 00:00:00", Line("/", "10/Jan/2000:00:00:00"), false},
        // A field of type size compares as text; one of type integer as a number.
        {"size", "greater_than", "1000", Line("/", "10/Jan/2000:00:00:00", "900"), true},
        {"response", "greater_than", "1000", Line("/"), false},
        {"response", "less_than_or_equal", "200", Line("/"), true},
        {"page", "matches", "^/a+\\.html$", Line("/aaa.html"), true},
        {"page", "matches", "^/a+\\.html$", Line("/aab.html"), false},
        {"page", "not_equals", "/x", Line("/x"), false},
    };
    // A new fixture per case keeps filters and error state from carrying over.
    for (const auto& c : cases) {
        FilterPair f;
        // True leads to accept and false to reject, so the chain's verdict is the result of the
        // comparison itself.
        f.Add({"if_a_then_b_else_c", c.left, "", c.op, "value", c.right, "accept", "", "", "", "reject", "", "", "",
               ""});
        EXPECT_EQ(!f.Rejects(c.line), c.accepted) << c.left << " " << c.op << " " << c.right;
        EXPECT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    }
}

TEST(FilterRunTest, OlderThanCountsDaysFromNow) {
    time_t now = LocalWallClockNow();
    // One day on either side of the limit of 30 is enough margin that the moments between building
    // the line and running the filter can't change the result.
    for (long days : {31L, 29L}) {
        FilterPair f;
        f.Add({"if_a_then_b_else_c", "date/time", "", "older_than", "value", "30", "reject", "", "", "",
               "accept", "", "", "", ""});
        EXPECT_EQ(f.Rejects(Line("/", LogTimeText(now - days * 86400).c_str())), days > 30) << days;
    }
}

TEST(FilterRunTest, FilterNumberOperandsRunTheOtherFilter) {
    FilterPair f;
    // Filter 1 marks the page and accepts; filter 2 asks for its verdict.
    f.Add({"do_b_then_c", "", "", "", "", "", "add_prefix_to_field", "seen:", "", "page", "accept", "", "", "",
           ""});
    // Both operands run filter 1: it accepts, so the first is true and the second false, and "and"
    // makes the whole condition false.
    f.Add({"if_a_then_b_else_c", "filter_number_accepts", "1", "and", "filter_number_rejects", "1", "accept", "",
           "", "", "reject", "", "", "", ""});
    f.Add({"if_a_then_b_else_c", "filter_number_result", "1", "equals", "value", "accept", "goto_filter_number",
           "2", "", "", "reject", "", "", "", ""});
    // The texts count filters from 1, but DoFilter_E takes and returns positions counted from 0.
    // This jump to filter 3 is therefore returned as 2.
    f.Add({"do_b", "", "", "", "", "", "goto", "3", "", "", "goto_next_filter", "", "", "", ""});
    // Filter 4 jumps to 3, whose operand runs 1 (accept) and jumps to 2:
    // accepted by 1 and not rejected, so 2 rejects.
    std::string line = Line("/x");
    // The entry is built directly because this test calls single filters through DoFilter_E;
    // Rejects would run the whole chain.
    LogEntry entry(f.gs, f.cs, line.c_str());
    // A jump is only returned, and the target isn't run. Filter 4 has no condition, so filter 1
    // hasn't run yet after this call.
    EXPECT_EQ((*f.cs.filters)[3]->DoFilter_E(entry, 3), 2);
    EXPECT_EQ((*f.cs.filters)[2]->DoFilter_E(entry, 2), 1);
    EXPECT_EQ((*f.cs.filters)[1]->DoFilter_E(entry, 1), kFilterResultReject);
    // The prefix counts the runs of filter 1: none for filter 4, one for filter 3's operand and
    // two for filter 2's operands, which makes three.
    EXPECT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    // Every nested run had its effects.
    EXPECT_EQ(std::string(entry.GetFieldByLogFieldNum_E(f.Named("page"))), "seen:seen:seen:/x");
}

TEST(FilterRunTest, CirclesEndWithAnErrorNamingTheFilter) {
    {
        FilterPair f;
        f.Add({"do_b", "", "", "", "", "", "goto_next_filter", "", "", "", "goto_next_filter", "", "", "", ""});
        // Filter 1 passes the entry on to filter 2, which jumps to itself, so the chain could
        // never finish.
        f.Add({"do_b", "", "", "", "", "", "goto_filter_number", "2", "", "", "goto_next_filter", "", "", "", ""});
        f.Rejects(Line("/"));
        EXPECT_TRUE(f.gs.errorFlag);
        EXPECT_NE(f.Reported().find("at filter 2"), std::string::npos);
    }
    {
        FilterPair f;
        // The circle here is in the operands, not in the jumps: filter 1 asks for the verdict of
        // 2, which asks for the verdict of 1. The error names filter 2, not the filter the chain
        // began with.
        f.Add({"if_a_then_b_else_c", "filter_number_accepts", "2", "or", "value", "", "accept", "", "", "",
               "reject", "", "", "", ""});
        f.Add({"if_a_then_b_else_c", "filter_number_accepts", "1", "or", "value", "", "accept", "", "", "",
               "reject", "", "", "", ""});
        f.Rejects(Line("/"));
        EXPECT_TRUE(f.gs.errorFlag);
        std::string message = f.Reported();
        EXPECT_NE(message.find("Filter 2 depends on its own result"), std::string::npos) << message;
    }
}

TEST(FilterRunTest, FilterNumbersMustNameAFilter) {
    // 3 is one past the end, 0 is refused because numbering starts at 1, and "x" is no number. The
    // "x" stands in the else part of a do_b filter, which isn't run, so a bad number is an error
    // even in a statement that has no effect.
    const struct {
        std::vector<const char*> texts;
        const char* number;
    } cases[] = {
        {{"do_b", "", "", "", "", "", "goto_filter_number", "3", "", "", "reject", "", "", "", ""}, "3"},
        {{"do_b", "", "", "", "", "", "goto_filter_number", "0", "", "", "reject", "", "", "", ""}, "0"},
        {{"do_b", "", "", "", "", "", "accept", "", "", "", "goto", "x", "", "", ""}, "x"},
        {{"if_a_then_b_else_c", "page", "", "equals", "filter_number_result", "7", "accept", "", "", "", "reject",
          "", "", "", ""},
         "7"},
    };
    for (const auto& c : cases) {
        FilterPair f;
        // This filter only passes entries on. It makes the filter under test number 2 and the
        // valid range 1 to 2, as the expected message says.
        f.Add({"do_b", "", "", "", "", "", "goto_next_filter", "", "", "", "goto_next_filter", "", "", "", ""});
        f.Add(c.texts);
        f.Rejects(Line("/"));
        ASSERT_TRUE(f.gs.errorFlag) << c.number;
        EXPECT_EQ(f.Reported(),
                  std::string("Filter 2 names filter number ") + c.number + ", but the filters are numbered 1 to 2.\n");
    }
}

TEST(FilterRunTest, Replacements) {
    // The last "aa" in "/aaa" starts at the second a, hence "/a-". Searching again from the start
    // turns "/aaab" into "/aab", "/ab" and then "/b". In "/banana" a single pass doubles each a
    // once; searching the result again would never end, as "aa" still holds an a.
    const struct {
        const char* statement;
        const char* find;
        const char* with;
        const char* page;
        const char* after;
    } cases[] = {
        {"replace_first", "a", "A", "/banana", "/bAnana"},
        {"replace_last", "a", "A", "/banana", "/bananA"},
        {"replace_last", "aa", "-", "/aaa", "/a-"},
        {"replace_all", "an", "", "/banana", "/ba"},
        // Each time the leftmost match, searched again from the start.
        {"replace_all", "ab", "b", "/aaab", "/b"},
        // The replacement holds the text: one pass, left to right.
        {"replace_all", "a", "aa", "/banana", "/baanaanaa"},
        {"replace_all", "a", "ba", "/aa", "/baba"},
        // An empty text to find changes nothing.
        {"replace_all", "", "x", "/abc", "/abc"},
        {"replace_first", "", "x", "/abc", "/abc"},
        {"replace_first", "q", "x", "/abc", "/abc"},
        {"set_field", "/new", "", "/abc", "/new"},
        {"add_prefix_to_field", "/p", "", "/abc", "/p/abc"},
        {"convert_to_uppercase", "", "", "/aBc", "/ABC"},
        {"convert_to_lowercase", "", "", "/aBc", "/abc"},
        // Escapes in the parameters are decoded.
        {"replace_all", "%41", "_", "/xAx", "/x_x"},
    };
    for (const auto& c : cases) {
        FilterPair f;
        // The else position holds reject, yet the entry must be accepted: a do_b filter ignores
        // its else statement.
        f.Add({"do_b", "", "", "", "", "", c.statement, c.find, c.with, "page", "reject", "", "", "", ""});
        EXPECT_FALSE(f.Rejects(Line(c.page)));
        EXPECT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
        EXPECT_EQ(f.Field("page"), c.after) << c.statement << " " << c.find << " " << c.with;
        // The configured texts stay as they were.
        EXPECT_EQ(std::string((*f.cs.filters)[0]->texts[kFilterThenParam1].c_str()), c.find);
    }
}

TEST(FilterRunTest, ReplacementThatKeepsGrowingStops) {
    FilterPair f;
    // Every replacement moves an "a" right past a doubled "b": the value would
    // grow without end.
    f.Add({"do_b", "", "", "", "", "", "replace_all", "ab", "bba", "page", "reject", "", "", "", ""});
    f.Rejects(Line("/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"));
    ASSERT_TRUE(f.gs.errorFlag);
    EXPECT_NE(f.Reported().find("Filter 1: replace_all stopped"), std::string::npos);
}

// A value may be as long as a line the block holds, beyond a temporary pool.
TEST(FilterRunTest, ReplacementInAValueLongerThanAPool) {
    FilterPair f;
    // The page alone has 400,003 characters, so the block size is raised to leave room for the
    // whole line.
    f.cs.log_block_size = 1000000;
    f.Add({"do_b", "", "", "", "", "", "replace_all", ":", "/", "page", "reject", "", "", "", ""});
    std::string page = "/a:" + std::string(400000, 'b');
    EXPECT_FALSE(f.Rejects(Line(page.c_str())));
    EXPECT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    EXPECT_EQ(f.Field("page"), "/a/" + std::string(400000, 'b'));
}

TEST(FilterRunTest, OldFormsFromOptionText) {
    FilterPair f;
    // In these short forms the field comes first and the unused positions are left out. Filter 1
    // changes the page and passes the entry on, so filter 2 tests the changed page.
    f.Apply(
        "log_filter 1 replace_all_with page a aa "
        "log_filter 2 reject_if_ends_with page .gif "
        "log_filter 3 accept_if_equal \"day of week\" Thursday "
        "log_filter 4 reject");
    // Filter 1 makes the page "/aa.gif", which filter 2 rejects before the Thursday test of filter
    // 3 is reached.
    EXPECT_TRUE(f.Rejects(Line("/a.gif", "04/Mar/1999:10:00:00")));
    EXPECT_TRUE(f.Rejects(Line("/x", "03/Mar/1999:10:00:00")));  // a Wednesday
    // 4 March 1999 is a Thursday, so filter 3 accepts and the final reject isn't reached.
    EXPECT_FALSE(f.Rejects(Line("/banana", "04/Mar/1999:10:00:00")));
    EXPECT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    EXPECT_EQ(f.Field("page"), "/baanaanaa");
}

TEST(FilterRunTest, UnknownNamesAreCompileErrors) {
    // One text is wrong in each case. An empty statement type counts as unknown in the then
    // position, and the lone "(" is a regular expression whose group is never closed.
    const struct {
        std::vector<const char*> texts;
        const char* message;
    } cases[] = {
        {{"if_b", "", "", "", "", "", "accept", "", "", "", "", "", "", "", ""}, "Unknown filter type: \"if_b\""},
        {{"do_b", "", "", "", "", "", "", "", "", "", "accept", "", "", "", ""}, "Unknown filter statement: \"\""},
        {{"if_a_then_b_else_c", "pages", "", "equals", "value", "", "accept", "", "", "", "reject", "", "", "", ""},
         "Unknown filter expression type or log field: \"pages\""},
        {{"if_a_then_b_else_c", "page", "", "like", "value", "", "accept", "", "", "", "reject", "", "", "", ""},
         "Unknown filter operator: \"like\""},
        {{"do_b", "", "", "", "", "", "set_field", "x", "", "nowhere", "reject", "", "", "", ""},
         "Unknown log field in filter statement: \"nowhere\""},
        {{"if_a_then_b_else_c", "page", "", "matches", "value", "(", "accept", "", "", "", "reject", "", "", "", ""},
         "Unable to compile regular expression ("},
    };
    for (const auto& c : cases) {
        FilterPair f;
        f.Add(c.texts);
        // Add only stores the texts; the names are checked once the chain runs, so the error
        // appears here.
        f.Rejects(Line("/"));
        ASSERT_TRUE(f.gs.errorFlag) << c.message;
        EXPECT_EQ(f.Reported(), std::string(c.message) + "\n");
    }
}

TEST(FilterRunTest, VerboseMessagesShowFilterTextsAsData) {
    FilterPair f;
    // The value has the form of a message variable. If it were expanded on its way to the console,
    // the literal text searched for below would be missing.
    f.Add({"if_a_then_b_else_c", "page", "", "equals", "value", "{MSG_FILTERING}[x]", "accept", "", "", "",
           "goto_next_filter", "", "", "", ""});
    std::ostringstream console;
    f.gs.consoleStream = &console;
    f.cs.verbose = 4;
    EXPECT_FALSE(f.Rejects(Line("/")));
    // The stream is declared after the fixture and so destroyed before it. The pointer is reset so
    // that nothing writes to a dead stream during teardown.
    f.gs.consoleStream = nullptr;
    EXPECT_FALSE(f.gs.errorFlag) << f.p.ErrorText();
    std::string shown = console.str();
    EXPECT_NE(shown.find("Running filter 1 (if_a_then_b_else_c)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("{MSG_FILTERING}[x]"), std::string::npos) << shown;
    EXPECT_NE(shown.find("The condition is false."), std::string::npos) << shown;
}
