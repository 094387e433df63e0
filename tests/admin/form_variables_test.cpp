// Form variables of the administration pages: option text, pending changes,
// expanded rows, categories, navigation and the configuration a form names.
#include "admin/form_variables.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "admin/form_pair.h"
#include "config/read_config_file.h"

namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

// Hands the variables over one by one, as the form pass does, until an error.
std::string Handle(FormPair& p, const Variables& variables) {
    // Calls the handler for single variables directly, without the proof check of a whole form.
    // Tests that need the proof therefore set passwordGiven themselves.
    for (const auto& v : variables) {
        HandleCGIVariable_E(p.gs, p.cs, sstring(v.first.c_str(), v.first.size()),
                            sstring(v.second.c_str(), v.second.size()));
        // Stopping here keeps the first failure's error text from being overlaid by later
        // variables.
        if (p.gs.errorFlag) break;
    }
    // The text has gathered since the pair was made, not just in this call, and it is returned
    // after an error too.
    return p.gs.formOptionText.c_str();
}

// The numbered parts of one value: name_K_of_M with K zero-padded when M has two digits.
Variables Parts(const std::string& head, const std::string& word, int count) {
    Variables parts;
    for (int k = 1; k <= count; k++) {
        std::string number = std::to_string(k);
        // For example, part 1 of 12 of lfi-2 is named lfi-2_01_of_12, while part 1 of 3 of pcsc-3
        // is pcsc-3_1_of_3. With the zero, sorting the names as text keeps their numeric order;
        // otherwise 10 would come before 2.
        if (count >= 10 && k < 10) number = "0" + number;
        parts.push_back({head + "_" + number + "_" + word + "_" + std::to_string(count), "v" + std::to_string(k)});
    }
    return parts;
}

}  // namespace

TEST(FormVariables, OptionFieldsBecomeOptionText) {
    // Each field adds its option name, its value and a blank. Quotes appear when the value is
    // empty or holds a blank, and a percent sign becomes %25, so a%20b is written a%2520b. A
    // number after a dash becomes a word of its own: pcsc-3 gives "pcsc 3".
    struct Case {
        Variables variables;
        const char* text;
    } cases[] = {
        {{{"createdatabase", ""}}, "configuration_mode createdatabase "},
        {{{"generatehtml", "Generate"}}, "configuration_mode generate_html_files "},
        {{{"sn", "a b"}}, "sn \"a b\" "},
        {{{"sn", "a+b"}}, "sn a+b "},
        {{{"sn", "a%20b"}}, "sn a%2520b "},
        {{{"sn", ""}}, "sn \"\" "},
        {{{"pcsc-3", "x"}}, "pcsc 3 x "},
        {{{"LP", "x"}}, "LP x "},
        // Buttons and fields read elsewhere add nothing.
        {{{"save", "Save"}, {"password_checksum", "x"}, {"browsefor_lp", "Browse"}, {"using_scheduler", "t"}}, ""},
    };
    for (const Case& c : cases) {
        FormPair p;
        EXPECT_EQ(Handle(p, c.variables), c.text) << c.variables[0].first;
        EXPECT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
    }
}

TEST(FormVariables, OnlyOptionNamesBecomeOptionText) {
    // Names go into the option text without quotes, so the first one would otherwise smuggle in a
    // second option. The others have unknown names, stray characters or a suffix that is not a
    // single number.
    const char* names[] = {"x iso rfcfBeforeAdd:/etc/passwd", "nosuchoption", "lp;rm", "-lp", "lp-", "lf-3a",
                           "lp\"", "a<b>c", "sn-1-2", ""};
    for (const char* name : names) {
        FormPair p;
        EXPECT_EQ(Handle(p, {{name, "v"}}), "") << name;
        EXPECT_EQ(p.p.ErrorText(), "{ERROR_UNKNOWN_CONFIG_COMMAND}") << name;
        // The error reports the name just as it was posted, including quotes and angle brackets.
        EXPECT_EQ(p.p.Local("PARAM1"), name);
    }
}

