// The configuration, preferences and default-configuration pages: what each
// variant draws, when the page saves, and the names it refuses.
#include "admin/config_page.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "config/config_types.h"
#include "foundation/page_buffer.h"
#include "foundation/process_globals.h"
#include "initialised_pair.h"
#include "log/scan_log_info.h"

namespace {

// A web request's pair whose page goes into a buffer, with a server
// directory for the buttons and the default configuration in the
// information directory: a loopback client of the built-in server, which
// may see the pages.
struct PagePair : InitialisedPair {
    TempDir server;
    // Must stay above scopedDefault, whose initialiser reads it. Members are built in declaration
    // order, after the InitialisedPair base, so swapping the two would pass on a string that does
    // not exist yet.
    std::string defaultFile = std::string(GetQuorvelInfoDirectory().c_str()) + "QuorvelDefaultConfig";
    ScopedDefaultConfigFilename scopedDefault{defaultFile};
    // Owned by this pair. It is created in the constructor body rather than in an initialiser,
    // because the buffer is built on gs and cs after the web request has been set up in them.
    PageBuffer* page = nullptr;

    PagePair() {
        // Applied before webMode is turned on, for the reason given at Set().
        Apply("ssd \"" + server.path() + "/\" ssu /qv/");
        gs.webMode = true;
        // Together with the loopback address and no forwarding, this is what gets the pages shown
        // without a password. The client table in OnlyTheAdministratorSeesThePagesOrScansTheLog
        // has the other combinations.
        gs.serverRequest = true;
        gs.clientAddress = "127.0.0.1";
        gs.programName = "/quorvel";
        gs.httpMethod = "GET";
        page = new PageBuffer(gs, cs, 10000);
        // gs only borrows the buffer, and the page code is handed no buffer of its own. A test
        // that reads the page text relies on this pointer and on page naming the same object.
        gs.currentPageBuffer = page;
    }
    ~PagePair() {
        // Unhooked before the delete. The base class is destroyed after this body, so gs would
        // otherwise still hold a pointer to freed memory while it is torn down.
        gs.currentPageBuffer = nullptr;
        delete page;
    }
    // Options as the console sets them (a web request may not).
    void Set(const std::string& text) {
        // webMode is off just for this Apply and is then set to true outright, not restored to an
        // earlier value.
        gs.webMode = false;
        Apply(text);
        gs.webMode = true;
    }
    std::string Draw(bool preferences, bool defaultConfig) {
        // The null argument is the place of the ScanLogInfo, so Draw never asks for a log scan.
        // Tests that want one call GenerateMainConfigPage_E themselves.
        GenerateMainConfigPage_E(gs, cs, nullptr, preferences, defaultConfig);
        return page->GetString();
    }
    // The name is joined on as it is, with no encoding. An empty name gives the Configs folder
    // itself, which the tests use to create it or to see whether it is empty.
    std::string ConfigPath(const std::string& name) {
        return std::string(GetQuorvelInfoDirectory().c_str()) + "Configs/" + name;
    }
};

int Count(const std::string& text, const std::string& piece) {
    int n = 0;
    // The search moves on by one character, not by the length of the piece, so overlapping matches
    // count: "aa" occurs twice in "aaa".
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
    return n;
}

}  // namespace

