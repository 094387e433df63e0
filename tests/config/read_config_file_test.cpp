/*
 * Exercises option text from tokens to files: text is cut into tokens, tokens become option
 * instances, instances are placed in the option table, and the table is written out in a form the
 * reader must accept again. Most interpreter tests go through Apply, which turns a source into the
 * reader's flags, and then look at the error key, its parameters and a snapshot of the table. Web
 * mode, security level and password state are set by hand on a pair, because they decide what a
 * source may change. File tests run in temporary folders and point the process-wide information
 * directory there. A recorded error stays in its pair, so tests that go on after an expected one
 * clear it first.
 */
#include "config/read_config_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/field_names.h"
#include "config/option_copies.h"
#include "config/option_table_fixture.h"
#include "foundation/allocator.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/language_module.h"
#include "foundation/process_globals.h"
#include "foundation/scheduled_item.h"
#include "foundation/text_helpers.h"
#include "options/option_test_support.h"

namespace {

// Calls the tokenizer without globals, and so without the shared token buffer. The tokens read so
// far are returned even if a quote is left open; closed tells the two outcomes apart, and
// quoteLine gets the line on which the open quote began, counted from 1.
std::vector<std::string> Tokens(const std::string& text, bool* closed = nullptr, long* quoteLine = nullptr) {
    TokenList tokens;
    long line = 0;
    bool ok = TokenizeConfigText(nullptr, text.data(), text.size(), tokens, line);
    if (closed) *closed = ok;
    if (quoteLine) *quoteLine = line;
    std::vector<std::string> out;
    for (const sstring& t : tokens) out.push_back(t.c_str());
    return out;
}

using Strings = std::vector<std::string>;

// Text applied as the given source would apply it.
enum Source { kFile, kConsole, kRequest, kForm, kDefaults };

// Maps a source to the reader's flags. In the plain call the first flag means command line, the
// second a form, the third the built-in defaults and the fourth a language module. A request
// shares the command-line flag with the console and differs by the extra last argument of
// ReadConfigString2_E. The source names matter too, since they come back as error parameters.
void Apply(TestPair& p, const std::string& text, Source source) {
    sstring t(text.c_str());
    switch (source) {
        case kFile: ReadConfigString_E(p.gs, p.cs, t, "a file", false, false, false, false); break;
        case kConsole: ReadConfigString_E(p.gs, p.cs, t, "command line", true, false, false, false); break;
        case kRequest: ReadConfigString2_E(p.gs, p.cs, t, "CGI command line", true, false, false, false, true); break;
        case kForm: ReadConfigString_E(p.gs, p.cs, t, "(internal CGI form config)", false, true, false, false); break;
        case kDefaults: ReadConfigString_E(p.gs, p.cs, t, "[default config]", false, false, true, false); break;
    }
}

// Builds a complete log field line of thirteen values, so that the reader has nothing to fill in.
// The default for last is a pair of quote characters, which reads as an empty token; passing
// "derived" there marks a derived field.
std::string LfiLine(int number, const char* name, const char* last = "\"\"") {
    return "lfi " + std::to_string(number) + " " + name + " page index_subindex 5 0 /? t t file.gif dir.gif \"\" " + last;
}

size_t TableSize(TablePair& p) { return p.cs.config_commands->size(); }

}  // namespace

// A quote that opens inside a word continues that token, so ab"c d" is one token, but a closing
// quote ends it, so "ab"cd is two. Inside quotes a backslash is dropped only before a quote or
// another backslash; outside quotes it is an ordinary character. A carriage return is not a
// separator and stays on the token.
TEST(ReadConfigFileTokens, SplitsAsTheLanguageSays) {
    struct Case {
        std::string text;
        Strings tokens;
    };
    // Character codes are decimal and take up to three digits: &065 is complete without its
    // semicolon and gives "A", &1; is ended by the semicolon, and x&12 has neither and stays as
    // typed. Values wrap at 256, so &300; gives 300 - 256 = 44, a comma. &000; is left as text,
    // since a NUL would end the string.
    const std::vector<Case> cases = {
        {" \t\n a \t\n\n b \t", {"a", "b"}},
        {"", {}},
        {" \n\t ", {}},
        {"\"a b\"", {"a b"}},
        {"\"\"", {""}},
        {"\"a\"\"b\"", {"a", "b"}},
        {"ab\"c d\"", {"abc d"}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"\"a\\\"b\"", {"a\"b"}},
        {"\"a\\\\b\"", {"a\\b"}},
        {"\"a\\nb\"", {"a\\nb"}},
        {"\"a'b\"", {"a'b"}},
        {"'a''b'", {"a", "b"}},
        {"a\\b", {"a\\b"}},
        {"a&032;b", {"a b"}},
        {"&035;", {"#"}},
        {"\"a&034;b\"", {"a\"b"}},
        {"x&065", {"xA"}},
        {"&000;", {"&000;"}},
        {"x&12", {"x&12"}},
        {"&300;", {","}},
        {"&1;x", {"\x01"}},
        {"&010;", {"\n"}},
        {"cm vs # comment", {"cm", "vs"}},
        {"cm vs#", {"cm", "vs"}},
        {"cm vs#comment\nud", {"cm", "vs", "ud"}},
        {"a\r\nb", {"a\r", "b"}},
        {"\"multi\nline\"", {"multi\nline"}},
    };
    for (const Case& c : cases) {
        bool closed = false;
        EXPECT_EQ(Tokens(c.text, &closed), c.tokens) << "[" << c.text << "]";
        EXPECT_TRUE(closed) << c.text;
    }
}

TEST(ReadConfigFileTokens, OpenQuoteReportsItsLine) {
    bool closed = true;
    long line = 0;
    Tokens("one\ntwo\nthree a\\\"b\nfour", &closed, &line);
    EXPECT_FALSE(closed);
    EXPECT_EQ(line, 3);
    Tokens("# \"not a quote\n'x' &034; \"\n\n", &closed, &line);
    EXPECT_FALSE(closed);
    EXPECT_EQ(line, 2);
}

// Covers both sides of the buffer limit: one token is a single byte shorter than the room after
// the prefix, the other is more than twice the whole buffer. Both must arrive whole, and the short
// token after them shows that the reader found its place again.
TEST(ReadConfigFileTokens, AnyTokenLengthReadsWhole) {
    TestPair p;
    InitializeTokenBuffer_E(p.gs, p.cs);
    ASSERT_NE(p.gs.tokenBuffer, nullptr);
    std::string longer(kTokenBufferSize * 2 + 7, 'y');
    std::string text = "a \"" + std::string(kTokenBufferSize - kTokenBufferPrefix - 1, 'x') + "\" " + longer + " b";
    TokenList tokens;
    long line = 0;
    ASSERT_TRUE(TokenizeConfigText(&p.gs, text.data(), text.size(), tokens, line));
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[1].length(), kTokenBufferSize - kTokenBufferPrefix - 1);
    EXPECT_EQ(std::string(tokens[2].c_str()), longer);
    EXPECT_EQ(tokens[3], "b");
    // The prefix in front of the token area must still hold its zeros, which proves that no token
    // was written over it.
    EXPECT_EQ(std::string(p.gs.tokenBuffer, kTokenBufferPrefix), std::string(kTokenBufferPrefix, '0'));
    // The buffer was made by InitializeTokenBuffer_E and is released here; the pointer is cleared
    // so that the globals do not keep an address that has been freed.
    quorvel_free(p.gs.tokenBuffer);
    p.gs.tokenBuffer = nullptr;
}

// The whole text is tokenized before the first option is applied. The valid "sb visitors" and "v
// 3" in front of the open quote therefore leave no trace, and the snapshot stays equal. PARAM2 is
// the line where the quote opened, not the last line of the text.
TEST(ReadConfigFileReader, UnterminatedQuoteAppliesNothing) {
    TablePair p;
    std::string before = p.Snapshot();
    std::string text = "sb visitors\nv 3\ncm \"vs\nx\nx\nx\nx\nx\nx\nx";
    Apply(p, text, kConsole);
    EXPECT_EQ(p.ErrorText(), "{ERROR_UNTERMINATED_QUOTE}");
    EXPECT_EQ(p.Local("PARAM1"), "command line");
    EXPECT_EQ(p.Local("PARAM2"), "3");
    EXPECT_EQ(p.Snapshot(), before);
}

// The text is about 57,000 characters: a 45,000 character value, 3000 short pairs and a final "pv
// t". The value shows that one long token is not cut, and print_version shows that the stream was
// read to its very end.
TEST(ReadConfigFileReader, LongStreamIsReadWhole) {
    TablePair p;
    std::string value(45000, 'v');
    std::string text = "sb " + value + "\n";
    for (int i = 0; i < 3000; i++) text += "v 2 ";
    text += "pv t";
    std::istringstream in(text);
    ReadConfigStream_E(p.gs, p.cs, in, "stream", false, false, false, false, false, false, false);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(std::string(GetStringConfigVar_E(p.gs, p.cs, "sort_by", 0)), value);
    EXPECT_TRUE(GetBoolConfigVar_E(p.gs, p.cs, "print_version", 0));
}