TEST(FormVariables, NumberedPartsOfKnownOptionsAreJoined) {
    // The start gives the option, its number if there is one, two blanks and the first parts. In
    // the longer rows, v2 straight after v1 shows that the parts are joined by number and v10 does
    // not slip in between.
    struct Case {
        const char* head;
        const char* word;
        int count;
        const char* start;
    } cases[] = {
        {"lfi-2", "of", 12, "lfi 2  v1 v2 v3"},
        {"dfi-2", "of", 6, "dfi 2  v1 v2"},
        {"lf-4", "of", 18, "lf 4  v1 v2"},
        {"pcsc-3", "of", 3, "pcsc 3  v1 v2 v3 "},
        {"menu_button_color", "of", 3, "menu_button_color  v1 v2 v3 "},
    };
    for (const Case& c : cases) {
        FormPair p;
        std::string text = Handle(p, Parts(c.head, c.word, c.count));
        EXPECT_FALSE(p.gs.errorFlag) << c.head << ": " << p.p.ErrorText();
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix.
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << text;
    }
    // A missing part stops the pass.
    FormPair p;
    Variables parts = Parts("pcsc-3", "of", 3);
    // Removing part 2 makes part 3 arrive while part 2 is still due.
    parts.erase(parts.begin() + 1);
    Handle(p, parts);
    EXPECT_EQ(p.p.ErrorText(), "{ERROR_OUT_OF_SEQUENCE}");
}

// Every byte of a value reads back as it was posted.
TEST(FormVariables, ValuesComeBackUnchanged) {
    // These are characters with a meaning in option text, HTML or URL encoding, plus runs of
    // blanks and a tab that must not be trimmed or merged.
    std::vector<std::string> values = {"\"", "+", "&lt;", "#", "\\", "a b  c ", "It's", "%41", "a%20b",
                                       "&1;", "x\\\"y", "{config_password}", "tab\there"};
    // The sizes lie on both sides of 4096. The pattern has ten characters, so the value of 4097
    // bytes ends in a backslash, right where a closing quote would follow.
    for (size_t size : {1, 4096, 4097, 5000}) {
        std::string value;
        for (size_t i = 0; value.size() < size; i++) value += "a+b%\"#\\ &9"[i % 10];
        values.push_back(value);
    }
    for (const std::string& value : values) {
        FormPair p;
        // lp is a protected option, which a form without the password may not set.
        p.gs.passwordGiven = true;
        for (const char* option : {"iso", "lp"}) {
            // Handle adds to the text already there, so without this reset the lp round would read
            // the iso setting again.
            p.gs.formOptionText = sstring();
            Handle(p, {{option, value}});
            // Parses the text the handler built, so writing and reading are checked against each
            // other rather than against a fixed spelling.
            ReadConfigString_E(p.gs, p.cs, p.gs.formOptionText, "(internal CGI form config)", false, true, false,
                               false);
            ASSERT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
            const char* name = std::string(option) == "iso" ? "internal_scratch_option" : "log_pathname";
            // Comparing inside EXPECT_TRUE keeps a failure short: the message gives the size and
            // the first 40 characters instead of up to 5000 bytes.
            EXPECT_TRUE(p.Option(name) == value) << option << " " << value.size() << ": " << value.substr(0, 40);
        }
    }
}

TEST(FormVariables, EmptyPasswordFieldKeepsThePassword) {
    FormPair p;
    // An empty value normally clears an option, as sn does above. For a password field it means
    // that nothing was typed, so no text is added.
    EXPECT_EQ(Handle(p, {{"cp", ""}, {"cvsp", ""}, {"clp", ""}}), "");
    EXPECT_EQ(Handle(p, {{"cp", "new"}}), "cp new ");
    EXPECT_FALSE(p.gs.errorFlag);
}

