// A configuration through the administration pages as a person edits it:
// the create pages, the category buttons and their pictures, building and
// updating from the menu panel, and what requests without the proof, or with
// hostile names and files, may not do.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/admin_site.h"
#include "e2e/page_forms.h"

namespace {

// Bytes, mode and modification time (nanoseconds) of every file under
// QuorvelInfo outside the folders a display may write (pictures, output,
// temporary configurations); folders are listed by name and mode.
std::map<std::string, std::string> StoredState(const std::string& info) {
    std::map<std::string, std::string> state;
    for (const std::string& name : Names(info)) {
        std::string top = name.substr(0, name.find('/') + 1);
        if (top == "Output/" || top == "QuorvelRoot/" || top == "TempConfigs/") continue;
        struct stat s;
        if (lstat((info + "/" + name).c_str(), &s) != 0) continue;
        std::string entry = "mode " + std::to_string(s.st_mode & 07777);
        if (name.back() != '/')
            entry += " mtime " + std::to_string(s.st_mtim.tv_sec) + "." + std::to_string(s.st_mtim.tv_nsec) + "\n" +
                     ReadFile(info + "/" + name);
        state[name] = entry;
    }
    return state;
}

// The width and height a GIF file declares, or {0, 0} when it is none.
std::pair<int, int> GifSize(const std::string& path) {
    std::string bytes = ReadFile(path);
    if (bytes.size() < 10 || bytes.compare(0, 4, "GIF8") != 0) return {0, 0};
    auto word = [&](size_t at) {
        return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
    };
    return {word(6), word(8)};
}

// The value of a hidden or text field of a page.
std::string FieldValue(const std::string& page, const std::string& name) {
    std::smatch match;
    std::regex field("name=" + name + " [^>]*value=\"([^\"]*)\"");
    return std::regex_search(page, match, field) ? match[1].str() : std::string();
}

// The text of a row of the configuration overview.
std::string OverviewRow(const std::string& page, const std::string& label) {
    std::smatch match;
    std::regex row("<b>" + label + ":</b></td><td>([^<]*)</td>");
    return std::regex_search(page, match, row) ? match[1].str() : std::string("(no row " + label + ")");
}

class AdminConfigE2E : public AdminSite {
protected:
    void SetUp() override {
        AdminSite::SetUp();
        if (HasFatalFailure()) return;
        proof = MenuProof(ChoosePassword());
        ASSERT_FALSE(proof.empty());
    }
    // A POST from this machine's page: the form's fields and its proof.
    std::string Send(const std::string& body) { return Post("/", body + "&password_checksum=" + proof); }
    std::string Info() const { return t / "QuorvelInfo"; }
    std::string Config(const std::string& name) const { return t / ("QuorvelInfo/Configs/" + name); }
    std::string Database(const std::string& name) const { return t / ("QuorvelInfo/Databases/" + name); }

    // site1 from LOG as ApacheExtended through the create pages: the log
    // source and format, then the name, then Save. The configuration page
    // that answers.
    std::string CreateSite1() {
        std::string first = Send("create=Create&i=createconfig&ip=start");
        EXPECT_TRUE(Contains(first, "name=lp ")) << first;
        std::string second =
            Send("i=createconfig&ip=lp&lst=File&lp=" + Log() + "&lff=ApacheExtended&next=Next");
        std::string interview = FieldValue(second, "rfcf");
        EXPECT_TRUE(Contains(second, "name=cn ") && !interview.empty()) << second;
        std::string page = Send("i=createconfig&ip=configname&rfcf=" + interview + "&cn=site1&save=Save");
        EXPECT_EQ(FileMode(Config("site1")), 0600u);
        return page;
    }
    // The configuration page of a category of site1.
    std::string Category(const std::string& category) {
        return Send("rfcf=site1&i=configpage&ip=configpage&gotocat" + category + ".x=3&gotocat" + category + ".y=3");
    }
    // The log source click that makes Configs/untitled, with a filter
    // expression that would run as a script if it were not escaped.
    std::string LogSourceClick() {
        return Send("gotocatlogsource.x=5&gotocatlogsource.y=5&i=configpage&ip=configpage&lst=File&lp=" + Log() +
                    "&lfre=%22%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E");
    }

    std::string proof;
};

}  // namespace

TEST_F(AdminConfigE2E, LogSourceClickSavesUntitledAndEscapesTheValues) {
    std::string page = LogSourceClick();
    ASSERT_EQ(FileMode(Config("untitled")), 0600u) << page;
    EXPECT_TRUE(HasLine(ReadFile(Config("untitled")), "log_pathname " + Log() + " ")) << ReadFile(Config("untitled"));
    EXPECT_TRUE(Contains(page, "Log Source Options")) << page;
    for (const char* editor : {"name=lst ", "name=lp ", "name=lfre "}) EXPECT_TRUE(Contains(page, editor)) << editor;
    EXPECT_EQ(FieldValue(page, "lfre"), "&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;") << page;
    EXPECT_FALSE(Contains(page, "<script>alert(1)")) << page;
}