// One leading dash is dropped and case is ignored, so "-PV T" sets print_version, while "--pv"
// still has a dash after that and is unknown. The error repeats the token as it was typed, dash
// included. When an option appears twice the later value wins, here 5 over 0.
TEST(ReadConfigFileReader, UnknownNamesAndDashes) {
    for (const char* token : {"--pv", "nosuchopt", "-nosuchopt"}) {
        TablePair p;
        Apply(p, std::string(token) + " t", kConsole);
        EXPECT_EQ(p.ErrorText(), "{ERROR_UNKNOWN_CONFIG_COMMAND}");
        EXPECT_EQ(p.Local("PARAM1"), token);
        EXPECT_EQ(p.Local("PARAM2"), "command line");
    }
    TablePair p;
    Apply(p, "-V 0 -PV T\nv\n5", kConsole);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(GetLongConfigVar_E(p.gs, p.cs, "verbose", 0), 5);
    EXPECT_TRUE(GetBoolConfigVar_E(p.gs, p.cs, "print_version", 0));
}

// With the last flag set, tokens are taken as key and value pairs instead of options. The key
// without a value at the end is an error, yet the two pairs before it are stored and the module is
// locked. The lower-case test_key_b is found under its upper-case name.
TEST(ReadConfigFileReader, LanguageModulePairs) {
    TablePair p;
    LanguageModule* module = new LanguageModule();
    p.gs.currentLanguageModule = module;
    ReadConfigString_E(p.gs, p.cs, "TEST_KEY_A \"first text\" test_key_b second TEST_KEY_C", "language module", false,
                       false, false, true);
    EXPECT_EQ(p.ErrorText(), "{ERROR_EXPECTED_LANG_MOD_VALUE}");
    EXPECT_EQ(p.Local("PARAM1"), "TEST_KEY_C");
    EXPECT_EQ(module->globals[sstring("TEST_KEY_A")], "first text");
    EXPECT_EQ(module->globals[sstring("TEST_KEY_B")], "second");
    EXPECT_TRUE(module->locked);
}

// The fifth flag of ReadConfigStream_E sends the pairs to the database information instead of the
// option table. A name left without a value reports the same error key as a language module does.
TEST(ReadConfigFileReader, DatabaseInfoPairs) {
    TablePair p;
    std::istringstream in("latest_entry_time \"01/Jan/2024 10:00:00\" all_hosts_are_fully_qualified true");
    ReadConfigStream_E(p.gs, p.cs, in, "info", false, false, false, false, true, false, false);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(p.gs.dbInfo->latestEntryTime, "01/Jan/2024 10:00:00");
    EXPECT_TRUE(p.gs.dbInfo->allHostsAreFullyQualified);
    std::istringstream odd("latest_entry_time");
    ReadConfigStream_E(p.gs, p.cs, odd, "info", false, false, false, false, true, false, false);
    EXPECT_EQ(p.ErrorText(), "{ERROR_EXPECTED_LANG_MOD_VALUE}");
}

// A schedule record is nine tokens long here, from "scheduled" to "expanded" or "collapsed". Two
// full records are accepted; a third that breaks off after two tokens must be reported and not
// taken as the end of the file.
TEST(ReadConfigFileReader, ScheduleRecords) {
    const std::string record1 = "scheduled sales ud * 2 15 3 30 expanded\n";
    const std::string record2 = "scheduled web vs 12 * x7 23 0 collapsed\n";
    for (const std::string& tail : {std::string(), std::string("scheduled more")}) {
        TablePair p;
        ScopedMaster master(p.gs, p.cs);
        std::istringstream in(record1 + record2 + tail);
        ReadConfigStream_E(p.gs, p.cs, in, "schedule", false, false, false, false, false, true, false);
        EXPECT_EQ(p.ErrorText(), tail.empty() ? "" : "{ERROR_EXPECTED_SCHEDULE_FILE_END}");
    }
}

// A field line is identified by its number: a second line for field 3 replaces the first where it
// stands, so three lines add only two table entries. log_field_count follows the highest number,
// 4, and not the number of lines.
TEST(ReadConfigFileInterpreter, FieldLinesArePlacedByNumber) {
    TablePair p;
    size_t declared = TableSize(p);
    Apply(p, LfiLine(3, "first") + "\n" + LfiLine(4, "second") + "\n" + LfiLine(3, "again"), kFile);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    ASSERT_EQ(TableSize(p), declared + 2);
    ConfigCommand* three = (*p.cs.config_commands)[declared];
    ConfigCommand* four = (*p.cs.config_commands)[declared + 1];
    EXPECT_EQ(three->values[0]->GetAsLong(), 3);
    EXPECT_STREQ(dynamic_cast<ConfigString*>(three->values[1])->text, "again");
    EXPECT_EQ(four->values[0]->GetAsLong(), 4);
    EXPECT_EQ(p.cs.log_field_count, 4);

    // The name is normalized while it is stored: "datetime" is kept as "date/time".
    Apply(p, LfiLine(7, "datetime"), kFile);
    EXPECT_STREQ(dynamic_cast<ConfigString*>(p.cs.config_commands->back()->values[1])->text, "date/time");
    long count = p.cs.log_field_count;

    // Three lines that must be passed over without an error: a derived field, and log and database
    // field lines from the built-in defaults. Neither the table nor the counts may move, although
    // 9 and 12 are higher than the highest number stored so far.
    std::string before = p.Snapshot();
    Apply(p, LfiLine(9, "derived_field", "derived"), kFile);
    Apply(p, LfiLine(12, "from_defaults"), kDefaults);
    Apply(p, "dfi 12 page extended2 0 0 f f", kDefaults);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(p.Snapshot(), before);
    EXPECT_EQ(p.cs.log_field_count, count);
    EXPECT_EQ(p.cs.database_field_count, 0);

    // Field numbers end at 100. The line for 101 is refused before it touches the table, which is
    // why the snapshot taken earlier still matches.
    Apply(p, LfiLine(101, "toomany"), kFile);
    EXPECT_EQ(p.ErrorText(), "{ERROR_GREATER_THAN_MAX}");
    EXPECT_EQ(p.Local("PARAM1"), "1");
    EXPECT_EQ(p.Local("PARAM3"), "101");
    EXPECT_EQ(p.Local("PARAM4"), "100");
    EXPECT_EQ(p.Snapshot(), before);
}

// The short layout gives only a name and two numbers, so the field number has to be found from the
// name.
TEST(ReadConfigFileInterpreter, ShortLogFieldLine) {
    TablePair p;
    // Finds out whether a number can be had for a field name in this setting. The lookup may leave
    // an error in the pair, so it is cleared before the real reading; without numbering, the short
    // line must end in an internal error.
    sstring probe("path");
    bool numbering = GetUniqueFieldNumberFromFieldName(p.gs, p.cs, probe) > 0;
    p.ClearError();
    Apply(p, "lfi path 5 0 lfi Agent 2 1", kFile);
    if (!numbering) {
        EXPECT_EQ(p.ErrorText(), "{ERROR_INTERNAL_MISC}");
        return;
    }
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    ConfigCommand* agent = p.cs.config_commands->back();
    ConfigCommand* path = (*p.cs.config_commands)[p.cs.config_commands->size() - 2];
    std::string pathLine = path->AsString_E(p.gs, p.cs, true, false);
    // The missing values are filled in from the name. "path" is stored as the field "page", with
    // type page, divider "/?" and both flags on, while "Agent" becomes a flat field with an empty
    // divider, both flags off and icons named after itself. The numbers 5 0 and 2 1 are carried
    // over.
    EXPECT_NE(pathLine.find(" page page index_subindex 5 0 /? t t file.gif dir.gif \"\" \"\" "), std::string::npos)
        << pathLine;
    std::string agentLine = agent->AsString_E(p.gs, p.cs, true, false);
    EXPECT_NE(agentLine.find(" Agent flat index_subindex 2 1 \"\" f f Agent.gif Agent.gif \"\" \"\" "), std::string::npos)
        << agentLine;
}

// Three layouts of the same line must end up as one. "extended" with one flag becomes extended2
// with the second flag off, a line without type and flags gets extended2 and two flags off, and
// the full line is kept as it is. database_field_count is the highest number, 4, though three
// lines were read.
TEST(ReadConfigFileInterpreter, DatabaseFieldLayouts) {
    TablePair p;
    Apply(p, "dfi 2 page extended 1 0 true\ndfi 3 datetime 1 0\ndfi 4 host extended2 2 1 t t", kFile);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    size_t n = TableSize(p);
    EXPECT_STREQ((*p.cs.config_commands)[n - 3]->AsString_E(p.gs, p.cs, true, false),
                 "dfi 2 page extended2 1 0 t f ");
    EXPECT_STREQ((*p.cs.config_commands)[n - 2]->AsString_E(p.gs, p.cs, true, false),
                 "dfi 3 date/time extended2 1 0 f f ");
    EXPECT_STREQ((*p.cs.config_commands)[n - 1]->AsString_E(p.gs, p.cs, true, false),
                 "dfi 4 host extended2 2 1 t t ");
    EXPECT_EQ(p.cs.database_field_count, 4);
}

