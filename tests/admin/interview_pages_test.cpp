// Interview page bodies that show the run's state or act when drawn: the
// administrative screen, the page after a configuration is created, the
// server directory pages, the information directory page and the question
// before a database is erased.
#include "admin/interview_pages.h"

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "admin/form_pair.h"
#include "admin/page_text_pair.h"
#include "app/program.h"
#include "config/post_config_setup.h"
#include "foundation/file_util.h"
#include "foundation/html_escape.h"
#include "reports/page_descriptor.h"
#include "server/resident_configurations.h"

namespace {

// A web request whose page body goes into a text; the password "pw" is stored.
struct PagePair : PageTextPair<FormPair> {
    std::string Draw(void (*page)(GlobalsStruct&, ConfigStruct&, const PageDescriptor&)) {
        PageDescriptor atRoots(gs, cs);
        page(gs, cs, atRoots);
        return Take();
    }
    // Options as a console run sets them (a web request may not set most).
    void Console(const std::string& text) {
        gs.webMode = false;
        Apply(text);
        gs.webMode = true;
    }
    // A configuration kept resident by the server, as its request left it.
    void AddResident(const char* name) {
        GlobalsStruct* record = new GlobalsStruct;
        ConfigStruct* config = new ConfigStruct(*record);
        record->config = config;
        record->master = &gs;
        Init_E(*record, *config);
        config->config_name = name;
        gs.residentConfigurations.push_back(record);
    }
    ~PagePair() {
        while (!gs.residentConfigurations.empty()) PurgeConfiguration(gs.residentConfigurations.front());
    }
};

}  // namespace

// The administrative screen: the port and the kill button only under the
// built-in server, and one status box per resident configuration, in the
// order they became resident; a CGI run can keep none.
TEST(InterviewPages, AdministrativeScreen) {
    struct Case {
        bool served;
        std::vector<const char*> residents;
    } cases[] = {{true, {"site1", "site2"}}, {true, {}}, {false, {"site1"}}};
    for (const Case& c : cases) {
        PagePair p;
        p.gs.serverRequest = c.served;
        p.gs.serverPort = 8123;
        for (const char* name : c.residents) p.AddResident(name);
        std::string page = p.Draw(InterviewPage_adminpage);
        SCOPED_TRACE(std::to_string(c.served) + " " + std::to_string(c.residents.size()));
        ASSERT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
        EXPECT_EQ(Contains(page, "running on port 8123.<p>"), c.served) << page;
        EXPECT_EQ(Contains(page, "<input type=submit name=kill "), c.served) << page;
        EXPECT_TRUE(Contains(page, "<b>Resident configurations</b>")) << page;
        EXPECT_EQ(Contains(page, "<center>Quorvel is running as a CGI program"), !c.served) << page;
        size_t boxes = c.served ? c.residents.size() : 0;
        EXPECT_EQ(Occurrences(page, "<center><table border=1><tr><td>\n"), boxes) << page;
        if (boxes == 2) {
            size_t first = page.find("Status of configuration site1"), second = page.find("Status of configuration site2");
            EXPECT_LT(first, second) << page;
            EXPECT_NE(second, std::string::npos) << page;
        }
    }
}

// The page after a configuration is named writes it, with the proof only,
// and offers the next step and a link to its statistics; a CGI run under
// /cgi-bin/ is told what its links assume.
TEST(InterviewPages, ConfigurationCreated) {
    struct Case {
        const char* name;
        bool proven, served;
        const char* error;  // "" when the file is written
    } cases[] = {
        {"", true, false, "{ERROR_NO_CONFIG_NAME}"},
        {"new site", false, false, "{ERROR_INCORRECT_PASSWORD}"},
        {"new site", true, false, ""},
        {"new site", true, true, ""},
    };
    for (const Case& c : cases) {
        PagePair p;
        p.Console("lff ApacheExtended");
        p.cs.config_name = c.name;
        p.gs.passwordGiven = c.proven;
        p.gs.serverRequest = c.served;
        std::string page = p.Draw(InterviewPage_configcreated);
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.proven) + std::to_string(c.served));
        std::string file = p.ConfigFile("new site");
        if (*c.error) {
            EXPECT_EQ(p.p.ErrorText(), c.error);
            EXPECT_EQ(page, "");
            EXPECT_FALSE(std::filesystem::exists(p.info / "Configs")) << "nothing written";
            continue;
        }
        ASSERT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
        EXPECT_TRUE(Contains(ReadFile(file), "\nconfig_name \"new site\" \n")) << ReadFile(file);
        EXPECT_TRUE(Contains(page, "The configuration <b>new site</b> has been created")) << page;
        EXPECT_TRUE(Contains(page, "name=createdatabase")) << page;
        // The bookmark opens the statistics of the configuration just written.
        EXPECT_TRUE(Contains(page, "?rfcf+%22new%20site%22+cm+vs</a>\n")) << page;
        EXPECT_EQ(Contains(page, "this link assumes that Quorvel is\ninstalled in the directory /cgi-bin/"),
                  !c.served)
            << page;
    }
}