TEST_F(AdminConfigE2E, CategoryButtonsArePicturesWrittenBesideEachOther) {
    std::string page = LogSourceClick();
    for (const char* piece : {"<input type=image", "name=gotocatmenu", "width=104 height=19"})
        EXPECT_TRUE(Contains(page, piece)) << piece;
    const std::string picts = Info() + "/QuorvelRoot/picts/";
    EXPECT_EQ(GifSize(picts + "logsource_act_button.gif"), std::make_pair(104, 19));
    EXPECT_EQ(GifSize(picts + "menu_button.gif"), std::make_pair(104, 19));
    EXPECT_TRUE(Contains(page, "src=\"/picts/logsource_act_button.gif\"")) << page;

    page = Send("rfcf=untitled&i=configpage&ip=configpage&gotocatlogformat.x=1&gotocatlogformat.y=1");
    EXPECT_TRUE(Contains(page, "src=\"/picts/logformat_act_button.gif\"")) << page;
    EXPECT_EQ(GifSize(picts + "logformat_act_button.gif"), std::make_pair(104, 19));
    EXPECT_EQ(GifSize(picts + "logsource_act_button.gif"), std::make_pair(104, 19)) << "kept";
}

TEST_F(AdminConfigE2E, MenuPanelFollowsTheBuild) {
    std::string unbuilt = CreateSite1();
    EXPECT_TRUE(Contains(unbuilt, "<input type=submit name=rebuilddb value=\"Build Database From Log Source\">"))
        << unbuilt;
    for (const char* row : {"addlogdata", "scanlogsource", "saveas", "mainmenu"})
        EXPECT_TRUE(HasButton(unbuilt, row)) << row;
    EXPECT_FALSE(Contains(unbuilt, "viewstats"));
    EXPECT_EQ(OverviewRow(Category("overview"), "Database built"), "no");

    Category("menu");
    Send("rfcf=site1&i=configpage&ip=configpage&rebuilddb=Build");
    ASSERT_TRUE(std::filesystem::exists(Database("site1") + "/config"));
    std::string built = Category("menu");
    for (const char* row : {"viewstats", "addlogsource", "rebuilddb", "generatehtml"})
        EXPECT_TRUE(HasButton(built, row)) << row << "\n" << built;
    EXPECT_TRUE(Contains(built, "value=\"Rebuild Database From Log Source\"")) << built;
    EXPECT_TRUE(HasLine(ReadFile(Config("site1")), "expire_database_data \"\" "));
    EXPECT_FALSE(Contains(built, "expiredatabase")) << "nothing to expire";
    EXPECT_TRUE(Contains(built, "2 log entries were accepted")) << "the last operation:\n" << built;
    EXPECT_EQ(OverviewRow(Category("overview"), "Database built"), "yes");
}

TEST_F(AdminConfigE2E, DisplaysWriteNothingAndUpdatesNeedTheProof) {
    CreateSite1();
    Send("rfcf=site1&i=configpage&ip=configpage&rebuilddb=Build");
    ASSERT_TRUE(std::filesystem::exists(Database("site1") + "/config"));
    LogSourceClick();
    ASSERT_TRUE(std::filesystem::exists(Config("untitled")));

    std::map<std::string, std::string> before = StoredState(Info());
    std::string page = Get("/?rfcf+untitled+i+configpage+ip+configpage");
    EXPECT_TRUE(Contains(page, "Configuration: untitled")) << page;
    // The overview of a built database only reads it.
    page = Get("/?rfcf+site1+i+configpage+ip+configpage+active_category+overview");
    EXPECT_EQ(OverviewRow(page, "Database built"), "yes") << page;
    for (const char* query : {"/?rfcf+untitled+cm+cd", "/?rfcf+untitled+cm+ud"}) {
        page = Get(query);
        EXPECT_TRUE(Contains(page, "The password entered was incorrect")) << query << "\n" << page;
    }
    EXPECT_EQ(StoredState(Info()), before);

    std::string grown = ReadFile(Log()) + Line("192.0.2.3", "02/Mar/2026:09:00:00", "/c.html", 70);
    ASSERT_TRUE(WriteFile(Log(), grown));
    page = Get("/?rfcf+site1+cm+ud");
    EXPECT_TRUE(Contains(page, "The password entered was incorrect")) << page;
    EXPECT_EQ(StoredState(Info()), before);
    EXPECT_EQ(OverviewRow(Category("overview"), "Latest entry in database"), "01/Mar/2026 11:00:00");

    Post("/?rfcf+site1+cm+ud", "password_checksum=" + proof);
    EXPECT_EQ(OverviewRow(Category("overview"), "Latest entry in database"), "02/Mar/2026 09:00:00");
}