TEST(GenerateMainConfigPage, EachVariantDrawsItsTitleFieldsButtonsAndPanel) {
    struct Case {
        bool preferences, defaultConfig;
        const char* activeCategory;
        std::vector<std::string> present, absent;
        int buttons;
    } cases[] = {
        {false,
         false,
         "menu",
         {"<title>Quorvel", "Configuration page for site1</title>", "Configuration: site1</font>",
          "<input type=hidden name=i value=configpage>", "<input type=hidden name=ip value=configpage>",
          "name=gotocatmenu", "name=gotocatoverview", "name=gotocatlogsource", "name=gotocatstatsmisc",
          "<input type=submit name=mainmenu value=\"Admin\">", "name=rebuilddb", "<font size=+2>\nMenu</font>",
          "<form action=\"/quorvel\" method=POST>", "<input name=password_checksum type=hidden value=\"\">"},
         {"name=bfip", "gotocatglobal_server", "gotocatcommandline", "gotocatinternal", "gotocatobsolete"},
         19},
        {true,
         false,
         "global_server",
         {"; Preferences</title>", "Preferences</font>", "<input type=hidden name=i value=preferences>",
          "<input type=hidden name=bfip value=preferences>", "name=gotocatglobal_misc",
          "<font size=+2>\nGlobal Server Options</font>"},
         {"gotocatmenu", "gotocatoverview", "gotocatlogsource"},
         4},
        // The default configuration has no menu: "menu" shows the log source.
        {false,
         true,
         "menu",
         {"; Default Configuration</title>", "<input type=hidden name=bfip value=defaultconfig>",
          "name=gotocatlogsource", "<font size=+2>\nLog Source Options</font>"},
         {"gotocatmenu", "gotocatoverview", "gotocatglobal_server", "name=rebuilddb"},
         17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activeCategory);
        PagePair p;
        // The name site1 shows up again in the title, in the heading and in the file path checked
        // below. Each case gets a new pair because drawing can change the active category.
        p.Set(std::string("cn site1 ac ") + c.activeCategory);
        std::string page = p.Draw(c.preferences, c.defaultConfig);
        EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
        for (const std::string& piece : c.present) EXPECT_NE(page.find(piece), std::string::npos) << piece;
        for (const std::string& piece : c.absent) EXPECT_EQ(page.find(piece), std::string::npos) << piece;
        // Both counts have to match the expected number, so a button drawn without its width and
        // height fails even though the image input itself is there.
        EXPECT_EQ(Count(page, "<input type=image"), c.buttons);
        EXPECT_EQ(Count(page, "width=104 height=19"), c.buttons);
        // The hidden rfcf field holds the file the page stands for: the default configuration file
        // for both the preferences and the default configuration, and Configs/site1 for the first
        // case.
        std::string rfcf = c.preferences || c.defaultConfig ? p.defaultFile : p.ConfigPath("site1");
        EXPECT_NE(page.find("<input type=hidden name=rfcf value=\"" + rfcf + "\">"), std::string::npos);
        // The closing tags show that drawing ran to the end and did not stop part of the way
        // through.
        EXPECT_NE(page.find("</body>\n</html>\n"), std::string::npos);
    }
}

TEST(GenerateMainConfigPage, SavesOnlyForAPostWithThePassword) {
    struct Case {
        const char* method;
        bool passwordGiven;
        bool written;
    } cases[] = {{"GET", false, false}, {"GET", true, false}, {"POST", false, false}, {"POST", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.passwordGiven ? " with proof" : ""));
        PagePair p;
        p.Set("cn \"\" ac logsource");
        p.gs.httpMethod = c.method;
        p.gs.passwordGiven = c.passwordGiven;
        std::string page = p.Draw(false, false);
        EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
        // A configuration without a name is the untitled one.
        EXPECT_NE(page.find("Configuration: untitled"), std::string::npos);
        // stat is used instead of a plain existence test because the permission bits are needed
        // too. The structure is filled in only when the call returns 0, so the mode is read inside
        // the check on exists.
        struct stat info;
        bool exists = stat(p.ConfigPath("untitled").c_str(), &info) == 0;
        EXPECT_EQ(exists, c.written);
        if (exists) {
            // The mask drops the file type and keeps the permission, set-id and sticky bits. The
            // file must come out readable and writable by its owner and by nobody else.
            EXPECT_EQ(info.st_mode & 07777, 0600u);
        }
        // Holds for the written case too: saving an ordinary configuration must leave the default
        // configuration file alone.
        EXPECT_FALSE(std::filesystem::exists(p.defaultFile));
    }
}

TEST(GenerateMainConfigPage, PreferencesSaveTheDefaultConfigurationFile) {
    PagePair p;
    p.Set("ac global_server");
    p.gs.httpMethod = "POST";
    p.gs.passwordGiven = true;
    p.Draw(true, false);
    EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
    EXPECT_TRUE(std::filesystem::exists(p.defaultFile));
    // No name was set, so an ordinary save would have gone to Configs/untitled, as in the test
    // above. Its absence shows that the preferences took the other path.
    EXPECT_FALSE(std::filesystem::exists(p.ConfigPath("untitled")));
    // The preferences give no configuration name to every later run.
    std::ifstream saved(p.defaultFile);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("untitled"), std::string::npos);
}

