// Long texts with the real program: a log line, an option value and a
// configuration token as long as their own limits allow pass whole; a
// language text that refers to others too often stops with a clear message.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/run_binary.h"
#include "e2e/web_request.h"

namespace {

// Runs the real program on inputs built to an exact size and checks exit status and output. The
// first test walks a table of runs sharing one folder, where later runs read what earlier ones
// left, then compares the configuration files they wrote. The second test appends message texts to
// a fresh folder's language file and provokes the error that expands them.
class TextLimitsE2E : public DatabaseRunTest {};

// The site_name line of a written configuration file.
std::string SiteNameLine(const std::string& path) {
    for (const std::string& line : SplitLines(ReadFile(path)))
        if (StartsWith(line, "site_name ")) return line;
    // An empty result can't equal the expected line, so a missing site_name fails the comparison.
    return "";
}

}  // namespace

TEST_F(TextLimitsE2E, LongTextsPassWhole) {
    const std::string base = Line("1.2.3.4", "05/Mar/2001:13:04:59", "/", "100");
    // The page "/" in base is already counted, so adding 4000001 - base.size() letters brings the
    // line to 4,000,001 bytes, its newline included.
    const std::string longLine = Line("1.2.3.4", "05/Mar/2001:13:04:59", "/" + std::string(4000001 - base.size(), 'a'), "100");
    ASSERT_EQ(longLine.size(), 4000001u);
    ASSERT_TRUE(WriteFile(t / "a.log", longLine));
    const std::string siteName(120000, 's');
    ASSERT_TRUE(WriteFile(t / "sn.cfg", "sn " + siteName + "\n"));
    // Nesting is 50,000 deep in a token of 100,000 bytes, which the error must echo whole.
    const std::string braces = std::string(50000, '{') + std::string(50000, '}');
    ASSERT_TRUE(WriteFile(t / "braces.cfg", braces + "\n"));

    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string shown;
    } cases[] = {
        {"a log line of 4,000,000 bytes", {"-lbs", "10000000", "-cm", "cd"}, 0, ""},
        {"its hit and bytes", {"-ghbn", "allroots"}, 0, "\n: 1 100\n"},
        {"a site_name of 120,000 bytes written", {"-rfcf", t / "sn.cfg", "-wtcf", t / "written.cfg"}, 0, ""},
        {"and read back", {"-rfcf", t / "written.cfg", "-wtcf", t / "again.cfg"}, 0, ""},
        {"50,000 nested braces",
         {"-rfcf", t / "braces.cfg"},
         1,
         "Unknown configuration command \"" + braces + "\" in \"" + t / "braces.cfg" + "\"."},
    };
    // Order matters: the second run queries the database the first built, and the fourth reads the
    // written.cfg of the third. An empty shown matches any output, leaving status and the
    // "internal" check to decide.
    for (const auto& c : cases) {
        RunResult r = Q(c.args);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << Shown(r).substr(0, 500);
        EXPECT_TRUE(Contains(Shown(r), c.shown)) << c.what << ": " << Shown(r).substr(0, 500);
        EXPECT_FALSE(Contains(Shown(r), "\"\"internal")) << c.what;
    }
    EXPECT_EQ(SiteNameLine(t / "written.cfg"), "site_name " + siteName + " ");
    EXPECT_EQ(SiteNameLine(t / "again.cfg"), "site_name " + siteName + " ");
}

// Twenty-six texts, each naming the next twice, would build gigabytes.
TEST(TextLimitsRunawayE2E, SelfMultiplyingMessageEndsWithItsReason) {
    ProgramFolder folder;
    ASSERT_EQ(folder.Run({"-v", "0"}).status, 0);
    std::string texts = "ERROR_UNKNOWN_CONFIG_COMMAND \"{T1}{T1}\"\n";
    // Each level doubles the count: two T1, four T2, and so on to 2^26 = 67,108,864 copies of T26,
    // which ends the chain with {NEXT}.
    for (int i = 1; i <= 26; i++) {
        std::string next = i < 26 ? "{T" + std::to_string(i + 1) + "}" : "{NEXT}";
        texts += "T" + std::to_string(i) + " \"" + next + next + "\"\n";
    }
    const std::string messages = folder / "QuorvelInfo/Languages/English-Messages-v46";
    // Needs the first run above, which creates the language file being extended.
    ASSERT_TRUE(WriteFile(messages, ReadFile(messages) + texts));
    RunResult r = folder.Run({"-nosuchopt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.out, "Text expansion of \"{ERROR_UNKNOWN_CONFIG_COMMAND}\" stopped because it built "
                                "more than 1000000 bytes of text"))
        << r.out.substr(0, 500);
}