// Files named in a request are read only inside QuorvelInfo, and names that
// come from the request never reach the page as markup.
TEST_F(AdminConfigE2E, HostileNamesShowNoFileAndNoMarkup) {
    CreateSite1();
    const std::string form = "i=configpage&ip=configpage&";
    const std::string passwd = ReadFile("/etc/passwd");
    ASSERT_FALSE(passwd.empty());
    std::vector<std::string> secrets = {SecretDigest()};
    for (const std::string& line : SplitLines(passwd))
        if (!line.empty()) secrets.push_back(line);

    for (const std::string& fields :
         {form + "iso=rfcfBeforeAdd:/etc/passwd", form + "x+iso+rfcfBeforeAdd%3A%2Fetc%2Fpasswd=1",
          form + "rfcf=../QuorvelPassword", form + "rfcf=%2e%2e/%2e%2e/etc/passwd",
          "rfcf=site1&" + form + "iso=rfcfBeforeAdd:../QuorvelPassword"}) {
        std::string page = Send(fields);
        EXPECT_TRUE(Contains(page, "<html")) << fields << "\n" << page;
        for (const std::string& secret : secrets) EXPECT_FALSE(Contains(page, secret)) << fields << "\n" << page;
    }
    std::string page = Send("rfcf=site1&" + form + "gotocat%22%3E%3Cb%3Ezz.x=1&gotocat%22%3E%3Cb%3Ezz.y=1");
    EXPECT_TRUE(Contains(page, "Configuration: site1")) << page;
    EXPECT_FALSE(Contains(page, "<b>zz")) << page;

    // The built-in server keeps posted names as sent; another web server's
    // CGI input decodes them, so there the field's name has its blanks.
    server.reset();
    ServeFromWww(t, "/qv/");
    RunResult r = Cgi(t, "POST", "", "192.0.2.7",
                      form + "x+iso+rfcfBeforeAdd%3A%2Fetc%2Fpasswd=1&password_checksum=" + proof);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "x iso rfcfBeforeAdd:/etc/passwd")) << "named in the error:\n" << r.out;
    for (const std::string& secret : secrets) EXPECT_FALSE(Contains(r.out, secret)) << r.out;
}

// The scan counts the log's lines as wc -l does: the read that meets the end
// of the data is no line.
TEST_F(AdminConfigE2E, ScanCountsTheLinesOfTheLog) {
    CreateSite1();
    std::string log;
    for (int i = 0; i < 14; i++)
        log += Line("192.0.2." + std::to_string(i + 1), "01/Mar/2026:10:00:00", "/p" + std::to_string(i) + ".html", 10);
    ASSERT_TRUE(WriteFile(Log(), log));
    std::string page = Send("rfcf=site1&i=configpage&ip=configpage&scanlogsource=Scan");
    EXPECT_EQ(OverviewRow(page, "Number of entries in current Log Source"), "14") << page;
    EXPECT_EQ(OverviewRow(page, "Entries accepted by the filters"), "14");
}

// The configuration's passwords are never shown; a checked clear box in a
// proven post removes one from the stored file, an empty field keeps it, and
// a post without the proof changes nothing.
TEST_F(AdminConfigE2E, ClearBoxRemovesAStoredPassword) {
    CreateSite1();
    const std::string form = "rfcf=site1&i=configpage&ip=configpage&";
    Send(form + "cp=s3cret&cvsp=v13w");
    std::string stored = ReadFile(Config("site1"));
    ASSERT_TRUE(HasLine(stored, "config_password s3cret ")) << stored;
    ASSERT_TRUE(HasLine(stored, "config_view_statistics_password v13w ")) << stored;

    std::string page = Category("security");
    for (const char* shortcut : {"cp", "cvsp"}) {
        EXPECT_TRUE(Contains(page, std::string("<input name=") + shortcut + " size=60 type=password value=\"\">"))
            << page;
        EXPECT_TRUE(Contains(page, std::string("<input name=clearpassword_") + shortcut + " type=checkbox value=t>"))
            << page;
    }
    EXPECT_FALSE(Contains(page, "s3cret"));
    EXPECT_FALSE(Contains(page, "v13w"));

    stored = ReadFile(Config("site1"));
    Post("/", form + "clearpassword_cp=t&cp=&cvsp=");
    EXPECT_EQ(ReadFile(Config("site1")), stored) << "no proof, no change";

    Send(form + "clearpassword_cp=t&cp=filled&cvsp=");
    stored = ReadFile(Config("site1"));
    EXPECT_TRUE(HasLine(stored, "config_password \"\" ")) << stored;
    EXPECT_TRUE(HasLine(stored, "config_view_statistics_password v13w ")) << stored;
}