// An identical line keeps the very instance already stored, which the pointer comparison proves. A
// line with the same key and other values replaces the entry in its place, and only the new key 4
// makes the table longer.
TEST(ReadConfigFileInterpreter, RepeatedLineChangesNothing) {
    TablePair p;
    Apply(p, "pcsc 3 255 102 51", kFile);
    ASSERT_FALSE(p.gs.errorFlag);
    ConfigCommand* stored = p.cs.config_commands->back();
    size_t n = TableSize(p);
    Apply(p, "pcsc 3 255 102 51", kFile);
    EXPECT_EQ(TableSize(p), n);
    EXPECT_EQ(p.cs.config_commands->back(), stored);
    Apply(p, "pcsc 3 0 0 0 pcsc 4 1 1 1", kFile);
    EXPECT_EQ(TableSize(p), n + 1);
    EXPECT_STREQ((*p.cs.config_commands)[n - 1]->AsString_E(p.gs, p.cs, true, false), "pcsc 3 0 0 0 ");
}

// StoreOptionInstance_E follows the same placement rules as option text and puts the given object
// itself into the table, not a copy, so a caller must not go on treating it as its own. An option
// with no declaration in the table is refused and the table keeps its size.
TEST(ReadConfigFileInterpreter, InternalStoreUsesThePlacement) {
    TablePair p;
    Apply(p, "pcsc 3 255 102 51", kFile);
    size_t n = TableSize(p);
    ConfigCommand* copy = p.cs.config_commands->back()->Clone_E(p.gs, p.cs);
    dynamic_cast<ConfigLong*>(copy->values[1])->Set_E(p.gs, p.cs, 7);
    StoreOptionInstance_E(p.gs, p.cs, copy);
    EXPECT_EQ(TableSize(p), n);
    EXPECT_EQ(p.cs.config_commands->back(), copy);

    ConfigCommand* sb = p.Option("sort_by")->Clone_E(p.gs, p.cs);
    dynamic_cast<ConfigString*>(sb->values[0])->Set_E(p.gs, p.cs, "bytes");
    StoreOptionInstance_E(p.gs, p.cs, sb);
    EXPECT_EQ(p.Option("sort_by"), sb);
    EXPECT_EQ(TableSize(p), n);
    EXPECT_FALSE(p.gs.errorFlag);

    StoreOptionInstance_E(p.gs, p.cs, new ConfigCommand(true, false, 0, 5, nullptr, "not_declared", "nd"));
    EXPECT_EQ(p.ErrorText(), "{ERROR_INTERNAL_MISC}");
    EXPECT_EQ(TableSize(p), n);
}

namespace {

// Instances made in the same order in each pair: a stored one replaced, one
// key new twice, a single-instance option, a second new key. The table also
// holds a second entry for key 3 (only the first one is replaced).
std::vector<ConfigCommand*> InstancesFor(TablePair& p) {
    Apply(p, "pcsc 3 255 102 51 pcsc 4 1 1 1", kFile);
    ConfigCommand* stored = p.cs.config_commands->back();
    // The twin starts as a copy of "pcsc 4 1 1 1" and gets key 3. It is pushed straight into the
    // table because the normal placement would replace the first entry for key 3 instead of adding
    // a second.
    ConfigCommand* twin = stored->Clone_E(p.gs, p.cs);
    dynamic_cast<ConfigLong*>(twin->values[0])->Set_E(p.gs, p.cs, 3);
    p.cs.config_commands->push_back(twin);
    std::vector<ConfigCommand*> made;
    // Copies the stored slice and changes only its key and first colour value, so slice(9, 8)
    // stands for "pcsc 9 8 1 1".
    auto slice = [&](long key, long red) {
        ConfigCommand* c = stored->Clone_E(p.gs, p.cs);
        dynamic_cast<ConfigLong*>(c->values[0])->Set_E(p.gs, p.cs, key);
        dynamic_cast<ConfigLong*>(c->values[1])->Set_E(p.gs, p.cs, red);
        made.push_back(c);
    };
    // The order is part of the test: 9/9 must win over 9/8, and 3/12 at the end must win over 3/7,
    // with the single-instance option in between.
    slice(3, 7);
    slice(9, 8);
    slice(9, 9);
    ConfigCommand* sb = p.Option("sort_by")->Clone_E(p.gs, p.cs);
    dynamic_cast<ConfigString*>(sb->values[0])->Set_E(p.gs, p.cs, "bytes");
    made.push_back(sb);
    slice(10, 11);
    slice(3, 12);
    return made;
}

}  // namespace

// Stores the same list once one by one and once in a single call, and requires equal tables. Two
// separate pairs are needed because the instances go into the table they are stored in.
TEST(ReadConfigFileInterpreter, StoringManyGivesTheTableOfStoringEachInTurn) {
    TablePair each, many;
    std::vector<ConfigCommand*> one = InstancesFor(each);
    for (ConfigCommand* c : one) StoreOptionInstance_E(each.gs, each.cs, c);
    std::vector<ConfigCommand*> all = InstancesFor(many);
    StoreOptionInstances_E(many.gs, many.cs, all);
    ASSERT_FALSE(each.gs.errorFlag);
    ASSERT_FALSE(many.gs.errorFlag);
    ASSERT_EQ(TableSize(many), TableSize(each));
    for (size_t i = 0; i < TableSize(each); i++) {
        SCOPED_TRACE(i);
        EXPECT_STREQ((*many.cs.config_commands)[i]->AsString_E(many.gs, many.cs, true, false),
                     (*each.cs.config_commands)[i]->AsString_E(each.gs, each.cs, true, false));
    }
    // Where each instance went: the same places, and the instances themselves.
    for (size_t k = 0; k < one.size(); k++) {
        // An instance replaced by a later one of the same key, such as 3/7 or 9/8, is found in
        // neither table, so both searches must reach the end together. Those that remain must sit
        // at the same index.
        auto& eachTable = *each.cs.config_commands;
        auto& manyTable = *many.cs.config_commands;
        auto e = std::find(eachTable.begin(), eachTable.end(), one[k]);
        auto m = std::find(manyTable.begin(), manyTable.end(), all[k]);
        EXPECT_EQ(e == eachTable.end(), m == manyTable.end()) << k;
        if (e != eachTable.end() && m != manyTable.end()) {
            EXPECT_EQ(e - eachTable.begin(), m - manyTable.begin()) << k;
        }
    }
    // all[3] is the sort_by instance, fourth in the list that InstancesFor builds.
    EXPECT_EQ(many.Option("sort_by"), all[3]);
    // The last three entries are the untouched twin for key 3, then 9 and 10 in order of first
    // appearance. The first entry for key 3 lies further up and took the value 12.
    size_t n = TableSize(many);
    EXPECT_STREQ((*many.cs.config_commands)[n - 3]->AsString_E(many.gs, many.cs, true, false), "pcsc 3 1 1 1 ");
    EXPECT_STREQ((*many.cs.config_commands)[n - 2]->AsString_E(many.gs, many.cs, true, false), "pcsc 9 9 1 1 ");
    EXPECT_STREQ((*many.cs.config_commands)[n - 1]->AsString_E(many.gs, many.cs, true, false), "pcsc 10 11 1 1 ");
}

namespace {

// Each pair is a line of option text and the full name of its option, which is what PARAM1 must
// contain although the line uses the shortcut.
const std::vector<std::pair<std::string, const char*>> kProtectedLines = {
    {"cp secret", "config_password"},
    {"sm browse_only", "security_mode"},
    {"cfp 0666", "configuration_file_permissions"},
    {"lp /etc/passwd", "log_pathname"},
    {"sn evil", "site_name"},
    {"dfi 2 page extended2 0 0 f f", "database_field_info"},
};

}  // namespace

// A request on the command-line path may not set these options at all, and the table must be
// unchanged afterwards. Security level 1 keeps the browse-only rule out of the way, so the refusal
// comes from the protection alone.
TEST(ReadConfigFileRequests, ProtectedOptionsNeverFromARequest) {
    for (const auto& line : kProtectedLines) {
        SCOPED_TRACE(line.first);
        TablePair p;
        p.gs.webMode = true;
        p.cs.security_level = 1;
        std::string before = p.Snapshot();
        Apply(p, line.first, kRequest);
        EXPECT_EQ(p.ErrorText(), "{ERROR_CGI_PROTECTED}");
        EXPECT_EQ(p.Local("PARAM1"), line.second);
        EXPECT_EQ(p.Local("PARAM2"), "CGI command line");
        EXPECT_EQ(p.Snapshot(), before);

        // The same line from the console must take effect. The comparison with the other pair's
        // snapshot works because both pairs start from the same table.
        TablePair console;
        Apply(console, line.first, kConsole);
        EXPECT_FALSE(console.gs.errorFlag) << console.ErrorText();
        EXPECT_NE(console.Snapshot(), before);
    }
    TablePair p;
    p.gs.webMode = true;
    p.cs.security_level = 1;
    // Options outside the protected list still work for a request in the same web-mode setting, so
    // the refusals above do not come from web mode itself.
    Apply(p, "bfp /tmp sb bytes cm vs", kRequest);
    EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "sort_by", 0), "bytes");
}