TEST(GenerateMainConfigPage, RefusesToSaveUnderAnUnsafeName) {
    // Path dividers and leading dots are tried both as written and percent-encoded (%2f is a
    // slash, %2e a dot), then control characters, a blank at the end, and 250 bytes, one more than
    // the longest name accepted below.
    const std::vector<std::string> names = {"a/b",     "a\\b",   "..",    ".hidden",          "a%2fb",
                                            "%2e%2e",  "tab\tname", "x%01y", "ends in blank ", std::string(250, 'a')};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        PagePair p;
        p.Set("ac logsource");
        // Some of these names hold blanks, a tab or a backslash, so OptionSetting builds the
        // setting text instead of the name being joined onto the option by hand.
        p.Set(OptionSetting("config_name", sstring(name.c_str())).c_str());
        p.gs.httpMethod = "POST";
        p.gs.passwordGiven = true;
        std::string page = p.Draw(false, false);
        EXPECT_TRUE(p.gs.errorFlag);
        std::string reported = p.p.ErrorText();
        // One of the three error names is enough. The test does not fix which name gets which
        // error.
        EXPECT_TRUE(reported.find("ERROR_BAD_CONFIG_NAME") != std::string::npos ||
                    reported.find("ERROR_CONFIG_NAME_TOO_LONG") != std::string::npos ||
                    reported.find("ERROR_CONFIG_NAME_ENDS_IN_SPACE") != std::string::npos)
            << reported;
        // A refused name leaves no half-drawn page behind.
        EXPECT_EQ(page, "");
        // Passes when the Configs folder is missing or is there but empty. The existence test has
        // to come first, since is_empty throws on a path that does not exist.
        EXPECT_FALSE(std::filesystem::exists(p.ConfigPath("")) &&
                     !std::filesystem::is_empty(p.ConfigPath("")));
    }
    // 249 bytes and a blank inside are fine.
    for (const std::string& name : {std::string(249, 'b'), std::string("my site")}) {
        PagePair p;
        p.Set("ac logsource");
        p.Set(OptionSetting("config_name", sstring(name.c_str())).c_str());
        p.gs.httpMethod = "POST";
        p.gs.passwordGiven = true;
        p.Draw(false, false);
        EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
        EXPECT_TRUE(std::filesystem::exists(p.ConfigPath(name)));
    }
}

TEST(GenerateMainConfigPage, NamesAndValuesAreInert) {
    PagePair p;
    p.Set("ac logsource");
    // The name holds no divider and does not start with a dot, so it is accepted. It has to be
    // escaped both as text in the title and inside the quoted rfcf value.
    p.Set(OptionSetting("config_name", "a\"><b>zz").c_str());
    p.gs.clickedCategory = "\"><b>zz";
    std::string page = p.Draw(false, false);
    EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
    EXPECT_EQ(page.find("<b>zz"), std::string::npos);
    EXPECT_NE(page.find("Configuration page for a&quot;&gt;&lt;b&gt;zz</title>"), std::string::npos);
    // The quote and bracket at the end belong to the input tag itself. Those from the name must
    // already have become entities.
    EXPECT_NE(page.find("Configs/a&quot;&gt;&lt;b&gt;zz\">"), std::string::npos);
    // The unknown category was not taken.
    EXPECT_EQ(std::string(p.cs.active_category.c_str()), "logsource");
}

TEST(GenerateMainConfigPage, ClickedCategoryBecomesActive) {
    PagePair p;
    p.Set("cn site1 ac menu");
    // The click wins over the "menu" set in the configuration, and cs itself is changed, not just
    // the page.
    p.gs.clickedCategory = "overview";
    std::string page = p.Draw(false, false);
    EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
    EXPECT_EQ(std::string(p.cs.active_category.c_str()), "overview");
    EXPECT_NE(page.find("<font size=+2>\nConfiguration Overview</font>"), std::string::npos);
    EXPECT_NE(page.find("Database built:</b></td><td>no</td>"), std::string::npos);
    EXPECT_NE(page.find("overview_act_button.gif"), std::string::npos);
    // Overview now has the _act_ picture. "menu_button.gif" is not part of "menu_act_button.gif",
    // so this match means the menu button is drawn in its inactive form.
    EXPECT_NE(page.find("menu_button.gif"), std::string::npos);
}