// The preferences and the default configuration as the menu opens them:
// every category button of each page answers with its options, and a value
// changed on a page is stored in the default configuration file when the
// next button is clicked. Another machine's post changes it only with the
// proof; the default configuration takes no global option.
TEST_F(AdminConfigE2E, PreferencesAndDefaultConfigurationKeepTheirChanges) {
    const std::string defaults = Info() + "/QuorvelDefaultConfig";
    struct Variant {
        const char* button;
        const char* title;
        std::vector<std::string> categories;
        std::string changedIn, field, value, stored;
    };
    const std::vector<Variant> variants = {
        {"modifyprefs", "; Preferences</title>", {"global_server", "global_security", "global_colors", "global_misc"},
         "global_misc", "mrc", "5", "max_resident_configurations 5 "},
        {"modifydefaultconfig", "; Default Configuration</title>",
         {"logsource", "logformat", "logfield", "loginfo", "filter", "structure", "database", "statsshow",
          "statssizes", "statscolors", "statsmisc", "header", "security", "optimization", "output", "network", "ssi"},
         "statssizes", "mhtr", "37", "max_hits_table_rows 37 "},
    };
    const std::vector<PageForm> menu = PageForms(Get("/?admin"));
    // The last form of the preferences, as its page holds it.
    PageForm preferences;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.button);
        const FormButton* opener = nullptr;
        const PageForm* menuForm = FormWithButton(menu, v.button, &opener);
        ASSERT_TRUE(menuForm);
        std::string page = Post("/", ClickBody(*menuForm, *opener));
        for (const std::string& category : v.categories) {
            std::vector<PageForm> forms = PageForms(page);
            ASSERT_EQ(forms.size(), 1u) << page;
            std::vector<std::string> offered;
            for (const FormButton& b : forms[0].buttons)
                if (b.image) offered.push_back(b.name.substr(strlen("gotocat")));
            EXPECT_EQ(offered, v.categories);
            const FormButton* found = nullptr;
            ASSERT_TRUE(FormWithButton(forms, "gotocat" + category, &found));
            const FormButton click = *found;
            page = Post("/", ClickBody(forms[0], click));
            EXPECT_FALSE(Contains(page, "<title>Quorvel Error")) << category << "\n" << page;
            EXPECT_TRUE(Contains(page, v.title)) << category << "\n" << page;
            EXPECT_TRUE(Contains(page, "src=\"/picts/" + category + "_act_button.gif\"")) << category;
            if (category != v.changedIn) continue;
            forms = PageForms(page);
            ASSERT_EQ(forms.size(), 1u);
            EXPECT_TRUE(Contains(page, "<input name=" + v.field + " ")) << page;
            // The same button again, with the value changed.
            page = Post("/", ClickBody(forms[0], click, {{v.field, v.value}}));
            EXPECT_TRUE(Contains(page, "<input name=" + v.field + " type=text value=" + v.value + ">")) << page;
            EXPECT_TRUE(HasLine(ReadFile(defaults), v.stored)) << ReadFile(defaults);
            if (v.button == std::string("modifyprefs")) preferences = PageForms(page)[0];
        }
    }
    EXPECT_FALSE(std::filesystem::exists(Config("untitled"))) << "no configuration is made";

    // A global option is the preferences' alone.
    const FormButton misc{"gotocatglobal_misc", "", true, ""};
    std::vector<std::pair<std::string, std::string>> fields = preferences.fields;
    for (auto& field : fields)
        if (field.second == "preferences") field.second = "defaultconfig";
    std::string page = Post("/", FormBody(fields, {{"mrc", "9"}, {"gotocatstatsmisc.x", "1"}}));
    EXPECT_TRUE(Contains(page, "; Default Configuration</title>")) << page;
    EXPECT_TRUE(HasLine(ReadFile(defaults), "max_resident_configurations 5 ")) << ReadFile(defaults);

    // Another machine under another web server: refused without the proof,
    // stored with it.
    server.reset();
    ServeFromWww(t, "/qv/");
    const std::string stored = ReadFile(defaults);
    for (const std::string& sent : {std::string(), std::string(32, '7')}) {
        RunResult r = Cgi(t, "POST", "", "192.0.2.7",
                          ClickBody(preferences, misc, {{"mrc", "7"}, {"password_checksum", sent}}));
        EXPECT_TRUE(Contains(r.out, "<title>Quorvel Error") || Contains(r.out, "name=check_password")) << r.out;
        EXPECT_EQ(ReadFile(defaults), stored);
    }
    RunResult r = Cgi(t, "POST", "", "192.0.2.7", ClickBody(preferences, misc, {{"mrc", "7"}}));
    EXPECT_TRUE(Contains(r.out, "; Preferences</title>")) << r.out;
    EXPECT_TRUE(HasLine(ReadFile(defaults), "max_resident_configurations 7 ")) << ReadFile(defaults);
}