// Unlike a request, a form can set protected options once the password has been given. Each line
// is tried without it, expecting an unchanged table, and then with it, expecting a change.
TEST(ReadConfigFileRequests, ProtectedOptionsFromAFormNeedThePassword) {
    for (const auto& line : kProtectedLines) {
        SCOPED_TRACE(line.first);
        TablePair p;
        p.gs.webMode = true;
        p.cs.security_level = 1;
        std::string before = p.Snapshot();
        Apply(p, line.first, kForm);
        if (StartsWith(line.first, "sm ")) {
            // A global option from a form without the password is dropped silently.
            EXPECT_FALSE(p.gs.errorFlag);
        } else {
            EXPECT_EQ(p.ErrorText(), "{ERROR_PROTECTED_PASSWORD}");
            EXPECT_EQ(p.Local("PARAM2"), "(internal CGI form config)");
        }
        EXPECT_EQ(p.Snapshot(), before);

        TablePair given;
        given.gs.webMode = true;
        given.gs.passwordGiven = true;
        // security_mode is a global option, which needs the preferences page as well as the
        // password; the other lines do with the password.
        given.gs.cgiVariables[sstring("i")] = sstring("preferences");
        Apply(given, line.first, kForm);
        EXPECT_FALSE(given.gs.errorFlag) << given.ErrorText();
        EXPECT_NE(given.Snapshot(), before);
    }
}

// At security level 0 a request may not change what is set. Viewing modes, the choice of a
// configuration file and statistics page state are let through.
TEST(ReadConfigFileRequests, BrowseOnlyAllowsOnlyViewing) {
    TempDir dir;
    ScopedInfoDirectory info(dir.path());
    ASSERT_EQ(mkdir((dir / "Configs").c_str(), 0755), 0);
    // An empty file, so that "rfcf x" below finds something to read and brings no options of its
    // own.
    ASSERT_TRUE(WriteFile(dir / "Configs/x", ""));

    TablePair p;
    p.gs.webMode = true;
    p.cs.security_level = 0;
    // The starting value comes in as a built-in default, which the browse-only rule does not stop.
    // It matters for "sb hits" at the end: a request that repeats the current value changes
    // nothing and is accepted, while "sb bytes" is refused.
    Apply(p, "sb hits", kDefaults);
    std::string before = p.Snapshot();
    Apply(p, "sb bytes", kRequest);
    EXPECT_EQ(p.ErrorText(), "{ERROR_CHANGE_OPTION_BROWSE_ONLY}");
    EXPECT_EQ(p.Local("PARAM1"), "sort_by");
    EXPECT_EQ(p.Local("PARAM2"), "CGI command line");
    EXPECT_EQ(p.Snapshot(), before);

    for (const char* line : {"lf 1 x", "pcsc 1 2 3 4", "cm ud"}) {
        p.ClearError();
        Apply(p, line, kRequest);
        EXPECT_EQ(p.ErrorText(), "{ERROR_CHANGE_OPTION_BROWSE_ONLY}") << line;
    }
    // Belongs to the last line of the loop, "cm ud"; PARAM1 gives the full option name.
    EXPECT_EQ(p.Local("PARAM1"), "configuration_mode");

    for (const char* line : {"rfcf x", "spbn allroots 1", "cm vs", "cm viewstatistics", "sb hits"}) {
        p.ClearError();
        Apply(p, line, kRequest);
        EXPECT_FALSE(p.gs.errorFlag) << line << ": " << p.ErrorText();
    }
    EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "read_from_config_file", 0), "x");
}

// A global option from a file or a form is applied only on the preferences page, and in web mode
// only with the password too. The console and the built-in defaults need neither. Where the
// conditions are not met the line is dropped without an error, so the test has to look at the
// value itself.
TEST(ReadConfigFileRequests, GlobalOptions) {
    struct Case {
        Source source;
        bool webMode, passwordGiven, preferences, applies;
    };
    const std::vector<Case> cases = {
        {kFile, false, false, false, false},   {kFile, false, false, true, true},
        {kFile, true, false, true, false},     {kFile, true, true, true, true},
        {kForm, true, true, false, false},     {kDefaults, false, false, false, true},
        {kConsole, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.source << c.webMode << c.passwordGiven << c.preferences);
        TablePair p;
        p.gs.webMode = c.webMode;
        p.gs.passwordGiven = c.passwordGiven;
        p.cs.security_level = 1;
        if (c.preferences) p.gs.cgiVariables[sstring("i")] = sstring("preferences");
        Apply(p, "sm browse_only", c.source);
        EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(std::string(p.Line("security_mode")), c.applies ? "sm browse_only " : "sm browse_and_modify ");
    }
}

// The counts that size a page's work are lowered to their bound when a web
// request (query or form) asks for more; the console and files keep them.
TEST(ReadConfigFileRequests, CountsFromARequestStayWithinTheirBound) {
    struct Case {
        const char* line;
        const char* option;
        long fromRequest, fromConsole;
    };
    const Case cases[] = {
        {"mhtr 300000", "max_hits_table_rows", 10000, 300000},
        {"mhtr 50", "max_hits_table_rows", 50, 50},
        {"mpcs 2000000000", "max_pie_chart_slices", 1000, 2000000000},
        {"dlgw 100000", "date_line_graph_width", 2000, 100000},
        {"pcd 5000", "pie_chart_depth", 2000, 5000},
        {"mtbl 99999", "max_table_bar_length", 2000, 99999},
        {"ghcd 5000", "generate_html_click_depth", 100, 5000},
        {"htef 1000000", "hash_table_expansion_factor", 16, 1000000},
        // A label's length costs nothing: no bound of its own.
        {"mtil 100000", "max_table_item_length", 100000, 100000},
    };
    // Each line is read from all four sources, and only the two web sources lower the value:
    // 300000 rows become 10000 for a request or form and stay 300000 for the console or a file. A
    // value under its bound, such as 50, is the same everywhere.
    for (const Case& c : cases) {
        for (Source source : {kRequest, kForm, kConsole, kFile}) {
            SCOPED_TRACE(::testing::Message() << c.line << " from source " << source);
            OptionsPair p(OptionsPair::kDefaults);
            p.gs.webMode = source == kRequest || source == kForm;
            // With the password given and level 1 set, the protection and browse-only checks
            // cannot refuse the line, so the bound is what gets tested.
            p.gs.passwordGiven = true;
            p.cs.security_level = 1;
            Apply(p, c.line, source);
            EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
            EXPECT_EQ(GetLongConfigVar_E(p.gs, p.cs, c.option, 0), p.gs.webMode ? c.fromRequest : c.fromConsole);
        }
    }
}

// Prepares an information directory with one readable file in each of the three folders a request
// may read from, a plain file directly in the directory, and links in all three folders that lead
// out of them. The pair is set up as a web run at level 1.
class ReadConfigFileReadAhead : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir((dir / "Configs").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "TempConfigs").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "Bookmarks").c_str(), 0755), 0);
        ASSERT_TRUE(WriteFile(dir / "Configs/sales", "sb visitors cm sales_mode\n"));
        ASSERT_TRUE(WriteFile(dir / "Bookmarks/sales-0", "sb bookmarked\n"));
        // The links have plain names inside permitted folders, so a check of the name alone would
        // let them through.
        ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "Bookmarks/link").c_str()), 0);
        ASSERT_TRUE(WriteFile(dir / "TempConfigs/123temp", "sb temp\n"));
        ASSERT_EQ(symlink("/etc/passwd", (dir / "Configs/evil").c_str()), 0);
        ASSERT_TRUE(WriteFile(dir / "outside", "sb outside\n"));
        ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "TempConfigs/link").c_str()), 0);
        p.gs.webMode = true;
        p.cs.security_level = 1;
    }
    // Callers append folder names directly, so they rely on the directory ending in a slash.
    std::string Info() { return GetQuorvelInfoDirectory().c_str(); }

    // The order of these members matters: info is built from the path of dir, so dir must be
    // constructed before it, and it is destroyed after it.
    TempDir dir;
    ScopedInfoDirectory info{dir.path()};
    TablePair p;
};