TEST(GenerateMainConfigPage, FileSetAsideByAddLogDataMustLieInTheConfigsFolder) {
    for (const char* name : {"/etc/passwd", "../QuorvelPassword", "%2e%2e/%2e%2e/etc/passwd"}) {
        SCOPED_TRACE(name);
        PagePair p;
        // The scratch option carries the mark rfcfBeforeAdd: followed by a file name. The three
        // names try an absolute path, a climb out of the folder, and the same climb
        // percent-encoded.
        p.cs.internal_scratch_option = sstring("rfcfBeforeAdd:") + name;
        std::string page = p.Draw(false, false);
        EXPECT_TRUE(p.gs.errorFlag);
        EXPECT_NE(p.p.ErrorText().find("ERROR_DIR_DIVIDER_IN_CGI"), std::string::npos);
        // Text that a Unix password file normally contains, so finding it would mean the file had
        // been read into the page.
        EXPECT_EQ(page.find("root:"), std::string::npos);
    }
    // One of the Configs folder is read back and the mark cleared.
    PagePair p;
    std::filesystem::create_directories(p.ConfigPath(""));
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before Draw reads it.
    std::ofstream(p.ConfigPath("saved")) << "config_name saved\nactive_category logformat\n";
    p.cs.internal_scratch_option = "rfcfBeforeAdd:saved";
    std::string page = p.Draw(false, false);
    EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
    EXPECT_EQ(std::string(p.cs.internal_scratch_option.c_str()), "");
    // The configuration had no name before the draw, so this one can only have come from the file.
    // The request is a plain GET without a password.
    EXPECT_NE(page.find("Configuration: saved"), std::string::npos);
}

