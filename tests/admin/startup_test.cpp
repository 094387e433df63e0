// The main menu, the browse page and the configuration list they offer.
#include "admin/startup.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/cgi_util.h"
#include "foundation/text_helpers.h"
#include "initialised_pair.h"

namespace {

// MenuPair stores this text as the password file, and one wrong case below posts the same text as
// the proof. The tests use it to show that the stored digest is neither accepted as a proof nor
// sent out as one.
const char* const kDigest = "0123456789abcdef0123456789abcdef";

// A web request over an information folder with a stored password and a
// proof key, from a client that is not spared the password.
struct MenuPair : InitialisedPair {
    // No proof is given here and serverRequest is not set, so a test that wants the full menu must
    // set passwordGiven, or serverRequest together with a loopback address, before it calls a
    // step.
    MenuPair() {
        gs.webMode = true;
        gs.programName = "quorvel";
        gs.clientAddress = "192.0.2.7";
        gs.httpMethod = "GET";
        std::filesystem::create_directories(info / "Configs");
        EXPECT_TRUE(WriteFile(info / "QuorvelPassword", kDigest));
        EXPECT_TRUE(WriteFile(info / "QuorvelProofKey", std::string(16, 'k')));
    }
    // With the default text the file holds a single line end, so the configuration sets no
    // options. A failed ASSERT leaves only this helper, not the test that called it.
    void AddConfig(const std::string& name, const std::string& text = "") {
        ASSERT_TRUE(WriteFile(info / ("Configs/" + name), text + "\n"));
    }
    void Post(std::initializer_list<std::pair<const char*, const char*>> variables) {
        gs.httpMethod = "POST";
        for (const auto& v : variables) gs.cgiVariables[v.first] = v.second;
    }
    // The names come back as a set, so comparisons ignore the order of gs.configurations and would
    // not notice a name listed twice.
    std::set<std::string> Listed() {
        std::set<std::string> names;
        for (const auto& entry : gs.configurations) names.insert(entry->fileName.c_str());
        return names;
    }
    // Runs a step that may send a page; returns the page.
    template <typename Step>
    std::string Page(Step step) {
        std::ostringstream out;
        // The stream lives only as long as this call. The pointer is cleared again before
        // returning, so gs never keeps the address of a destroyed stream.
        gs.redirectStream = &out;
        step(gs, cs);
        gs.redirectStream = nullptr;
        return out.str();
    }
    std::string Menu(bool limited) {
        return Page([limited](GlobalsStruct& g, ConfigStruct& c) { MainMenu_E(g, c, limited); });
    }
    // A page that was sent in full also ends with errorFlag set, and only the kNoErrorExit mark in
    // the error text tells it from a real error. Tests must therefore not take the flag alone as a
    // failure after a page.
    bool EndedInOrder() { return gs.errorFlag && Contains(ErrorText(), kNoErrorExit); }
    std::string ErrorText() const { return p.ErrorText(); }
};

std::vector<std::string> ProofsOf(const std::string& page) {
    std::vector<std::string> proofs;
    // The pattern depends on the exact order of the attributes. It also matches an empty value, so
    // a form with a blank proof adds an empty string to the result instead of dropping out of the
    // count.
    std::regex field("<input name=password_checksum type=hidden value=\"([^\"]*)\">");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), field); it != std::sregex_iterator(); ++it)
        proofs.push_back((*it)[1]);
    return proofs;
}

}  // namespace

TEST(ReadConfigurations, ListsConfigurationsAndSkipsOtherFiles) {
    MenuPair p;
    p.AddConfig("site1");
    p.AddConfig("site2", "hide_in_user_menu true");
    // These files have no options in them, so only their names can keep them out. They must not
    // turn up among the unreadable ones either, which the count of one below checks.
    for (const char* other : {"ccsecurity", "a^b", "old~", "xhidden", "QuorvelPassword", "interview", "Icon\r"})
        p.AddConfig(other);
    // The unknown option makes this file fail to read. The scan records its name in
    // unreadableConfigurations and goes on with errorFlag clear, so one bad file does not cost the
    // user the rest of the list.
    p.AddConfig("broken", "no_such_option_here 1");
    ReadConfigurations_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
    EXPECT_EQ(p.Listed(), (std::set<std::string>{"site1", "site2"}));
    ASSERT_EQ(p.gs.unreadableConfigurations.size(), 1u);
    EXPECT_EQ(std::string(p.gs.unreadableConfigurations[0].c_str()), "broken");
    for (const auto& entry : p.gs.configurations)
        EXPECT_EQ(entry->hiddenInUserMenu, entry->fileName == "site2") << entry->fileName.c_str();
    // Reading the configurations must not leave the name of one of them in the caller's own
    // settings.
    EXPECT_EQ(std::string(p.cs.config_name.c_str()), "");

    // A second scan keeps the first one's list.
    p.AddConfig("site3");
    ReadConfigurations_E(p.gs, p.cs);
    EXPECT_EQ(p.Listed().count("site3"), 0u);
}