// A checked clear box removes the stored password, only with the proof, and
// whatever the browser filled into the field beside it.
TEST(FormVariables, ClearBoxRemovesThePasswordWithTheProof) {
    for (bool proven : {false, true}) {
        SCOPED_TRACE(proven ? "with the proof" : "without the proof");
        FormPair p;
        // Stores both passwords directly, before the form arrives, so each round starts from known
        // values.
        ReadConfigString_E(p.gs, p.cs, "config_password old config_view_statistics_password kept", "(test)", false,
                           false, false, false);
        p.gs.passwordGiven = proven;
        Variables form = {{"clearpassword_cp", "t"}, {"cp", "filled"}, {"cvsp", ""}};
        // The variables are posted as well as handled one by one, so that handling one field can
        // take account of another in the same form, here cp and its clear box.
        for (const auto& v : form) p.Post({v});
        ReadConfigString_E(p.gs, p.cs, Handle(p, form).c_str(), "(internal CGI form config)", false, true, false,
                           false);
        ASSERT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
        // With the proof the box wins over "filled" and the password is emptied. Without it
        // neither the box nor the filled value takes effect, and "old" stays.
        EXPECT_EQ(p.Option("config_password"), proven ? "" : "old");
        EXPECT_EQ(p.Option("config_view_statistics_password"), "kept");
    }
    // Boxes that name no password option clear nothing.
    FormPair p;
    p.gs.passwordGiven = true;
    // The last entry names a real password option, but its value is empty, so the box counts as
    // unchecked.
    EXPECT_EQ(Handle(p, {{"clearpassword_sn", "t"}, {"clearpassword_rp", "t"}, {"clearpassword_", "t"},
                         {"clearpassword_cp", ""}}),
              "");
    EXPECT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
}

TEST(FormVariables, AdditionsAndDeletionsNeedTheProofAndABound) {
    // Filter numbers go up to 1000 and field numbers up to 100; larger ones are dropped. A missing
    // or malformed number counts as 0, as in addfilter and delfilter1x. The longest numbers exceed
    // a signed 64-bit value and must be dropped, not wrapped around.
    struct Case {
        const char* name;
        PendingChange slot;
        long recorded;  // -1: nothing recorded
    } cases[] = {
        {"delfilter12", kPendingDeleteFilter, 12},
        {"delfilter1x", kPendingDeleteFilter, 0},
        {"addfilter", kPendingInsertFilter, 0},
        {"addfilter1000", kPendingInsertFilter, 1000},
        {"addfilter1001", kPendingInsertFilter, -1},
        {"delfilter99999999999999999999", kPendingDeleteFilter, -1},
        {"delfield3", kPendingDeleteDatabaseField, 3},
        {"addfield101", kPendingInsertDatabaseField, -1},
        {"dellogfield100", kPendingDeleteLogField, 100},
        {"addlogfield101", kPendingInsertLogField, -1},
        {"addlogfield9223372036854775808", kPendingInsertLogField, -1},
    };
    for (const Case& c : cases) {
        for (bool proven : {false, true}) {
            FormPair p;
            p.gs.passwordGiven = proven;
            EXPECT_EQ(Handle(p, {{c.name, "x"}}), "");
            EXPECT_FALSE(p.gs.errorFlag);
            // All slots are checked, so a change recorded in the wrong place shows up too. With
            // the proof, delfilter12 puts 12 in the slot for deleting filters and leaves -1 in the
            // rest.
            for (long slot = 0; slot < kPendingChangeCount; slot++) {
                long expected = proven && slot == c.slot ? c.recorded : -1;
                EXPECT_EQ(p.gs.pendingChanges[slot], expected) << c.name << " slot " << slot;
            }
        }
    }
}