// A request may name a file by its bare name or by its full path in one of the three folders, and
// neither the spelling of the option nor quotes around the name may make a difference.
TEST_F(ReadConfigFileReadAhead, RequestReadsOnlyFromTheConfigurationFolders) {
    for (std::string line : Strings{"rfcf sales", "RFCF sales", "-Read_From_Config_File sales", "rfcf \"&034;sales&034;\"",
                             "rfcf " + Info() + "Configs/sales", "rfcf " + Info() + "TempConfigs/123temp",
                             "rfcf " + Info() + "Bookmarks/sales-0"}) {
        SCOPED_TRACE(line);
        p.ClearError();
        // The line puts options on both sides of the file. The file's sort_by must win over the
        // earlier "before", and the later "cm after" must win over the file's own mode. Since the
        // files hold different sort_by values, the test only asks that "before" is gone.
        Apply(p, "sb before " + line + " cm after", kRequest);
        EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_STRNE(GetStringConfigVar_E(p.gs, p.cs, "sort_by", 0), "before");
        EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "configuration_mode", 0), "after");
    }

    p.ClearError();
    Apply(p, "rfcf nosuch", kRequest);
    EXPECT_EQ(p.ErrorText(), "{ERROR_CONFIG_FILE_DOES_NOT_EXIST}");
    EXPECT_EQ(p.Local("PARAM1"), Info() + "Configs/nosuch");
    p.ClearError();
    // A lone quote character is not a pair to strip, so it stays in the name and is looked up as
    // such in Configs.
    Apply(p, "rfcf &034;", kRequest);
    EXPECT_EQ(p.ErrorText(), "{ERROR_CONFIG_FILE_DOES_NOT_EXIST}");
    EXPECT_EQ(p.Local("PARAM1"), Info() + "Configs/\"");

    p.ClearError();
    // Gives sort_by a known value; finding it again after each refusal proves that neither the
    // file nor the "sb changed" behind it was applied.
    Apply(p, "sb unchanged", kConsole);
    // These names must be refused, not merely not found: parent steps in plain, encoded and doubly
    // encoded form, absolute and relative paths, names starting with a dot, an empty name, the
    // folders themselves, links, an encoded NUL after another encoding, and a file outside the
    // three folders. "Configs/sales" is refused too, since only a bare name or the full path is
    // accepted.
    for (std::string name : Strings{"../x", "/etc/passwd", "%2e%2e/x", "%252e%252e%252fx", "x/TempConfigs", "evil", ".x",
                             "%2fetc%2fpasswd", "\"\"", Info() + "TempConfigs/../Configs/sales",
                             Info() + "TempConfigs/link", Info() + "Configs", Info() + "outside", "Configs/sales",
                             Info() + "Configs/", "..", "sales%2500", Info() + "Bookmarks/link",
                             Info() + "Bookmarks/../outside", Info() + "Bookmarks"}) {
        // Three spellings of the option, so that a check that recognizes only one of them would
        // fail here.
        for (const char* word : {"rfcf ", "Rfcf ", "-READ_FROM_CONFIG_FILE "}) {
            SCOPED_TRACE(word + name);
            p.ClearError();
            Apply(p, word + name + " sb changed", kRequest);
            EXPECT_EQ(p.ErrorText(), "{ERROR_DIR_DIVIDER_IN_CGI}");
            EXPECT_EQ(p.Text("sort_by"), "unchanged");
        }
    }
}

// The preferences and default configuration pages name the default
// configuration file in their forms: a request reads it by exactly that name,
// and only with the administrative proof or the exemption from it.
TEST_F(ReadConfigFileReadAhead, RequestReadsTheDefaultConfigurationOnlyWithTheProof) {
    const std::string defaults = Info() + "QuorvelDefaultConfig";
    ScopedDefaultConfigFilename defaultName(defaults);
    ASSERT_TRUE(WriteFile(defaults, "sb from_defaults\n"));
    // %51 is the letter Q, so this name equals the default file's name after one decoding.
    const std::string encoded = Info() + "%51uorvelDefaultConfig";
    struct Case {
        std::string name;
        bool given, exempt, read;
    };
    // Either the password or the exemption is enough, but the name must match exactly after one
    // decoding. "%2551" decodes to "%51" and does not match, and a path that reaches the same file
    // through "." or ".." is refused even with both flags set.
    const std::vector<Case> cases = {
        {defaults, true, false, true},
        {defaults, false, true, true},
        {encoded, true, false, true},
        {"\"" + defaults + "\"", true, false, true},
        {defaults, false, false, false},
        {encoded, false, false, false},
        {Info() + "Configs/../QuorvelDefaultConfig", true, true, false},
        {Info() + "./QuorvelDefaultConfig", true, true, false},
        {Info() + "TempConfigs/../QuorvelDefaultConfig", true, true, false},
        {Info() + "%2551uorvelDefaultConfig", true, true, false},
        {defaults + "%00", true, true, false},
        {Info() + "outside", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.given ? " with the proof" : "") + (c.exempt ? " exempt" : ""));
        p.ClearError();
        // Every case starts from the same known value; without this a successful case would leave
        // from_defaults behind and hide a wrong read in the next.
        Apply(p, "sb unchanged", kConsole);
        p.gs.passwordGiven = c.given;
        p.gs.passwordExempt = c.exempt;
        ReadRequestConfigFile_E(p.gs, p.cs, c.name.c_str());
        EXPECT_EQ(p.gs.errorFlag, !c.read) << p.ErrorText();
        EXPECT_EQ(p.Text("sort_by"), c.read ? "from_defaults" : "unchanged");
    }

    // A link in its place is no file of the information directory.
    ASSERT_EQ(unlink(defaults.c_str()), 0);
    // The name is exact and the password is given, so only the link itself can be the reason for
    // the refusal.
    ASSERT_EQ(symlink("/etc/passwd", defaults.c_str()), 0);
    p.ClearError();
    p.gs.passwordGiven = true;
    ReadRequestConfigFile_E(p.gs, p.cs, defaults.c_str());
    EXPECT_EQ(p.ErrorText(), "{ERROR_DIR_DIVIDER_IN_CGI}");
}

// "%00" decodes to a NUL byte, which would end the name early: "sales%00x"
// must never read "sales". Nor can any value keep one.
TEST_F(ReadConfigFileReadAhead, ANameThatDecodesToNulIsRefusedNotCut) {
    // This value must survive every attempt below, which shows that the name was not shortened to
    // "sales", whose file would have set sort_by to "visitors".
    Apply(p, "sb unchanged", kConsole);
    for (Source source : {kRequest, kConsole}) {
        for (const char* text : {"rfcf sales%00x", "-rfcf \"sales%00\""}) {
            SCOPED_TRACE(text);
            p.ClearError();
            Apply(p, text, source);
            EXPECT_EQ(p.ErrorText(), "{ERROR_NUL_IN_NAME}");
            EXPECT_EQ(p.Text("sort_by"), "unchanged");
        }
    }
    p.ClearError();
    // Called directly, the function makes the same check, and the error carries the name still
    // encoded, because the decoded form would be cut at the NUL.
    ReadRequestConfigFile_E(p.gs, p.cs, "sales%00x");
    EXPECT_EQ(p.ErrorText(), "{ERROR_NUL_IN_NAME}");
    EXPECT_EQ(p.Local("PARAM1"), "sales%00x");
    EXPECT_EQ(p.Text("sort_by"), "unchanged");

    // The rule holds for ordinary values as well, and for files and forms, not just for names of
    // files.
    for (Source source : {kFile, kRequest, kForm}) {
        p.ClearError();
        p.gs.passwordGiven = true;
        Apply(p, "sb sales%00x", source);
        EXPECT_EQ(p.ErrorText(), "{ERROR_NUL_IN_NAME}");
        EXPECT_EQ(p.Text("sort_by"), "unchanged");
    }
}

// From the console the line works from left to right: the file replaces "sb first", and "cm ud"
// after it replaces the mode the file had set. The option also keeps the name it was given.
TEST_F(ReadConfigFileReadAhead, ConsoleFileTakesEffectWhereItStands) {
    Apply(p, "sb first -rfcf sales cm ud", kConsole);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "sort_by", 0), "visitors");
    EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "configuration_mode", 0), "ud");
    EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "read_from_config_file", 0), "sales");

    p.ClearError();
    Apply(p, "-RFCF nosuch", kConsole);
    EXPECT_EQ(p.ErrorText(), "{ERROR_CONFIG_FILE_DOES_NOT_EXIST}");
    EXPECT_EQ(p.Local("PARAM1"), Info() + "Configs/nosuch");

    // The option needs a value and the line ends without one; PARAM3 names the option that was
    // waiting for it.
    p.ClearError();
    Apply(p, "sb x rfcf", kConsole);
    EXPECT_EQ(p.ErrorText(), "{ERROR_UNEXPECTED_CONFIG_TOKEN}");
    EXPECT_EQ(p.Local("PARAM3"), "read_from_config_file");
}