TEST(ReadConfigurations, EmptyListIsScannedAgainAndFolderIsMade) {
    MenuPair p;
    // The constructor made this folder. Removing it shows that the scan creates it again instead
    // of failing.
    std::filesystem::remove_all(p.info / "Configs");
    ReadConfigurations_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
    EXPECT_TRUE(std::filesystem::is_directory(p.info / "Configs"));
    EXPECT_TRUE(p.gs.configurations.empty());
    p.AddConfig("late");
    // An empty list does not count as a finished scan, so this call reads the folder again and
    // finds the new file. Once the list has an entry, later calls keep it as it is.
    ReadConfigurations_E(p.gs, p.cs);
    EXPECT_EQ(p.Listed(), (std::set<std::string>{"late"}));
}

// For tom only tom-access passes: the bare name and the one with a blank after the user name do
// not. An empty user and administrator both see all four.
TEST(ReadConfigurations, RemoteUserSeesOnlyItsOwnConfigurations) {
    struct Case {
        const char* user;
        std::set<std::string> listed;
    } cases[] = {
        {"tom", {"tom-access"}},
        {"", {"tom-access", "tom", "tom access", "bob-access"}},
        {"administrator", {"tom-access", "tom", "tom access", "bob-access"}},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh pair, because a list that already has entries would be kept and
        // the next user would get the previous user's result.
        MenuPair p;
        for (const char* name : {"tom-access", "tom", "tom access", "bob-access"})
            p.AddConfig(name, "show_only_remote_user_configurations true");
        setenv("REMOTE_USER", c.user, 1);
        ReadConfigurations_E(p.gs, p.cs);
        // The environment belongs to the whole process. It is cleared before the ASSERT, which may
        // leave the test, so that REMOTE_USER cannot reach the tests that run later.
        unsetenv("REMOTE_USER");
        ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
        EXPECT_EQ(p.Listed(), c.listed) << c.user;
    }
}

TEST(GenerateConfigurationsMenu, FiltersMarksTheExactNameAndEscapes) {
    MenuPair p;
    // The two names differ only in case, so this test needs a file system that tells them apart.
    // The menu must mark just the one that matches exactly.
    p.AddConfig("Site");
    p.AddConfig("site");
    p.AddConfig("locked", "require_password true");
    p.AddConfig("hidden1", "hide_in_user_menu true");
    p.AddConfig("x\"y<z>");
    ReadConfigurations_E(p.gs, p.cs);
    ASSERT_FALSE(p.gs.errorFlag) << p.Reported();
    std::string all = p.Page([](GlobalsStruct& g, ConfigStruct& c) {
        GenerateConfigurationsMenu_E(g, c, "rfcf", "site", "", true, true, false);
    });
    // The blank first option is marked selected and so is "site" further down. In a list that
    // allows one choice, browsers take the last marked option, so "site" is what the user sees,
    // and the blank one counts only when no name matches.
    EXPECT_TRUE(StartsWith(all, "<select name=\"rfcf\">\n  <option selected>\n")) << all;
    EXPECT_TRUE(Contains(all, "<option selected value=\"site\">site\n")) << all;
    EXPECT_TRUE(Contains(all, "<option value=\"Site\">Site\n")) << all;
    EXPECT_TRUE(Contains(all, "<option value=\"x&quot;y&lt;z&gt;\">x&quot;y&lt;z&gt;\n")) << all;
    EXPECT_FALSE(Contains(all, "<z>")) << all;
    EXPECT_TRUE(Contains(all, "locked") && Contains(all, "hidden1")) << all;

    // With these flags the menu leaves out the configurations that need a password or are hidden,
    // and it has no blank option at the top.
    std::string user = p.Page([](GlobalsStruct& g, ConfigStruct& c) {
        GenerateConfigurationsMenu_E(g, c, "rfcf", "", "", false, false, true);
    });
    EXPECT_FALSE(Contains(user, "locked") || Contains(user, "hidden1") || Contains(user, "<option selected"))
        << user;
    std::string typed = p.Page([](GlobalsStruct& g, ConfigStruct& c) {
        GenerateConfigurationsMenu_E(g, c, "rfcf", "", "browselog", true, false, false);
    });
    // A menu for which no configuration qualifies is still a complete, empty select element, so
    // the form around it stays well formed. ConfigurationsExist has to agree with the menu, as the
    // next two checks show.
    EXPECT_EQ(typed, "<select name=\"rfcf\">\n</select>");
    EXPECT_TRUE(ConfigurationsExist(p.gs, "browsedatabase", false));
    EXPECT_FALSE(ConfigurationsExist(p.gs, "browselog", true));
}