TEST(FormVariables, ExpandedRowsAreBounded) {
    FormPair p;
    // No proof is given: these buttons alter what the page displays, not the configuration.
    Handle(p, {{"expandfilter3", "x"},
               {"collapsefilter1001", "x"},
               {"expandlogfield101", "x"},
               {"collapselogfield100", "x"},
               {"expandfieldlimit7", "x"},
               {"collapsefieldlimit99999999999999999999", "x"},
               {"expandallfilters", "x"},
               {"collapsealllogfields", "x"}});
    EXPECT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
    // Rows are numbered from 1 in the form and from 0 in the state, so row 3 is stored as 2 and
    // log field 100 as 99. The field limits below keep their number unchanged, as 7 shows. Numbers
    // beyond the bound leave -1.
    EXPECT_EQ(p.gs.expandState.expandFilter, 2);
    EXPECT_EQ(p.gs.expandState.collapseFilter, -1);
    EXPECT_EQ(p.gs.expandState.expandLogField, -1);
    EXPECT_EQ(p.gs.expandState.collapseLogField, 99);
    EXPECT_EQ(p.gs.expandFieldLimit, 7);
    EXPECT_EQ(p.gs.collapseFieldLimit, -1);
    EXPECT_TRUE(p.gs.expandState.expandAllFilters);
    EXPECT_TRUE(p.gs.expandState.collapseAllLogFields);
    EXPECT_FALSE(p.gs.expandState.expandAllLogFields);
    EXPECT_EQ(p.gs.formOptionText, sstring());
}

TEST(FormVariables, CrossReferencePairsNeedTheProof) {
    // The first two names are two spellings of the same pair, 2 and 5. The others lack a second
    // number, overflow or have trailing text, and are passed over without an error.
    Variables boxes = {{"xref2x5", "on"}, {"xref2_5", "on"}, {"xref3", "on"}, {"xref99999999999999999999x1", "on"},
                       {"xref1x2y", "on"}};
    FormPair without;
    Handle(without, boxes);
    // The lists are created when a pair is first accepted, so a null pointer means that none was.
    EXPECT_EQ(without.gs.formXrefFields, nullptr);

    FormPair with;
    with.gs.passwordGiven = true;
    Handle(with, boxes);
    ASSERT_NE(with.gs.formXrefFields, nullptr);
    // The two lists run in parallel: entries at the same position form one pair.
    EXPECT_EQ(*with.gs.formXrefFields, std::vector<long>({2, 2}));
    EXPECT_EQ(*with.gs.formXrefFields2, std::vector<long>({5, 5}));
    EXPECT_FALSE(with.gs.errorFlag);
    // The lists are freed here and the pointers set to null, so that the record is left with no
    // dangling pointers when the pair is torn down.
    delete with.gs.formXrefFields;
    delete with.gs.formXrefFields2;
    with.gs.formXrefFields = with.gs.formXrefFields2 = nullptr;
}

TEST(FormVariables, OnlyKnownCategoriesCanBeClicked) {
    // A browser sends a click on an image button as two variables, name.x and name.y. Acting on .x
    // alone counts the click once. An unknown category is ignored, so its text cannot reach a page
    // as markup.
    struct Case {
        const char* name;
        const char* category;
    } cases[] = {
        {"gotocatlogsource.x", "logsource"}, {"gotocatlogsource.y", ""}, {"gotocatmenu.x", "menu"},
        {"gotocatoverview.x", "overview"},   {"gotocatstatscolors.x", "statscolors"},
        {"gotocat\"><b>zz.x", ""},           {"gotocatnosuch.x", ""},
    };
    for (const Case& c : cases) {
        FormPair p;
        EXPECT_EQ(Handle(p, {{c.name, "5"}}), "");
        EXPECT_FALSE(p.gs.errorFlag);
        EXPECT_EQ(std::string(p.gs.clickedCategory.c_str()), c.category) << c.name;
    }
}