TEST(GenerateMainConfigPage, ScanReadsTheLogAndShowsTheOverview) {
    PagePair p;
    TempDir logs;
    const std::string head = "10.0.0.1 - - [03/Mar/1999:09:34:56 -0000] \"GET ";
    const std::string tail = " HTTP/1.0\" 200 1 \"-\" \"x\"\n";
    std::ofstream(logs / "LOG") << head << "/a.html" << tail << head << "/x/y/z.html" << tail;
    // OptionSetting returns the option name, a blank and the value. Cutting 13 characters removes
    // "log_pathname" (12) and the blank, leaving the written value to follow "lp".
    p.Set("lff ApacheExtended dfi 1 page extended2 0 9 f f crg 1 cn site1 ac menu lp " +
          std::string(OptionSetting("log_pathname", sstring((logs / "LOG").c_str())).c_str()).substr(13));
    ScanLogInfo scan(&p.gs, &p.cs);
    GenerateMainConfigPage_E(p.gs, p.cs, &scan, false, false);
    std::string page = p.page->GetString();
    EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
    EXPECT_EQ(scan.acceptedEntries, 2);
    // The configuration was set to "menu". Passing a scan makes the page switch to the overview,
    // where the results are shown.
    EXPECT_EQ(std::string(p.cs.active_category.c_str()), "overview");
    EXPECT_NE(page.find("Entries accepted by the filters:</b></td><td>2</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("Depth of"), std::string::npos);
    EXPECT_NE(page.find("overview_act_button.gif"), std::string::npos);
    // A display, not a save: nothing in Configs.
    EXPECT_FALSE(std::filesystem::exists(p.ConfigPath("site1")));
}

TEST(GenerateMainConfigPage, OnlyTheAdministratorSeesThePagesOrScansTheLog) {
    struct Client {
        const char* name;
        bool server;
        const char* address;
        bool forwarded, proof;
        const char* trusted;
        // The rows add up to this rule: the password proof is enough, and so is a trusted address
        // or a loopback client of the built-in server, but forwarding takes away the last two.
        // Loopback alone, without the built-in server, is not enough.
        bool shown;
    } clients[] = {
        {"loopback client of the server", true, "127.0.0.1", false, false, "", true},
        {"trusted host", false, "192.0.2.9", false, false, "192.0.2.9", true},
        {"outside client with the proof", false, "192.0.2.7", false, true, "", true},
        {"outside client", false, "192.0.2.7", false, false, "", false},
        {"CGI from this machine", false, "127.0.0.1", false, false, "", false},
        {"server client behind a proxy", true, "127.0.0.1", true, false, "", false},
        {"trusted host behind a proxy", false, "192.0.2.9", true, false, "192.0.2.9", false},
    };
    struct Variant {
        const char* name;
        bool preferences, defaultConfig, scan;
    } variants[] = {{"configuration page with a scan", false, false, true},
                    {"category", false, false, false},
                    {"preferences", true, false, false},
                    {"default configuration", false, true, false}};
    for (const Client& c : clients) {
        for (const Variant& v : variants) {
            SCOPED_TRACE(std::string(c.name) + ", " + v.name);
            PagePair p;
            TempDir logs;
            // The log command creates this file, so its existence tells whether the command was
            // run.
            std::string marker = logs / "ran";
            // The trusted host is cut out of its setting as in the scan test: 3 characters cover
            // "th" and the blank. The settings go in before the client fields below replace the
            // constructor's loopback client.
            p.Set("cn site1 ac logsource lst Command th " + std::string(OptionSetting("th", c.trusted).c_str()).substr(3) +
                  std::string(OptionSetting("lc", sstring(("touch " + marker + "; echo x").c_str())).c_str()));
            p.gs.serverRequest = c.server;
            p.gs.clientAddress = c.address;
            p.gs.requestForwarded = c.forwarded;
            p.gs.passwordGiven = c.proof;
            ScanLogInfo scan(&p.gs, &p.cs);
            // The scan object exists for each variant but is handed over only where the variant
            // asks for it, so scan.complete must stay false for the others.
            GenerateMainConfigPage_E(p.gs, p.cs, v.scan ? &scan : nullptr, v.preferences, v.defaultConfig);
            std::string page = p.page->GetString();
            EXPECT_EQ(std::filesystem::exists(marker), c.shown && v.scan);
            EXPECT_EQ(scan.complete, c.shown && v.scan);
            // The two spellings cover password fields with their attributes in either order.
            EXPECT_EQ(Contains(page, "name=password type=password") || Contains(page, "<input type=password"),
                      !c.shown)
                << page.substr(0, 3000);
            EXPECT_EQ(Contains(page, "name=gotocat"), c.shown);
            if (!c.shown) {
                // The marker path is part of the log command, so finding it in the page would mean
                // the command's text had been shown.
                EXPECT_FALSE(Contains(page, marker)) << "the log command is the administrator's";
                EXPECT_TRUE(p.gs.errorFlag);
                EXPECT_TRUE(Contains(p.p.ErrorText(), kNoErrorExit)) << p.p.ErrorText();
            }
        }
    }
}

TEST(AddConfigInfoTableRow, LabelExpandedValueAsItIs) {
    PagePair p;
    // The label goes through variable expansion but the value is written with its tags intact, so
    // a caller passing text from elsewhere has to escape it first.
    AddConfigInfoTableRow_E(p.gs, p.cs, "{OVERVIEW_DBTYPE_LABEL}", "<i>disk</i>");
    EXPECT_EQ(std::string(p.page->GetString()),
              "<tr><td align=right valign=top><b>Database type:</b></td><td><i>disk</i></td></tr>\n");
}

TEST(GetCategoryLabel, KnownNamesOnly) {
    PagePair p;
    EXPECT_EQ(std::string(GetCategoryLabel_E(p.gs, p.cs, "statsshow", true).c_str()), "Stats Show/Hide");
    EXPECT_EQ(std::string(GetCategoryLabel_E(p.gs, p.cs, "statsshow", false).c_str()), "Stats Show/Hide Options");
    EXPECT_EQ(std::string(GetCategoryLabel_E(p.gs, p.cs, "menu", true).c_str()), "Menu");
    // An unknown name comes back unchanged and without an error. This one looks like a variable,
    // which shows that the name itself is not expanded.
    EXPECT_EQ(std::string(GetCategoryLabel_E(p.gs, p.cs, "{VERSION}", true).c_str()), "{VERSION}");
    EXPECT_FALSE(p.gs.errorFlag);
}