TEST(MainMenu, FullMenuWithoutConfigurationsOffersTheStartButtons) {
    MenuPair p;
    p.gs.passwordGiven = true;
    // passwordGiven opens the full menu. serverRequest is there for the admin button, which a CGI
    // run does not get.
    p.gs.serverRequest = true;
    std::string page = p.Menu(false);
    ASSERT_TRUE(p.EndedInOrder()) << p.ErrorText();
    for (const char* button : {"quickstart", "create", "modifyprefs", "modifydefaultconfig", "scheduling", "admin",
                               "viewdocs"})
        EXPECT_TRUE(Contains(page, std::string("<input type=submit name=") + button + " value=")) << button;
    // These rows act on an existing configuration, so they are left out while there is none.
    for (const char* absent : {"browsedatabase", "name=open", "name=delete"})
        EXPECT_FALSE(Contains(page, absent)) << absent;
    EXPECT_TRUE(Contains(page, "Administrative Menu</title>")) << page;
    EXPECT_TRUE(Contains(page, "<input type=hidden name=i value=\"createconfig\">")) << page;
    EXPECT_TRUE(Contains(page, "<input type=hidden name=ip value=\"defaultconfig\">")) << page;

    std::vector<std::string> proofs = ProofsOf(page);
    EXPECT_EQ(proofs.size(), CountOf(page, "<form "));
    // One form for each of the seven buttons checked above, and each form carries its own proof
    // field.
    EXPECT_EQ(proofs.size(), 7u);
    for (const std::string& proof : proofs) {
        EXPECT_TRUE(MatchesRegex(proof, "^[0-9a-f]{32}$")) << proof;
        EXPECT_EQ(proof, proofs[0]);
        // The proof has the same shape as the stored digest, 32 lowercase hex digits, so only this
        // comparison would catch a page that gave away the stored text itself.
        EXPECT_NE(proof, kDigest);
    }
}

TEST(MainMenu, RowsOfListedConfigurationsAndTheUnreadableOnesEscaped) {
    MenuPair p;
    p.gs.passwordGiven = true;
    p.AddConfig("site1");
    p.AddConfig("locked", "require_password true");
    // The name holds markup and the content cannot be read, so this one entry tests both the
    // separate list of unreadable configurations and its escaping.
    p.AddConfig("a<b>c", "no_such_option_here 1");
    std::string page = p.Menu(false);
    ASSERT_TRUE(p.EndedInOrder()) << p.ErrorText();
    for (const char* button : {"browsedatabase", "open", "delete"})
        EXPECT_TRUE(Contains(page, std::string("<input type=submit name=") + button + " value=")) << button;
    EXPECT_TRUE(Contains(page, "<select name=\"iso\">")) << page;
    EXPECT_FALSE(Contains(page, "name=admin ")) << "a CGI run has no web server to administer";
    EXPECT_EQ(CountOf(page, "value=\"locked\""), 3u) << "offered to view, open and delete in the full menu";
    // The same name is encoded in two ways. In the address the quotes become %22, < becomes %3C
    // and > becomes %3E, while the visible text uses &lt; and &gt;.
    EXPECT_TRUE(Contains(page, "<a href=\"quorvel?rfcf+%22a%3Cb%3Ec%22\">a&lt;b&gt;c</a>")) << page;
    EXPECT_FALSE(Contains(page, "a<b>c")) << page;
}

TEST(MainMenu, UserMenuShowsOnlyTheViewRowOrBecomesAView) {
    MenuPair p;
    p.AddConfig("only");
    std::string page = p.Menu(true);
    // With a single visible configuration the menu sends no page. It rewrites splitArgs into a
    // view command for that configuration and leaves errorFlag clear, so the caller can go on and
    // run it.
    EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(page, "");
    ASSERT_EQ(p.gs.splitArgs.size(), 3u);
    EXPECT_EQ(std::string(p.gs.splitArgs[1].c_str()), "view");
    EXPECT_EQ(std::string(p.gs.splitArgs[2].c_str()), "only");

    MenuPair q;
    // The only configuration is hidden, so there is nothing to turn into a view. The page is sent
    // after all, with an empty list.
    q.AddConfig("hidden1", "hide_in_user_menu true");
    page = q.Menu(true);
    ASSERT_TRUE(q.EndedInOrder()) << q.ErrorText();
    EXPECT_TRUE(Contains(page, "Statistics</title>")) << page;
    EXPECT_TRUE(Contains(page, "<select name=\"rfcf\">\n</select>")) << page;
    EXPECT_FALSE(Contains(page, "name=quickstart") || Contains(page, "name=open")) << page;
}