TEST(FormVariables, NavigationLimitsAndBrowsing) {
    FormPair p;
    // Neither the proof nor any posted form is needed for these fields, and several navigation
    // flags can be set in one pass.
    Handle(p, {{"back", "Back"},
               {"jump", "Jump"},
               {"jumpto", "page 3"},
               {"singlelimit", "a"},
               {"singlelimit2", "b;c"},
               {"upone", "Up"}});
    EXPECT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
    EXPECT_TRUE(p.gs.navigateBack);
    EXPECT_TRUE(p.gs.navigateJump);
    EXPECT_FALSE(p.gs.navigateNext);
    EXPECT_EQ(p.gs.jumpTarget, sstring("page 3"));
    // Single limits are joined with semicolons in the order they arrive: "a" followed by "b;c"
    // gives "a;b;c".
    EXPECT_EQ(p.gs.singleLimitText, sstring("a;b;c"));
    EXPECT_TRUE(p.gs.browseInForm);
}

TEST(FormVariables, CancelTakesOnlyTheIdOfALiveRun) {
    TestPair other;
    FormPair p;
    // Lists the other run as resident, which is where the handler looks for the id. The list holds
    // a plain pointer to an object on this function's stack.
    p.gs.residentConfigurations.push_back(&other.gs);
    other.gs.config = &other.cs;
    std::string id = other.gs.statusPageId.c_str();
    ASSERT_EQ(id.size(), 32u);
    // These ids are too short, one character too long, of the right length but with a g that is no
    // hexadecimal digit, and well formed but belonging to no run.
    for (std::string name : {std::string("cancel_id_12"), "cancel_id_" + id + "0", "cancel_id_" + id.substr(1) + "g",
                             std::string("cancel_id_00000000000000000000000000000000")}) {
        Handle(p, {{name, "Cancel"}});
        EXPECT_FALSE(p.gs.errorFlag) << name;
        EXPECT_FALSE(other.gs.errorFlag) << name;
    }
    // The answer page goes straight to standard output, so it has to be captured there.
    testing::internal::CaptureStdout();
    Handle(p, {{"cancel_id_" + id, "Cancel"}});
    std::string page = testing::internal::GetCapturedStdout();
    // A run is cancelled by setting the error flag in its own record, not in that of the request
    // that asked for it.
    EXPECT_TRUE(other.gs.errorFlag);
    EXPECT_TRUE(Contains(page, "Operation Cancelled"));
    // The other run's record belongs to this function, so it is taken off the list before the pair
    // is torn down.
    p.gs.residentConfigurations.clear();
}

TEST(FormVariables, ConfigurationsNamedByTheFormStayInsideTheirFolders) {
    FormPair p;
    // A valid configuration just outside the Configs folder: if a name could reach it, reading it
    // would succeed without complaint.
    ASSERT_TRUE(WriteFile(p.info / "secret", "sn \"from outside\"\n"));
    std::filesystem::create_directories(p.info / "Configs");
    // Relative, absolute and percent-encoded ways out of the folder. The last name has no divider,
    // but its leading dot is refused with the same error.
    const char* refused[] = {"../QuorvelPassword", "../../etc/passwd", "/etc/passwd", "../secret",
                             "%2e%2e/secret",      "Configs/../secret", ".secret"};
    for (const char* name : refused) {
        FormPair q;
        Handle(q, {{"rfcf", name}});
        EXPECT_EQ(q.p.ErrorText(), "{ERROR_DIR_DIVIDER_IN_CGI}") << name;
        // A refused name is not remembered as the form's configuration either.
        EXPECT_EQ(q.gs.lastFormConfigFile, sstring());
    }

    ASSERT_TRUE(WriteFile(p.ConfigFile("site1"), "iso \"from site1\"\n"));
    // The counterpart to the refusals: a plain name is found in the Configs folder, its options
    // are applied and the name is remembered.
    Handle(p, {{"rfcf", "site1"}});
    EXPECT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
    EXPECT_EQ(p.Option("internal_scratch_option"), "from site1");
    EXPECT_EQ(p.gs.lastFormConfigFile, sstring("site1"));
}