// The third argument marks the default file and the fourth a language module, which changes the
// error key for a missing file. An empty name and "ccstartup" are accepted and read nothing. The
// path is decoded before it is opened: %6c is "l", so "sa%6ces" finds "sales".
TEST_F(ReadConfigFileReadAhead, ReadConfigFileChecksThePath) {
    ReadConfigFile_E(p.gs, p.cs, sstring((dir / "Configs").c_str()), false, false, false, false);
    EXPECT_EQ(p.ErrorText(), "{ERROR_CONFIG_FILE_IS_DIRECTORY}");
    p.ClearError();
    ReadConfigFile_E(p.gs, p.cs, sstring((dir / "NoLanguages/English-Stats-v46").c_str()), false, true, false, false);
    EXPECT_EQ(p.ErrorText(), "{ERROR_LANGUAGE_MODULE_DOES_NOT_EXIST}");
    p.ClearError();
    ReadConfigFile_E(p.gs, p.cs, "", false, false, false, false);
    ReadConfigFile_E(p.gs, p.cs, "ccstartup", false, false, false, false);
    EXPECT_FALSE(p.gs.errorFlag);
    ReadConfigFile_E(p.gs, p.cs, sstring((dir / "Configs/sa%6ces").c_str()), false, false, false, false);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "sort_by", 0), "visitors");

    // A file is read without the command-line flag: its own read_from_config_file line reads nothing more.
    ASSERT_TRUE(WriteFile(dir / "Configs/chain", "rfcf nosuch sm browse_only\n"));
    // "nosuch" does not exist, so the absence of an error proves that the nested line was only
    // stored. "sm browse_only" in the same file is dropped, as a global option outside the
    // preferences page.
    ReadConfigFile_E(p.gs, p.cs, "chain", false, false, false, false);
    EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "read_from_config_file", 0), "nosuch");
    EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "security_mode", 0), "browse_and_modify");
}

// A stored configuration read by its bare name goes by that name unless its
// file names it; one read by a path is named only by what it says.
TEST_F(ReadConfigFileReadAhead, AStoredConfigurationWithoutANameTakesItsFilesName) {
    // One file carries its own name and one has a blank in its file name; the fixture's "sales"
    // has no name line.
    ASSERT_TRUE(WriteFile(dir / "Configs/named", "cn own sb visitors\n"));
    ASSERT_TRUE(WriteFile(dir / "Configs/my site", "sb visitors\n"));
    struct Case {
        Source source;
        std::string text;
        const char* name;
        const char* namedAfterFile;
    } cases[] = {
        {kRequest, "rfcf sales", "sales", "sales"},
        {kRequest, "rfcf my%20site", "my site", "my site"},
        {kConsole, "cn given -rfcf sales", "sales", "sales"},
        {kConsole, "-rfcf sales cn given", "given", "sales"},
        {kConsole, "cn given -rfcf named", "own", ""},
        {kRequest, "rfcf " + Info() + "Configs/sales", "", ""},
        {kConsole, "cn given -rfcf " + Info() + "Configs/sales", "given", ""},
    };
    // The file takes effect where it stands, so "cn given" before it is overwritten by "sales" and
    // one after it wins. configurationNamedAfterFile still records "sales" in that second case,
    // but stays empty if the file names itself or is given by a path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh pair per case, because a name or a record left by the case before would spoil
        // the comparison.
        TablePair q;
        q.gs.webMode = c.source == kRequest;
        q.cs.security_level = 1;
        Apply(q, c.text, c.source);
        ASSERT_FALSE(q.gs.errorFlag) << q.ErrorText();
        EXPECT_EQ(q.Text("config_name"), c.name);
        EXPECT_EQ(std::string(q.gs.configurationNamedAfterFile.c_str()), c.namedAfterFile);
        EXPECT_EQ(q.Text("sort_by"), "visitors");
    }
    // The name a form's file read gives, as a request's does.
    TablePair q;
    q.gs.webMode = true;
    ReadRequestConfigFile_E(q.gs, q.cs, "sales");
    ASSERT_FALSE(q.gs.errorFlag) << q.ErrorText();
    EXPECT_EQ(q.Text("config_name"), "sales");
}

// The option is stored in both runs, with %20 decoded, but only the console run moves the
// process-wide directory and marks it as known. For a request the old directory must stay in
// force.
TEST(ReadConfigFileInfoDirectory, SetOnlyFromTheLocalCommandLine) {
    TempDir dir;
    ScopedInfoDirectory info(dir.path());
    sstring before = GetQuorvelInfoDirectory();
    {
        TablePair p;
        ReadConfigString2_E(p.gs, p.cs, "sid /somewhere%20else/", "CGI command line", true, false, false, false, true);
        EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(GetQuorvelInfoDirectory(), before);
        EXPECT_FALSE(p.gs.infoDirectoryKnown);
        EXPECT_STREQ(GetStringConfigVar_E(p.gs, p.cs, "quorvel_info_directory", 0), "/somewhere else/");
    }
    {
        TablePair p;
        Apply(p, "-sid /somewhere%20else/", kConsole);
        EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(GetQuorvelInfoDirectory(), "/somewhere else/");
        EXPECT_TRUE(p.gs.infoDirectoryKnown);
    }
}

// ---- Whole configurations: writing (commented, short and default-file forms),
// the places files go to, the atomic replacement, and reading them back

namespace {

using Lines = std::vector<std::string>;

// Skips table entries that are not settable, even if the name fits. The result is null for an
// unknown name, and the helpers below use it without a check, so they need a name that exists.
ConfigCommand* Settable(OptionsPair& p, const char* name) {
    for (ConfigCommand* c : p.Table())
        if (c->IsSettable() && std::string(c->name) == name) return c;
    return nullptr;
}

// The stored text of a text or path option.
std::string TextOf(OptionsPair& p, const char* name) {
    // Handles the two kinds that hold text and gives "" for a null text. A "?" means that the
    // option is of another kind and the test asked for the wrong one.
    ConfigVar* v = Settable(p, name)->values[0];
    if (auto* s = dynamic_cast<ConfigString*>(v)) return s->text ? s->text : "";
    if (auto* q = dynamic_cast<ConfigPathname*>(v)) return q->text ? q->text : "";
    return "?";
}

// Sets text and path options only; for an option of another kind nothing happens.
void SetText(OptionsPair& p, const char* name, const std::string& value) {
    ConfigVar* v = Settable(p, name)->values[0];
    if (auto* s = dynamic_cast<ConfigString*>(v)) s->Set_E(p.gs, p.cs, value.c_str());
    if (auto* q = dynamic_cast<ConfigPathname*>(v)) q->Set_E(p.gs, p.cs, value.c_str());
}

// The first flag selects commented or short text, the second whether the global options of the
// default file are included.
std::string TotalText(OptionsPair& p, bool comments, bool globals) {
    sstring text;
    GetTotalConfigString_E(p.gs, p.cs, comments, globals, text);
    return text.c_str();
}

std::string Header() { return std::string("# Quorvel") + VersionNumber() + " auto-generated configuration file"; }

}  // namespace

// The commented form of a named configuration and of the default file: the
// blocks, the lines and which options they hold.
TEST(ConfigFilesWriter, CommentedFormsHoldTheRightOptions) {
    // Only options that a named configuration holds may appear: command-like ones such as
    // read_from_config_file, and the global ones, must be missing. The exact totals mean that
    // adding or removing an option requires changing the numbers here.
    OptionsPair p;
    p.Apply("-v 0 -mhtr 30 cn q.cfg");
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();

    Lines named = SplitLines(TotalText(p, true, false));
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    ASSERT_GE(named.size(), 3u);
    EXPECT_EQ(named[0], Header());
    EXPECT_EQ(named[1], "# Configuration name: q.cfg");
    EXPECT_EQ(named[2], "");
    EXPECT_EQ(named[3], "##");
    EXPECT_EQ(named[4], "## CATEGORY: Log Source Options");
    EXPECT_EQ(CountLinesStarting(named, "## CATEGORY: "), 19u);
    Lines options = OptionLines(named);
    // 192 lines count every instance, so the twenty pie colours are twenty of them.
    EXPECT_EQ(options.size(), 192u);
    EXPECT_TRUE(HasLine(options, "max_hits_table_rows 30 "));
    EXPECT_TRUE(HasLine(options, "active_category menu "));
    for (const char* absent : {"read_from_config_file", "write_to_config_file", "log_data_seen_before",
                               "security_mode", "quorvel_info_directory", "default_permissions"})
        EXPECT_EQ(CountLinesStarting(options, std::string(absent) + " "), 0u) << absent;

    // Twenty pie colours in index order under one description and format pair.
    Lines pies;
    for (const std::string& l : options)
        if (StartsWith(l, "pie_chart_slice_color ")) pies.push_back(l);
    ASSERT_EQ(pies.size(), 20u);
    EXPECT_EQ(pies.front(), "pie_chart_slice_color 1 102 102 255 ");
    EXPECT_EQ(pies.back(), "pie_chart_slice_color 20 51 204 204 ");
    // The twenty pie colours share one format line, which leaves 19 fewer format lines than
    // options: 192 - 19 = 173.
    EXPECT_EQ(CountLinesStarting(named, "# Format: "), 192u - 19u);

    // Every option line follows its own (or its run's) description and format lines.
    for (size_t i = 0; i < named.size(); i++) {
        // Checks the layout around each format line: a blank line two above it, the description
        // just above it and an option line below it.
        if (!StartsWith(named[i], "# Format: ")) continue;
        SCOPED_TRACE(named[i]);
        ASSERT_GE(i, 2u);
        EXPECT_EQ(named[i - 2], "");
        EXPECT_TRUE(StartsWith(named[i - 1], "# ") && named[i - 1].size() > 2);
        ASSERT_LT(i + 1, named.size());
        // "# Format: " is ten characters long, so the shortcut starts at index 10 and runs to the
        // next blank. It leads to the option whose full name must open the next line.
        std::string shortcut = named[i].substr(10, named[i].find(' ', 10) - 10);
        ConfigCommand* option = nullptr;
        for (ConfigCommand* c : p.Table())
            if (shortcut == c->shortcut) option = c;
        ASSERT_NE(option, nullptr);
        EXPECT_TRUE(StartsWith(named[i + 1], std::string(option->name) + " "));
    }
    EXPECT_EQ(CountLinesStarting(named, "# Format: mhtr  {integer"), 1u);
    EXPECT_EQ(CountLinesStarting(named, "# Format: lp  {pathname}"), 1u);

    // The default file adds the global options, giving 23 categories and 221 lines, and starts
    // with the global category. It leaves out active_category, which named configurations do hold.
    Lines defaults = SplitLines(TotalText(p, true, true));
    EXPECT_EQ(CountLinesStarting(defaults, "## CATEGORY: "), 23u);
    EXPECT_EQ(defaults[4], "## CATEGORY: Global Server Options");
    Lines globalOptions = OptionLines(defaults);
    EXPECT_EQ(globalOptions.size(), 221u);
    for (const char* line : {"security_mode browse_and_modify ", "web_server_port 0 ", "default_permissions 644 ",
                             "password_file_permissions 600 ", "quorvel_info_directory_permissions 755 "})
        EXPECT_TRUE(HasLine(globalOptions, line)) << line;
    EXPECT_EQ(CountLinesStarting(globalOptions, "active_category "), 0u);
}

