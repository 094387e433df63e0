// The administration pages as a person meets them: the first visit to the
// built-in server, choosing the password, the administrative menu, and the
// same menu and the server directory answers under another web server (CGI).
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/admin_site.h"
#include "server/password_proof.h"

namespace {

// The fixture adds nothing to AdminSite, so each TEST_F starts with its own folder and served
// program, and no state passes from one test to the next. The tests send requests and then check
// both the answer and the files left under QuorvelInfo, because a page can look right while the
// disk is wrong. Most call ChoosePassword() first, since the menu it returns carries the proof
// that changing requests must send back as password_checksum. The CGI tests do without the server
// and hand the program a client address with each request.
class AdminPagesE2E : public AdminSite {};

}  // namespace

TEST_F(AdminPagesE2E, FirstVisitAsksForThePasswordOnceAndQuickly) {
    // A steady clock is not moved by changes to the system time, so the limit below measures only
    // the request.
    auto start = std::chrono::steady_clock::now();
    std::string page = Get("/");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);
    // The prefix is exactly 15 characters long. An empty or shorter answer compares unequal here
    // instead of throwing.
    EXPECT_EQ(page.compare(0, 15, "HTTP/1.0 200 OK"), 0) << page;
    EXPECT_EQ(Count(page, "name=password1"), 1u) << page;
    EXPECT_EQ(Count(page, "name=password2"), 1u) << page;
    EXPECT_EQ(Count(page, "<html"), 1u) << "one page, drawn once:\n" << page;
    // Showing the form must not create the file: only a posted password may.
    EXPECT_FALSE(std::filesystem::exists(PasswordFile()));
    EXPECT_TRUE(Contains(Get("/"), "name=password1")) << "the server answers on";
}

TEST_F(AdminPagesE2E, ChosenPasswordGivesTheAdministrativeMenuWithItsProof) {
    std::string menu = ChoosePassword();
    // Equality, not a search: the file holds the digest and nothing of the password as typed.
    EXPECT_EQ(ReadFile(PasswordFile()), SecretDigest());
    // Octal 0600 lets the owner read and write and gives group and others nothing.
    EXPECT_EQ(FileMode(PasswordFile()), 0600u);
    for (const char* button : {"quickstart", "create", "modifyprefs", "modifydefaultconfig", "scheduling", "admin",
                               "viewdocs"})
        EXPECT_TRUE(HasButton(menu, button)) << button << "\n" << menu;
    // No configuration exists yet, so the rows that act on one are left out. Plain text is
    // searched here, which is stricter than HasButton: the name may not appear in another form
    // either.
    for (const char* absent : {"browsedatabase", "name=open", "name=delete"})
        EXPECT_FALSE(Contains(menu, absent)) << absent;
    std::string proof = MenuProof(menu);

    std::string again = Get("/?admin");
    EXPECT_TRUE(HasButton(again, "create")) << again;
    // The proof stays the same between visits, so a form from the earlier page still carries a
    // valid one.
    EXPECT_EQ(MenuProof(again), proof);
}

TEST_F(AdminPagesE2E, MenuListsConfigurationsAndEscapesUnreadableNames) {
    ChoosePassword();
    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/untitled", CombinedDefaultConfig() + "\nlff ApacheExtended\nlp \"" +
                                                                  (t / "logs/access.log") + "\"\n"));
    // The only line of this configuration is an unknown option, and its name holds markup
    // characters. It must still be listed, but escaped.
    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/a<b>c", "no_such_option_anywhere 1\n"));
    std::string menu = Get("/?admin");
    for (const char* button : {"browsedatabase", "open", "delete"}) EXPECT_TRUE(HasButton(menu, button)) << button;
    EXPECT_TRUE(Contains(menu, "a&lt;b&gt;c")) << menu;
    EXPECT_FALSE(Contains(menu, "a<b>c")) << menu;
    EXPECT_EQ(Count(menu, ">untitled\n"), 3u) << "in the view, open and delete selects:\n" << menu;
}

TEST_F(AdminPagesE2E, CgiMenuAsksAnotherMachineForThePassword) {
    ChoosePassword();
    // Ends the served program before the CGI runs use the same folder; the password file stays.
    // Get and Post use the server pointer, so they cannot be called after this.
    server.reset();
    ServeFromWww(t, "/qv/");
    RunResult r = Cgi(t, "GET", "admin", "192.0.2.7");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "type=password name=password>")) << r.out;
    EXPECT_TRUE(Contains(r.out, "name=check_password value=t")) << r.out;
    EXPECT_FALSE(HasButton(r.out, "create")) << r.out;

    r = Cgi(t, "POST", "admin", "192.0.2.7", "check_password=t&password=wrong");
    EXPECT_TRUE(Contains(r.out, "The password entered was incorrect")) << r.out;
    EXPECT_FALSE(HasButton(r.out, "create")) << r.out;

    r = Cgi(t, "POST", "admin", "192.0.2.7", "check_password=t&password=secret1");
    EXPECT_TRUE(HasButton(r.out, "create")) << r.out;
    // Called for the checks inside it; the returned proof is not needed.
    MenuProof(r.out);
}