// Pages whose text names what the run found or proposes.
TEST(InterviewPages, PagesNameWhatTheRunHas) {
    struct Case {
        const char* name;
        void (*page)(GlobalsStruct&, ConfigStruct&, const PageDescriptor&);
        std::function<void(PagePair&)> setUp;
        std::vector<std::string> shown;
        const char* made;  // a file the page makes, under the information directory
    } cases[] = {
        {"quorvelinfo", InterviewPage_quorvelinfo, [](PagePair&) {},
         {"in a directory (folder) named <b>QuorvelInfo</b>", "<b>QuorvelInfoDirLoc</b>"}, ""},
        {"verifydbdelete", InterviewPage_verifydbdelete,
         [](PagePair& p) {
             p.Console("cn site1 dd /data/site1-db");
             PostConfigSetupDirectories_E(p.gs, p.cs);
         },
         {"already has a database, in\n<b>/data/site1-db/</b>"}, ""},
        // Proposed afresh whatever was set before.
        {"sd", InterviewPage_sd,
         [](PagePair& p) {
             p.Console("sh stats.example.com ssd \"" + (p.info / "www/") + "\" ssu http://old.example/x/");
             p.cs.interview = "chooseserverdir";
             // The run has its image folders before it draws the page.
             PostConfigSetupDirectories_E(p.gs, p.cs);
             MakeTempImagesDirectories_E(p.gs, p.cs);
         },
         {"Quorvel draws graphs and icons", "name=ssd", "value=\"html/quorvel\"", "name=ssu",
          "value=\"http://stats.example.com/quorvel/\""},
         ""},
        {"checksd", InterviewPage_checksd,
         [](PagePair& p) {
             p.Console("ssd \"" + (p.info / "www/") + "\" ssu http://stats.example.com/qv/");
             PostConfigSetupDirectories_E(p.gs, p.cs);
         },
         {"src=\"http://stats.example.com/qv/picts/go.gif\"", "width=14 height=12", "www/picts/</b>",
          "through the URL\n<b>http://stats.example.com/qv/</b>"},
         "www/picts/go.gif"},
    };
    for (const Case& c : cases) {
        PagePair p;
        c.setUp(p);
        ASSERT_FALSE(p.gs.errorFlag) << c.name << " " << p.p.ErrorText();
        std::string page = p.Draw(c.page);
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(p.gs.errorFlag) << p.p.ErrorText() << " " << p.p.Local("PARAM1");
        for (const std::string& text : c.shown) EXPECT_TRUE(Contains(page, text)) << text << "\n" << page;
        if (*c.made) {
            EXPECT_TRUE(std::filesystem::exists(p.info / c.made)) << c.made;
        }
    }
}

// The name page never offers a name another configuration holds: a
// configuration file of that name, or the database folder a deleted one left
// (unless the new one names a folder of its own), gets a note and a free
// name; Save As keeps the configuration's own name.
TEST(InterviewPages, NamePageProposesOnlyAFreeName) {
    const std::string longName(249, 'a');
    struct Case {
        const char* description;
        const char* interview;
        std::string name;        // "" takes the name from the log's path
        std::string scratch;     // the Save As interview's own name
        std::string options;     // console options of the configuration
        std::vector<std::string> held;  // under the information folder
        std::string proposed;
        const char* note;        // "" for none
    } cases[] = {
        {"free", "quickstart", "", "", "", {}, "access.log", ""},
        {"held by a configuration", "quickstart", "", "", "", {"Configs/access.log"}, "access.log-2",
         "A configuration named <b>access.log</b> already exists"},
        {"numbered names held too", "createconfig", "access.log-2", "", "",
         {"Configs/access.log-2", "Configs/access.log-3", "Databases/access.log-4/"}, "access.log-5",
         "A configuration named <b>access.log-2</b> already exists"},
        {"a deleted one's database", "createconfig", "", "", "", {"Databases/access.log/"}, "access.log-2",
         "A database folder named <b>access.log</b> is left"},
        {"its own database folder", "createconfig", "", "", "dd /data/db", {"Databases/access.log/"}, "access.log",
         ""},
        {"Save As over its own name", "saveexisting", "site1", "saveAsFrom:site1", "", {"Configs/site1"}, "site1", ""},
        {"Save As over another", "saveexisting", "site1", "saveAsFrom:site2", "", {"Configs/site1"}, "site1-2",
         "A configuration named <b>site1</b> already exists"},
        {"the longest name", "createconfig", longName, "", "", {"Configs/" + longName},
         std::string(247, 'a') + "-2", "already exists"},
        {"a name as markup", "createconfig", "<i>x", "", "", {"Configs/<i>x"}, "<i>x-2", "named <b>&lt;i&gt;x</b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        PagePair p;
        p.Console("lst File lp /var/log/access.log " + c.options);
        std::filesystem::create_directories(p.info / "Configs");
        for (const std::string& held : c.held) {
            if (held.back() == '/')
                std::filesystem::create_directories(p.info / held);
            else
                ASSERT_TRUE(WriteFile(p.info / held, "kept"));
        }
        p.cs.interview = c.interview;
        p.cs.config_name = c.name.c_str();
        p.cs.internal_scratch_option = c.scratch.c_str();
        std::string page = p.Draw(InterviewPage_configname);
        ASSERT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
        std::smatch field;
        ASSERT_TRUE(std::regex_search(page, field, std::regex("<input name=cn [^>]*value=\"([^\"]*)\""))) << page;
        EXPECT_EQ(field[1].str(), HTMLEscape(c.proposed.c_str()).c_str()) << page;
        EXPECT_EQ(Contains(page, "a free name is proposed below"), *c.note != '\0') << page;
        if (*c.note) {
            EXPECT_TRUE(Contains(page, c.note)) << page;
        }
        for (const std::string& held : c.held) {
            if (held.back() != '/') {
                EXPECT_EQ(ReadFile(p.info / held), "kept");
            }
        }
    }
}