// The short form has the same 192 options as the commented one, written by shortcut and without
// comments or blank lines, so the number of lines equals the number of options.
TEST(ConfigFilesWriter, ShortFormIsOneLinePerOption) {
    OptionsPair p;
    std::string text = TotalText(p, false, false);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    Lines lines = SplitLines(text);
    EXPECT_EQ(lines.size(), 192u);
    EXPECT_EQ(OptionLines(lines).size(), lines.size());
    EXPECT_TRUE(HasLine(lines, "ac menu "));
    EXPECT_EQ(CountLinesStarting(lines, "active_category"), 0u);
    EXPECT_EQ(text.back(), '\n');
}

// A description or header text with a line break stays one comment line, so the
// rest of it can never be read as option text.
TEST(ConfigFilesWriter, CommentsStayOnTheirLine) {
    OptionsPair p;
    // If the line break reached the comment unchanged, "sm browse_only" would stand on a line of
    // its own and be read as an option. In the comment both kinds of break become blanks, while
    // the value itself must come back with its breaks intact.
    SetText(p, "config_name", "evil\nsm browse_only\rx");
    Lines lines = SplitLines(TotalText(p, true, false));
    EXPECT_EQ(lines[1], "# Configuration name: evil sm browse_only x");
    OptionsPair back(OptionsPair::kDefaults);
    ReadConfigString_E(back.gs, back.cs, TotalText(p, true, false).c_str(), "test", false, false, false, false);
    EXPECT_FALSE(back.gs.errorFlag) << back.ErrorText();
    EXPECT_EQ(TextOf(back, "config_name"), "evil\nsm browse_only\rx");
}

// Every value kind written in each form reads back exactly.
TEST(ConfigFilesRoundTrip, EveryValueKindComesBackUnchanged) {
    // Chosen for what the language treats specially: quotes, backslashes at the end and in pairs,
    // comment signs, character codes, percent codes, blanks at both ends, breaks and the empty
    // string. Text that only looks like a code, such as "a&1b" or "100%", must survive too.
    const std::vector<std::string> texts = {
        "say \"hi\" C:\\dir #1", "back\\slash\\", "it's", "#hash", "tab\there", "line\nfeed", "&034;", "%41",
        "\\%41", "", "a&1b", "100%", "  blanks  ", "\\\\server\\share", "\"", "\\",
    };
    const std::vector<std::string> paths = {"/var/log/my logs/a.log", "/logs/#1/x.log", "C:\\logs\\a.log",
                                            "/p/%20/%41", "", "/a b/c\\d#e%f"};
    // Holds sizes that are whole multiples of 1024 or of 1024 * 1024 as well as 5000, 1 and 0,
    // which must not be rounded when written.
    const std::vector<long> bytes = {512, 4096, 5000, 1024 * 1024, 3 * 1024 * 1024, 0, 1};

    TempDir dir;
    ASSERT_EQ(mkdir((dir / "TempConfigs").c_str(), 0755), 0);
    ScopedInfoDirectory info(dir.path());
    std::string defaultFile = dir / "DefaultConfig";
    ScopedDefaultConfigFilename defaultName(defaultFile);

    struct Target {
        std::string path;
        bool defaults;
    };
    // The path picks the form: commented for a plain path, short in TempConfigs, and commented
    // with the global options for the default file.
    const std::vector<Target> targets = {
        {dir / "named", false}, {dir / "TempConfigs/1700000000-x", false}, {defaultFile, true}};
    // The longest list, the 16 texts, sets the number of rounds, and the shorter lists start over.
    // Round 7, for example, pairs texts[7] with paths[7 % 6 = 1] and bytes[7 % 7 = 0].
    size_t rounds = std::max({texts.size(), paths.size(), bytes.size()});
    for (const Target& target : targets) {
        for (size_t i = 0; i < rounds; i++) {
            std::string text = texts[i % texts.size()], path = paths[i % paths.size()];
            long size = bytes[i % bytes.size()];
            SCOPED_TRACE(target.path + " / [" + text + "] / [" + path + "] / " + std::to_string(size));
            OptionsPair p;
            SetText(p, "site_name", text);
            SetText(p, "page_header", text + text);
            SetText(p, "log_pathname", path);
            static_cast<ConfigBytes*>(Settable(p, "database_write_buffer_size")->values[0])->Set_E(p.gs, p.cs, size);
            // This is a global option, so only the default file holds it; the check after reading
            // is limited to that target. 01777 also covers a special bit above the usual nine.
            static_cast<ConfigPermissions*>(Settable(p, "default_permissions")->values[0])->Set_E(p.cs, 01777);
            static_cast<ConfigBool*>(Settable(p, "filter_before_skipping")->values[0])->Set_E(p.gs, p.cs, true);
            WriteConfigFile_E(p.gs, p.cs, sstring(target.path.c_str()));
            ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();

            // Reads into a pair that has only the built-in defaults, so the changed values can
            // come only from the file.
            OptionsPair back(OptionsPair::kDefaults);
            ReadConfigFile_E(back.gs, back.cs, sstring(target.path.c_str()), target.defaults, false, false, false);
            ASSERT_FALSE(back.gs.errorFlag) << back.ErrorText() << "\n" << ReadFile(target.path);
            EXPECT_EQ(TextOf(back, "site_name"), text);
            EXPECT_EQ(TextOf(back, "page_header"), text + text);
            EXPECT_EQ(TextOf(back, "log_pathname"), path);
            EXPECT_EQ(static_cast<ConfigBytes*>(Settable(back, "database_write_buffer_size")->values[0])->value, size);
            EXPECT_TRUE(static_cast<ConfigBool*>(Settable(back, "filter_before_skipping")->values[0])->value);
            if (target.defaults) {
                EXPECT_EQ(static_cast<ConfigPermissions*>(Settable(back, "default_permissions")->values[0])->mode,
                          01777u);
            }
            // Everything else came back too: the whole written text is the same.
            EXPECT_EQ(TotalText(back, true, target.defaults), TotalText(p, true, target.defaults));
        }
    }
    // Modes are written in octal without a leading zero.
    EXPECT_NE(ReadFile(dir / "DefaultConfig").find("\ndefault_permissions 1777 \n"), std::string::npos);
}

