// The scheduler page of CGI runs: rows added, copied, deleted, opened and
// edited through the texts the page offers, only with the password, and the
// schedule file each submission leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "e2e/admin_site.h"
#include "e2e/database_runs.h"
#include "e2e/web_request.h"

namespace {

const char kPasswordDigest[] = "8f455db12bc0344f63fdd22900915534";  // of "pw"
// The fields that open the page with the right password. Admin sends them in front of any change.
const char kAdmin[] = "using_scheduler=using_scheduler&check_password=t&password=pw";
// The row that sched_add creates. Its action is spelled without an underscore, while a row edited
// through the menus gets "update_database"; the page shows both as "Update database".
const char kDefaultLine[] = "scheduled \"none\" \"updatedatabase\" * * * 0 0 \"\"\n";

// Folder T with the password "pw", the server directory T/www/ and the
// configurations site1 and site2 of the log T/a.log.
class SchedulerPageE2E : public ::testing::Test {
protected:
    // A fatal failure here makes the test body be skipped, so the tests can rely on the files
    // written below.
    void SetUp() override {
        ASSERT_EQ(t.Run({"-v", "1"}).status, 0);
        std::filesystem::create_directories(t / "QuorvelInfo/Configs");
        ASSERT_TRUE(WriteFile(t / "QuorvelInfo/QuorvelPassword", kPasswordDigest));
        ServeFromWww(t, "/qv/");
        ASSERT_TRUE(WriteFile(t / "a.log", Line("192.0.2.1", "01/Mar/2026:10:00:00", "/a.html", 100)));
        for (const char* name : {"site1", "site2"}) ASSERT_TRUE(WriteFile(Config(name), SiteConfig(name)));
    }

    std::string Config(const std::string& name) const { return t / ("QuorvelInfo/Configs/" + name); }
    // Both configurations read the same log but name separate database folders, such as db-site1/
    // and db-site2/.
    std::string SiteConfig(const std::string& database) const {
        return CombinedDefaultConfig() + "\nlff ApacheExtended\nlp \"" + (t / "a.log") + "\"\ndd \"" +
               (t / ("db-" + database + "/")) + "\"\n";
    }
    std::string ScheduleFile() const { return t / "QuorvelInfo/schedule"; }
    std::string Schedule() const { return ReadFile(ScheduleFile()); }
    // The names in the information folder itself, where the schedule is written.
    std::set<std::string> InfoNames() const {
        // Comparing whole sets of names exposes a file left behind under any name.
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(t / "QuorvelInfo"))
            names.insert(entry.path().filename().string());
        return names;
    }

    // A CGI POST of the body, without arguments, from another machine.
    RunResult Post(const std::string& body) {
        RunResult r = Cgi(t, "POST", "", "192.0.2.9", body);
        EXPECT_EQ(r.status, 0) << body << "\n" << r.out << r.err;
        return r;
    }
    // The page submitted with the password and the extra variables.
    RunResult Admin(const std::string& extra = "") {
        // Without extra variables this only logs in and shows the page, yet the schedule file is
        // written all the same.
        return Post(std::string(kAdmin) + (extra.empty() ? "" : "&" + extra));
    }

    ProgramFolder t;
};

TEST_F(SchedulerPageE2E, RowsAreAddedCopiedDeletedAndOpened) {
    RunResult r = Admin();
    EXPECT_TRUE(Contains(r.out, "<title>Scheduling</title>")) << r.out;
    EXPECT_TRUE(Contains(r.out, "(nothing scheduled)")) << r.out;
    EXPECT_TRUE(HasButton(r.out, "sched_add")) << r.out;

    // Taken after the first submission, so the schedule file is already among the names and a
    // later difference means a stray file.
    const std::set<std::string> files = InfoNames();
    EXPECT_EQ(files.count("schedule"), 1u) << "every submission with the password writes the schedule";
    r = Admin("sched_add=Add");
    EXPECT_EQ(Schedule(), kDefaultLine);
    EXPECT_EQ(FileMode(ScheduleFile()), 0644u);
    EXPECT_EQ(InfoNames(), files) << "no temporary file is left";
    // The number at the end of a field name is the row it acts on, counted from 0: sched_add has
    // none and serves the whole list, sched_add0 belongs to the first row.
    EXPECT_TRUE(HasButton(r.out, "sched_add0")) << r.out;

    // Copying row 0 gives two equal lines, and deleting row 0 then leaves one.
    Admin("sched_add0=Add");
    EXPECT_EQ(Schedule(), std::string(kDefaultLine) + kDefaultLine);
    Admin("sched_delete0=Delete");
    EXPECT_EQ(Schedule(), kDefaultLine);

    // An image button is submitted as its name with the click position in .x and .y, not as a
    // plain name and value. Opening a row is kept in the file as the last text of its line.
    r = Admin("expandschedule0.x=5&expandschedule0.y=7");
    EXPECT_TRUE(EndsWith(Schedule(), " \"expanded\"\n")) << Schedule();
    EXPECT_TRUE(Contains(r.out, "<select name=month0>")) << r.out;
    EXPECT_TRUE(Contains(r.out,
                         "<select name=sched_configmode0>\n<option>Build database</option>\n"
                         "<option selected>Update database</option>\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "<option value=\"site2\">site2")) << r.out;

    // The Admin button leaves for the main menu; the rest of that form is not applied.
    const std::string before = Schedule();
    // The file holds a single row, so applying the delete would empty it and show in the
    // comparison.
    r = Admin("sched_admin=Admin&sched_delete0=Delete");
    EXPECT_TRUE(Contains(r.out, "Administrative Menu")) << r.out;
    EXPECT_EQ(Schedule(), before);
}