TEST(MainMenu, FullMenuOnlyForAProvenOrExemptRequest) {
    {
        MenuPair p;
        // A request without any password field is asked for one. The hidden check_password field
        // in that form marks the answer as a password attempt.
        std::string page = p.Menu(false);
        ASSERT_TRUE(p.EndedInOrder()) << p.ErrorText();
        EXPECT_TRUE(Contains(page, "type=password name=password>")) << page;
        EXPECT_TRUE(Contains(page, "<input type=hidden name=check_password value=t>")) << page;
        EXPECT_TRUE(Contains(page, "method=POST")) << page;
        EXPECT_FALSE(Contains(page, "name=create")) << page;
    }
    // Each of these requests brings a password field of some kind, and none of them proves
    // anything: a wrong password, the stored digest used as a proof, a short proof sent by GET,
    // and a field with a similar name. They end in an error with no page at all, not in a second
    // prompt.
    struct Case {
        const char* method;
        const char* field;
        const char* value;
    } wrong[] = {
        {"POST", "password", "wrong"},
        {"POST", "password_checksum", kDigest},
        {"GET", "password_checksum", "0123"},
        {"POST", "password1", "x"},
    };
    for (const Case& c : wrong) {
        MenuPair p;
        p.gs.httpMethod = c.method;
        p.gs.cgiVariables[c.field] = c.value;
        // Only the password case sends "t" here, as the prompt's own form does. The others leave
        // the mark empty and must be refused all the same.
        p.gs.cgiVariables["check_password"] = std::string(c.field) == "password" ? "t" : "";
        std::string page = p.Menu(false);
        EXPECT_EQ(page, "") << c.field;
        EXPECT_TRUE(p.gs.errorFlag);
        EXPECT_TRUE(Contains(p.ErrorText(), "ERROR_INCORRECT_PASSWORD")) << c.field << ": " << p.ErrorText();
    }
    // The built-in server's loopback peer is spared the prompt.
    MenuPair local;
    local.gs.serverRequest = true;
    local.gs.clientAddress = "127.0.0.1";
    std::string page = local.Menu(false);
    ASSERT_TRUE(local.EndedInOrder()) << local.ErrorText();
    EXPECT_TRUE(Contains(page, "name=create")) << page;
    EXPECT_FALSE(local.gs.passwordGiven) << "exempt, never password-given";
}

TEST(MenuRowPieces, StartMiddleAndEnd) {
    MenuPair p;
    std::string row = p.Page([](GlobalsStruct& g, ConfigStruct& c) {
        StartStartupPageCommand_E(g, c);
        MiddleStartupPageCommand_E(g, c);
        EndStartupPageCommand_E(g, c);
    });
    // The three pieces must join into one complete table row with its form opened and closed. No
    // password was given, so the proof field is still written but its value is empty.
    EXPECT_EQ(row,
              "<tr>\n<form action=\"quorvel\" method=POST>\n"
              "<input name=password_checksum type=hidden value=\"\">\n"
              "<td align=right valign=center bgcolor=#ffffff valign=middle>\n"
              "</td><td bgcolor=#ffffff align=left valign=center>\n"
              "</td>\n</form>\n</tr>\n");
}

TEST(StartupBrowse, AsksForAConfigurationWithoutProof) {
    MenuPair p;
    // The request does have the proof, so the missing password_checksum below shows that this page
    // leaves it out by choice. Viewing statistics needs only a configuration name.
    p.gs.passwordGiven = true;
    std::string page = p.Page([](GlobalsStruct& g, ConfigStruct& c) { StartupBrowse_E(g, c, false); });
    ASSERT_TRUE(p.EndedInOrder()) << p.ErrorText();
    EXPECT_TRUE(Contains(page, "<title>Quorvel: Browse Statistics</title>")) << page;
    EXPECT_TRUE(Contains(page, "<input type=text name=rfcf>")) << page;
    EXPECT_TRUE(Contains(page, "<input type=submit name=browsedatabase value=\"View Statistics\">")) << page;
    EXPECT_FALSE(Contains(page, "password_checksum")) << page;
}