// Names and places: decoding, the trailing blank, web mode's Configs folder,
// the program folder outside web mode, and the form chosen by the path.
TEST(ConfigFilesWriter, NamesDecidePlaceAndForm) {
    TempDir dir;
    ScopedInfoDirectory info(dir.path());
    ScopedDefaultConfigFilename defaultName(dir / "QuorvelDefaultConfig");
    ASSERT_EQ(mkdir((dir / "program").c_str(), 0755), 0);
    ScopedWorkingDirectory cwd(dir / "program");

    // The check is made on the decoded name, so an encoded blank at the end counts as well. It
    // comes before anything is created: the program folder stays empty and Configs does not
    // appear.
    for (const char* name : {"my conf ", "my%20conf%20", "x%20"}) {
        SCOPED_TRACE(name);
        OptionsPair p;
        WriteConfigFile_E(p.gs, p.cs, name);
        EXPECT_EQ(p.ErrorText(), "{ERROR_CONFIG_NAME_ENDS_IN_SPACE}");
    }
    EXPECT_TRUE(FolderNames(dir / "program").empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "Configs"));

    {
        OptionsPair p;
        p.Apply("cn sales");
        // %6c is "l", so the file is named "sales". Outside web mode a bare name goes into the
        // working directory, and the mode is 0600 unless an option says otherwise.
        WriteConfigFile_E(p.gs, p.cs, "sa%6ces");
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(FolderNames(dir / "program"), std::set<std::string>{"sales"});
        EXPECT_EQ(FileMode(dir / "program/sales"), 0600u);
        EXPECT_EQ(SplitLines(ReadFile(dir / "program/sales"))[1], "# Configuration name: sales");
    }
    {
        OptionsPair p;
        // The Configs folder does not exist yet, so the write has to create it, with the mode
        // taken from this option and not from the one for files.
        p.Apply("cdp 750");
        p.gs.webMode = true;
        WriteConfigFile_E(p.gs, p.cs, "sales");
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(FileMode(dir / "Configs"), 0750u);
        EXPECT_EQ(FileMode(dir / "Configs/sales"), 0600u);
        EXPECT_EQ(CountLinesStarting(SplitLines(ReadFile(dir / "Configs/sales")), "## CATEGORY: "), 19u);
    }
    {
        // Reading finds the program folder's file first, Configs second.
        OptionsPair p(OptionsPair::kDefaults);
        ASSERT_TRUE(WriteFile(dir / "program/sales", "sb program\n"));
        ASSERT_TRUE(WriteFile(dir / "Configs/sales", "sb configs\n"));
        ASSERT_TRUE(WriteFile(dir / "Configs/other", "sb other\n"));
        ReadConfigFile_E(p.gs, p.cs, "sales", false, false, false, false);
        EXPECT_EQ(TextOf(p, "sort_by"), "program");
        ReadConfigFile_E(p.gs, p.cs, "other", false, false, false, false);
        EXPECT_EQ(TextOf(p, "sort_by"), "other");
        EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
    }
    {
        // A temporary configuration: short form, its own permission option, read back by the same reader.
        ASSERT_EQ(mkdir((dir / "TempConfigs").c_str(), 0755), 0);
        // tcfp applies to files in TempConfigs only, which is why the mode is 0640 here and not
        // 0600. A full path is used as given, even in web mode.
        OptionsPair p;
        p.Apply("tcfp 640 sb visitors");
        p.gs.webMode = true;
        std::string temp = dir / "TempConfigs/1700000000-sales";
        WriteConfigFile_E(p.gs, p.cs, temp.c_str());
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(FileMode(temp), 0640u);
        std::string text = ReadFile(temp);
        EXPECT_EQ(text.find('#'), std::string::npos);
        EXPECT_NE(text.find("\nsb visitors \n"), std::string::npos);
        OptionsPair back(OptionsPair::kDefaults);
        ReadConfigFile_E(back.gs, back.cs, temp.c_str(), false, false, false, false);
        EXPECT_FALSE(back.gs.errorFlag) << back.ErrorText();
        EXPECT_EQ(TextOf(back, "sort_by"), "visitors");
    }
    {
        // The default configuration file name stands as it is, "%" and all.
        std::string odd = dir / "Default%41Config";
        ScopedDefaultConfigFilename oddName(odd);
        OptionsPair p;
        // The default file has a permission option of its own, dcfp. If the name were decoded, %41
        // would turn into "A" and the file would appear as DefaultAConfig.
        p.Apply("dcfp 0640");
        WriteConfigFile_E(p.gs, p.cs, odd.c_str());
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(FileMode(odd), 0640u);
        EXPECT_EQ(CountLinesStarting(SplitLines(ReadFile(odd)), "## CATEGORY: "), 23u);
        EXPECT_FALSE(std::filesystem::exists(dir / "DefaultAConfig"));
    }
}

// A file where web mode's Configs folder belongs is refused, and kept.
TEST(ConfigFilesWriter, AFileInPlaceOfTheConfigsFolderIsRefused) {
    TempDir dir;
    ScopedInfoDirectory info(dir.path());
    ASSERT_TRUE(WriteFile(dir / "Configs", "not a folder\n"));
    OptionsPair p;
    p.gs.webMode = true;
    // Web mode needs Configs as a folder. The error names that path and not the configuration, and
    // the file found there keeps its contents.
    WriteConfigFile_E(p.gs, p.cs, "sales");
    EXPECT_EQ(p.ErrorText(), "{ERROR_CREATE_DIRECTORY}");
    EXPECT_EQ(p.Local("PARAM1"), dir / "Configs");
    EXPECT_EQ(ReadFile(dir / "Configs"), "not a folder\n");
}

// Modes come from the permission options whatever the umask, special bits
// included, and the umask is left as it was.
TEST(ConfigFilesWriter, ModeIsExactAndUmaskUntouched) {
    TempDir dir;
    // This mask would take the group and other bits from a newly created file, turning 644 into
    // 600, so the exact mode must be set separately after creation.
    ScopedUmask mask(0077);
    for (const char* mode : {"644", "1640", "400"}) {
        SCOPED_TRACE(mode);
        OptionsPair p;
        p.Apply(std::string("cfp ") + mode);
        std::string path = dir / (std::string("c") + mode);
        WriteConfigFile_E(p.gs, p.cs, path.c_str());
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(FileMode(path), std::stoul(mode, nullptr, 8));
        // Rewriting a read-only file replaces it as well.
        WriteConfigFile_E(p.gs, p.cs, path.c_str());
        EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
    }
    // umask can be read only by setting it, so the expected value is set and the previous one
    // comes back for the check.
    mode_t now = umask(0077);
    EXPECT_EQ(now, 0077u);
}

// A write that fails at any point reports it, leaves the old file byte for byte
// and leaves no temporary file behind.
TEST(ConfigFilesWriter, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    const std::string old = "sb kept # the old file\n";
    std::string path = dir / "site";
    ASSERT_TRUE(WriteFile(path, old));

    {
        // The file system refuses the bytes part-way (a file size limit).
        OptionsPair p;
        {
            // The limit is confined to the inner block, so it covers the write alone and is over
            // before the test goes on to compare.
            ScopedFileSizeLimit limit(4096);
            WriteConfigFile_E(p.gs, p.cs, path.c_str());
        }
        EXPECT_EQ(p.ErrorText(), "{ERROR_WRITE_FILE}");
        EXPECT_EQ(p.Local("PARAM1"), path);
        EXPECT_EQ(ReadFile(path), old);
        // "site" as the only name left proves that the partly written temporary file was removed.
        EXPECT_EQ(FolderNames(dir.path()), std::set<std::string>{"site"});
    }
    {
        // The rename cannot replace a folder: the folder stays, nothing else appears.
        ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
        OptionsPair p;
        WriteConfigFile_E(p.gs, p.cs, (dir / "folder").c_str());
        EXPECT_EQ(p.ErrorText(), "{ERROR_WRITE_FILE}");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
        EXPECT_EQ(FolderNames(dir.path()), (std::set<std::string>{"folder", "site"}));
    }
    {
        // No folder to write into.
        OptionsPair p;
        // A missing folder fails when the temporary file is to be created, before a byte is
        // written, hence a different key from the cases above. The folder is not created for the
        // caller, and an empty name ends with the same key.
        WriteConfigFile_E(p.gs, p.cs, (dir / "missing/site").c_str());
        EXPECT_EQ(p.ErrorText(), "{ERROR_CREATE_FILE}");
        EXPECT_EQ(p.Local("PARAM1"), dir / "missing/site");
    }
    {
        OptionsPair p;
        WriteConfigFile_E(p.gs, p.cs, "");
        EXPECT_EQ(p.ErrorText(), "{ERROR_CREATE_FILE}");
    }
}

// A web run never reads a bare name from the program folder, only from Configs/.
TEST(ConfigFilesReader, WebRunsReadBareNamesOnlyFromConfigs) {
    TempDir dir;
    ScopedInfoDirectory info(dir.path());
    ASSERT_EQ(mkdir((dir / "program").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "Configs").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(dir / "program/site", "site_name fromprogram\n"));
    ScopedWorkingDirectory cwd(dir / "program");
    {
        // Outside web mode the program folder is searched for a bare name, so this read succeeds.
        // It also shows that the file is readable, and that the failure below is due to web mode.
        OptionsPair p;
        ReadConfigFile_E(p.gs, p.cs, "site", false, false, false, false);
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(TextOf(p, "site_name"), "fromprogram");
    }
    {
        OptionsPair p;
        p.gs.webMode = true;
        ReadConfigFile_E(p.gs, p.cs, "site", false, false, false, false);
        EXPECT_TRUE(p.gs.errorFlag);
        // PARAM1 shows the one place that was searched. Once a file exists there, the same name
        // reads it, though the program folder still holds the other one.
        EXPECT_EQ(p.Local("PARAM1"), dir / "Configs/site");
        ASSERT_TRUE(WriteFile(dir / "Configs/site", "site_name fromconfigs\n"));
        // The expected error has to be cleared first, or the check after the second read would
        // still see it.
        ResetErrorStream(p.gs, p.cs);
        ReadConfigFile_E(p.gs, p.cs, "site", false, false, false, false);
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        EXPECT_EQ(TextOf(p, "site_name"), "fromconfigs");
    }
}