// Server directory answers under CGI change the default configuration only
// with the administrative proof.
TEST(AdminPagesCgiE2E, ServerDirectoryAnswersNeedTheProof) {
    ProgramFolder t;
    MakePasswordFile(t);
    const std::string digest = ReadFile(t / "QuorvelInfo/QuorvelPassword");
    const std::string defaults = t / "QuorvelInfo/QuorvelDefaultConfig";
    const std::string answers = "i=chooseserverdir&ip=sd&ssd=/www/images&ssu=/qv/";

    // The second body sends the stored digest as the proof, so knowing the file's content is not
    // enough.
    for (const std::string& refused : {answers, answers + "&password_checksum=" + digest}) {
        RunResult r = Cgi(t, "POST", "", "192.0.2.7", refused);
        EXPECT_FALSE(Contains(ReadFile(defaults), "/www/images")) << refused;
        // Without the proof the page asks for the password that allows the change.
        EXPECT_TRUE(Contains(r.out, "name=check_password value=t")) << r.out;
    }
    // Checking a posted proof made the key.
    ASSERT_EQ(ReadFile(t / "QuorvelInfo/QuorvelProofKey").size(), kProofKeyLength);
    // The same proof goes first by GET and then by POST, so the refusal of the GET cannot be
    // blamed on a bad proof.
    const std::string proof = StoredPasswordProof(t);
    Cgi(t, "GET", "i+chooseserverdir+ip+sd+ssd+/www/images+ssu+/qv/+password_checksum+" + proof, "192.0.2.7");
    EXPECT_FALSE(Contains(ReadFile(defaults), "/www/images")) << "never from a GET";

    Cgi(t, "POST", "", "192.0.2.7", answers + "&password_checksum=" + proof);
    // The folder was posted without a final slash and is stored with one, while /qv/ already had
    // its slash and gains no second.
    EXPECT_TRUE(Contains(ReadFile(defaults), "\nquorvel_server_directory /www/images/ \n")) << ReadFile(defaults);
    EXPECT_TRUE(Contains(ReadFile(defaults), "\nquorvel_server_url /qv/ \n"));

    // An empty answer names no folder: the one set stays.
    Cgi(t, "POST", "", "192.0.2.7", "i=chooseserverdir&ip=sd&ssd=&ssu=/qv/&password_checksum=" + proof);
    EXPECT_TRUE(Contains(ReadFile(defaults), "\nquorvel_server_directory /www/images/ \n")) << ReadFile(defaults);
}

TEST_F(AdminPagesE2E, GetRequestsNeverBuildOrUpdate) {
    ChoosePassword();
    ASSERT_TRUE(WriteFile(t / "QuorvelInfo/Configs/site1", CombinedDefaultConfig() + "\nlff ApacheExtended\nlp \"" +
                                                               (t / "logs/access.log") + "\"\n"));
    // Taken before the requests, because a refusal page alone would not show that the files were
    // left untouched.
    std::map<std::string, std::string> before = Snapshot(t / "QuorvelInfo/Configs");
    for (const char* query : {"/?rfcf+site1+cm+cd", "/?rfcf+site1+cm+ud"}) {
        std::string page = Get(query);
        EXPECT_TRUE(Contains(page, "The password entered was incorrect")) << query << "\n" << page;
    }
    EXPECT_EQ(Snapshot(t / "QuorvelInfo/Configs"), before);
    EXPECT_FALSE(std::filesystem::exists(t / "QuorvelInfo/Databases/site1/config"));
}

// The saving buttons need the proof even from this machine.
TEST_F(AdminPagesE2E, SaveWithoutProofIsRefused) {
    ChoosePassword();
    // The first element is spelled as std::string because the second is one, and a braced list in
    // a range for needs a single element type.
    for (const std::string& body : {std::string("i=configpage&ip=configpage&write=Save"),
                                    "i=configpage&ip=configpage&write=Save&lp=" + (t / "logs/access.log")}) {
        std::string page = Post("/", body);
        // A protected option in the form is refused before the save is.
        EXPECT_TRUE(Contains(page, "You must enter a password to save this configuration") ||
                    Contains(page, "Attempt to change a protected option"))
            << body << "\n" << page;
    }
    EXPECT_TRUE(Contains(Get("/?i+configpage+ip+configpage"), "<form")) << "the page itself is shown";
    // is_empty throws when the folder does not exist, so this also requires Configs to be there.
    EXPECT_TRUE(std::filesystem::is_empty(t / "QuorvelInfo/Configs"));
}

// Ending the server takes the proof and answers with a whole page.
TEST_F(AdminPagesE2E, KillNeedsTheProof) {
    std::string proof = MenuProof(ChoosePassword());
    Post("/", "kill=Kill");
    EXPECT_TRUE(Contains(Get("/?admin"), "name=create")) << "still serving";
    std::string answer = Post("/", "kill=Kill&password_checksum=" + proof);
    EXPECT_EQ(answer.compare(0, 15, "HTTP/1.0 200 OK"), 0) << answer;
    EXPECT_TRUE(Contains(answer, "The Quorvel process has been terminated.")) << answer;
    int connection = 0;
    // The answer can arrive before the process is gone, so connecting is retried every 0.1
    // seconds, 50 times at most, or about 5 seconds of waiting. A negative result ends the loop
    // early; otherwise the last descriptor, already closed, stays non-negative and fails the check
    // below.
    for (int tries = 0; tries < 50 && (connection = ConnectLoopback(server->port())) >= 0; tries++) {
        close(connection);
        usleep(100000);
    }
    EXPECT_LT(connection, 0) << "the server has ended";
}