TEST_F(SchedulerPageE2E, AnOpenRowTakesTheTextsThePageOffered) {
    // The row starts out open and with other values in its fields, so each expected value below
    // except the weekday must come from the form.
    ASSERT_TRUE(WriteFile(ScheduleFile(), "scheduled \"none\" \"updatedatabase\" * * * 0 0 \"expanded\"\n"));
    RunResult r = Admin(
        "month0=March&weekday0=any+day+of+the+week&monthday0=day+15+of+the+month&hour0=03&minute0=05&"
        "sched_configname0=site2&sched_configmode0=Update+database");
    // The columns run month, weekday, day of the month, hour, minute. March becomes 3, "any day of
    // the week" becomes *, day 15 becomes 15, and 03 and 05 lose their leading zero.
    EXPECT_EQ(Schedule(), "scheduled \"site2\" \"update_database\" 3 * 15 3 5 \"expanded\"\n") << r.out;
    EXPECT_TRUE(Contains(r.out, "<option selected value=\"site2\">site2")) << r.out;

    // No field of the row is sent, so its values must stay and only the "expanded" mark goes. The
    // closed row is then shown as a sentence, with the time padded back to 03:05.
    r = Admin("collapseschedule0.x=1&collapseschedule0.y=1");
    EXPECT_EQ(Schedule(), "scheduled \"site2\" \"update_database\" 3 * 15 3 5 \"\"\n");
    EXPECT_TRUE(Contains(r.out,
                         "March; day 15 of the month;  at 03:05<br>Update database for configuration "
                         "<b>site2</b>"))
        << r.out;
}

TEST_F(SchedulerPageE2E, OnlyThePasswordChangesTheSchedule) {
    // Two rows, so that one wrongly accepted delete would leave a visibly shorter file.
    const std::string two = std::string(kDefaultLine) + kDefaultLine;
    ASSERT_TRUE(WriteFile(ScheduleFile(), two));
    // In order: no password at all, the digest from the password file offered as the proof, a
    // wrong password, and a plain GET, which the empty text stands for. Knowing the stored digest
    // must not be enough.
    const std::string refused[] = {
        "using_scheduler=using_scheduler&sched_delete0=Delete",
        "using_scheduler=using_scheduler&sched_delete0=Delete&password_checksum=" + std::string(kPasswordDigest),
        "using_scheduler=using_scheduler&sched_delete0=Delete&check_password=t&password=wrong",
        "",  // GET ip+scheduling
    };
    for (const std::string& body : refused) {
        RunResult r = body.empty() ? Cgi(t, "GET", "ip+scheduling", "192.0.2.9") : Post(body);
        EXPECT_EQ(r.status, 0) << body;
        EXPECT_TRUE(Contains(r.out, "</html>")) << body << "\n" << r.out;
        EXPECT_TRUE(Contains(r.out, "name=password") || Contains(r.out, "The password entered was incorrect"))
            << body << "\n"
            << r.out;
        // The rows themselves stay hidden too, since a listed row would bring its delete button.
        EXPECT_FALSE(Contains(r.out, "sched_delete0")) << body << "\n" << r.out;
        EXPECT_EQ(Schedule(), two) << body;
    }

    RunResult r = Admin("sched_delete0=Delete");
    EXPECT_EQ(Schedule(), kDefaultLine);
    std::vector<std::string> proofs = Proofs(r.out);
    // Fatal, because the next step uses the first element. The proof from an accepted page
    // replaces the password in the following post, which deletes the last row and leaves the file
    // empty.
    ASSERT_EQ(proofs.size(), 1u) << r.out;
    Post("using_scheduler=using_scheduler&sched_delete0=Delete&password_checksum=" + proofs[0]);
    EXPECT_EQ(Schedule(), "");
}

TEST_F(SchedulerPageE2E, ValuesNoMenuOffersChangeNothing) {
    // Every field holds a value that differs from what the bad inputs could be read as, so a
    // partly applied one shows.
    const std::string line = "scheduled \"site1\" \"update_database\" 3 * 15 3 5 \"expanded\"\n";
    ASSERT_TRUE(WriteFile(ScheduleFile(), line));
    // Each value goes alone. Among them are a path that climbs out of the folder, markup, a text
    // cut short ("da"), a number with a tail ("7x", which a lenient parser reads as 7) and a
    // minute one past 59.
    for (const char* value :
         {"sched_configname0=..%2F..%2Fetc%2Fpasswd", "sched_configname0=%3Cscript%3Ex", "sched_configmode0=rm",
          "month0=Smarch", "monthday0=day+31+of+the+month", "monthday0=da", "hour0=-1", "hour0=7x", "minute0=60"}) {
        RunResult r = Admin(value);
        EXPECT_EQ(Schedule(), line) << value;
        EXPECT_FALSE(Contains(r.out, "<script>x")) << value;
    }

    // Here the markup is the name of a configuration that exists, so the page has to print it. It
    // must appear escaped inside the page's own bold tags, and the raw name nowhere.
    ASSERT_TRUE(WriteFile(Config("<b>x"), SiteConfig("bx")));
    ASSERT_TRUE(WriteFile(ScheduleFile(), "scheduled \"<b>x\" \"update_database\" * * * 0 0 \"\"\n"));
    RunResult r = Admin();
    EXPECT_TRUE(Contains(r.out, "<b>&lt;b&gt;x</b>")) << r.out;
    EXPECT_FALSE(Contains(r.out, "<b>x")) << r.out;
}

}  // namespace
