// The hit log of server-side includes: the line, its local date, its escaped
// fields, and the files it refuses to write.
#include "server/server_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "config/field_descriptions.h"
#include "foundation/date_time.h"
#include "initialised_pair.h"
#include "log/domain_names.h"
#include "log/log_setup.h"
#include "log/parse_log_entry.h"

namespace {

// The process's TZ for a test's lifetime.
class ScopedZone {
public:
    // Changes TZ for the whole process, and tzset makes the C library's local time functions take
    // it up. Tests that share the process see the new zone until the destructor runs.
    explicit ScopedZone(const char* zone) {
        const char* old = getenv("TZ");
        hadOld = old != nullptr;
        // Copied before setenv, which may overwrite or move the string that getenv pointed to.
        if (old) previous = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Nested instances unwind in reverse order, so an inner one puts back the zone of the outer
    // one before that restores the first.
    ~ScopedZone() {
        if (hadOld)
            setenv("TZ", previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells an unset TZ from one set to an empty string; previous is empty in both cases.
    bool hadOld = false;
    std::string previous;
};

// Works without mktime, so the result doesn't depend on the zone a test has set. The day count is
// widened to time_t before the multiplication; 13:04:59 then adds 46800 + 240 + 59 = 47099
// seconds.
time_t Utc(int year, int month, int day, int hour, int minute, int second) {
    return static_cast<time_t>(DaysFromCivil(year, month, day)) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

struct HitLog : InitialisedPair {
    TempDir out;
    // The pair as a CGI request of the address and agent, no host name, no referrer.
    HitLog() {
        gs.clientAddress = "192.0.2.7";
        gs.userAgent = "agent";
        cs.write_log_entry_for_page = "/index.html";
    }
    // Success or refusal shows in gs.errorFlag, which the caller has to check after the call.
    void Write(const std::string& path) {
        cs.log_to_write_pathname = path.c_str();
        WriteLogEntry_E(gs, cs);
    }
};

}  // namespace

// The same clock time in March and July shows the offset following summer time: 13:04:59 UTC
// becomes 14:04:59 at +0100 and 15:04:59 at +0200. The western zone adds a negative offset with a
// half hour, and midnight on 1 January falls back to 20:30 on the last day of the year before.
TEST(HitLogDate, LocalTimeWithItsRealOffset) {
    ScopedZone zone("Europe/Berlin");
    EXPECT_EQ(std::string(AccessLogDateText(Utc(2001, 3, 5, 13, 4, 59)).c_str()), "[05/Mar/2001:14:04:59 +0100]");
    EXPECT_EQ(std::string(AccessLogDateText(Utc(2001, 7, 5, 13, 4, 59)).c_str()), "[05/Jul/2001:15:04:59 +0200]");
    ScopedZone west("America/St_Johns");
    EXPECT_EQ(std::string(AccessLogDateText(Utc(2001, 1, 1, 0, 0, 0)).c_str()), "[31/Dec/2000:20:30:00 -0330]");
}

// Each hostile text is written by the real line writer and read back by the
// program's own combined-log reader: one entry, the page whole, status 200
// and the line's own byte count; quotes inside the referrer and agent are
// left as %22, which ends no field.
TEST(HitLogLineText, HostileFieldsReadBackAsOneEntry) {
    ScopedZone zone("UTC");
    // There is no expected page here, because the page must come back exactly as it was given; the
    // other texts may keep their escapes.
    struct Case {
        const char* host;
        const char* page;
        const char* referrer;
        const char* agent;
        // As the reader gives them back.
        const char* readHost;
        const char* readReferrer;
        const char* readAgent;
    } cases[] = {
        {"client.example", "/z\\\" 200 987654321 \\\"http://evil.example/\\\" \\\"EvilAgent", "", "",
         "client.example", "unknown", "unknown"},
        {"client.example", "/z\" 200 987654321 \"http://evil.example/\" \"EvilAgent", "", "", "client.example",
         "unknown", "unknown"},
        {"client.example", "/a b\tc\\", "http://evil.example/\" 200 5 \"x", "Evil\" \"Agent\\",
         "client.example", "http://evil.example/%22 200 5 %22x", "Evil%22 %22Agent%5C"},
        {"client.example", "/x\r\n1.2.3.4 - - [05/Mar/2001:13:04:59 +0000] \"GET /forged HTTP/1.0\" 200 9",
         "http://r.example/\r\nx", "A\nB\x01", "client.example", "http://r.example/%0D%0Ax", "A%0AB%01"},
        {"client.example", "/100%25off?q=%22[x]'y'", "", "EvilBot 'x' [y] 100%", "client.example", "unknown",
         "EvilBot 'x' [y] 100%"},
        {"client.example", "/<b>caf\xc3\xa9</b>", "", "", "client.example", "unknown", "unknown"},
        {"evil host [\"x", "/p", "", "", "evil%20host%20%5b%22x", "unknown", "unknown"},
    };
    // The table is shared by the process, so it is filled only if no earlier test has done so.
    if (domainDescriptions.empty()) InitDomainNames();
    for (const Case& c : cases) {
        // A new pair for each case keeps the log format and error state of one from reaching the
        // next.
        HitLog f;
        f.gs.remoteHost = c.host;
        f.gs.referrer = c.referrer;
        f.gs.userAgent = c.agent;
        f.cs.write_log_entry_for_page = c.page;
        const std::string line = HitLogLine(f.gs, f.cs, Utc(2001, 3, 5, 13, 4, 59)).c_str();
        // The reading loop ends a line at CR, LF or NUL: only the final LF may be there.
        ASSERT_EQ(line.find_first_of(std::string("\r\n\0", 3)), line.size() - 1) << line;

        // The format has to be applied before a LogEntry is made, since it sets up the log_fields
        // that the lookup below goes through.
        f.cs.log_file_format = "ApacheExtended";
        ApplyLogFileFormat_E(f.gs, f.cs);
        ASSERT_FALSE(f.gs.errorFlag) << f.Reported();
        // Drops the final LF, which the reading loop would not pass on.
        const std::string text = line.substr(0, line.size() - 1);
        LogEntry e(f.gs, f.cs, text.c_str());
        // Finds a field's number by its name, so the checks don't depend on the order of fields in
        // the format. An unknown name is reported with ADD_FAILURE, because the ASSERT macros
        // can't be used in a function that returns a value.
        auto field = [&](const char* name) -> std::string {
            for (long i = 0; i < f.cs.log_field_count; i++)
                if (f.cs.log_fields[i]->name == name) return e.GetFieldByLogFieldNum_E(i);
            ADD_FAILURE() << "no field " << name;
            return "";
        };
        EXPECT_EQ(field("page"), c.page) << line;
        EXPECT_EQ(field("response"), "200") << line;
        // A forged size in the page, such as 987654321, must not take the place of the line's own
        // count.
        EXPECT_EQ(field("size"), "1") << line;
        // The bracket in the last case is expected as %5b, though EscapeHitLogField writes its hex
        // digits in capitals.
        EXPECT_EQ(field("host"), c.readHost) << line;
        EXPECT_EQ(field("date/time"), "05/Mar/2001:13:04:59") << line;
        EXPECT_EQ(field("operation"), "GET") << line;
        EXPECT_EQ(field("protocol"), "HTTP/1.0") << line;
        EXPECT_EQ(field("referrer"), c.readReferrer) << line;
        EXPECT_EQ(field("browser"), c.readAgent) << line;
        EXPECT_FALSE(f.gs.errorFlag) << f.Reported();
    }
}

// Quoted text keeps spaces, brackets, percent signs and bytes above 0x7F, and encodes quotes,
// backslashes and control characters. Bare text also encodes those four kinds, but leaves the
// slashes and query characters of an address alone.
TEST(HitLogField, EncodesWhatTheReaderWouldMisread) {
    struct Case {
        const char* in;
        HitLogPlace place;
        const char* out;
    } cases[] = {
        {"Mozilla/5.0 (X11; Linux) 'a' [b] <c> 100%", HitLogPlace::kQuoted,
         "Mozilla/5.0 (X11; Linux) 'a' [b] <c> 100%"},
        {"A \"q\" \\z\tT\x7f\xc3\xa9", HitLogPlace::kQuoted, "A %22q%22 %5Cz%09T%7F\xc3\xa9"},
        {"/a b'[c]<d>%\xc3\xa9\"\\", HitLogPlace::kBare, "/a%20b%27%5Bc%5D%3Cd%3E%25%C3%A9%22%5C"},
        {"/docs/a.html?x=1&y=2", HitLogPlace::kBare, "/docs/a.html?x=1&y=2"},
        {"", HitLogPlace::kBare, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(EscapeHitLogField(c.in, c.place).c_str()), c.out) << c.in;
}

// Each quote grows to three characters, so 333 of them fill 999 and the next would end at 1002,
// past the limit.
TEST(HitLogField, CutNeverInsideAnEscape) {
    std::string quotes(5000, '"');
    std::string encoded;
    for (int i = 0; i < 333; i++) encoded += "%22";
    EXPECT_EQ(std::string(EscapeHitLogField(quotes.c_str(), HitLogPlace::kQuoted).c_str()), encoded);
    // An escape that would pass the limit is left out whole.
    for (size_t plain : {997u, 998u}) {
        std::string mixed = std::string(plain, 'a') + "\x01";
        // The escape would end at 1000 or 1001 characters. The expected text follows
        // kHitLogFieldLimit here, while the 333 above is fixed and must be changed along with the
        // limit.
        std::string kept = plain + 3 <= kHitLogFieldLimit ? "%01" : "";
        EXPECT_EQ(std::string(EscapeHitLogField(mixed.c_str(), HitLogPlace::kQuoted).c_str()),
                  std::string(plain, 'a') + kept)
            << plain;
    }
}

TEST(HitLogLineText, HostFallsBackToAddressThenUnknown) {
    ScopedZone zone("UTC");
    HitLog f;
    const time_t when = Utc(2001, 3, 5, 13, 4, 59);
    EXPECT_EQ(std::string(HitLogLine(f.gs, f.cs, when).c_str()),
              "192.0.2.7 - - [05/Mar/2001:13:04:59 +0000] \"GET /index.html HTTP/1.0\" 200 1 \"unknown\" \"agent\"\n");
    f.gs.remoteHost = "client.example";
    f.gs.referrer = "http://ref.example/p";
    EXPECT_EQ(std::string(HitLogLine(f.gs, f.cs, when).c_str()),
              "client.example - - [05/Mar/2001:13:04:59 +0000] \"GET /index.html HTTP/1.0\" 200 1 "
              "\"http://ref.example/p\" \"agent\"\n");
    f.gs.remoteHost = "unknown";
    f.gs.clientAddress = "";
    f.gs.userAgent = "";
    // Eight characters take in the space after the host, so a longer name that begins with
    // "unknown" would fail.
    EXPECT_EQ(std::string(HitLogLine(f.gs, f.cs, when).c_str()).substr(0, 8), "unknown ");
    // The referrer is still the one set for the second line above.
    EXPECT_TRUE(Contains(HitLogLine(f.gs, f.cs, when).c_str(), "\"http://ref.example/p\" \"unknown\"\n"));
    // Without a page the protocol would be read as the page.
    f.cs.write_log_entry_for_page = "";
    EXPECT_TRUE(Contains(HitLogLine(f.gs, f.cs, when).c_str(), "\"GET unknown HTTP/1.0\" 200 1 "));
}

TEST(HitLogWrite, AppendsLinesToANewFileWithDefaultPermissions) {
    HitLog f;
    // With no umask bits set, the file shows the very mode the writer asked for; a usual umask of
    // 022 would also turn 0666 into 0644 and hide the difference.
    mode_t old = umask(0);
    f.Write(f.out / "ssi.log");
    f.Write(f.out / "ssi.log");
    // Restored before the first ASSERT, which would leave the test early and keep the umask
    // changed for later tests.
    umask(old);
    ASSERT_FALSE(f.gs.errorFlag) << f.Reported();
    std::string text = ReadFile(f.out / "ssi.log");
    EXPECT_EQ(CountOf(text, "\n"), 2u) << text;
    EXPECT_EQ(CountOf(text, "192.0.2.7 - - ["), 2u) << text;
    EXPECT_EQ(FileMode(f.out / "ssi.log"), 0644u);
}

TEST(HitLogWrite, RefusesWhatIsNotAPlainFileOutsideTheInformationFolder) {
    HitLog f;
    ASSERT_TRUE(WriteFile(f.out / "target", "kept\n"));
    std::filesystem::create_directories(f.out / "folder");
    std::filesystem::create_directories(f.out / "logs");
    std::filesystem::create_symlink(f.out / "target", f.out / "link");
    // Spelt as a path under out, yet it resolves into the information folder.
    std::filesystem::create_directory_symlink(f.info.path(), f.out / "infolink");
    // Opening a FIFO for writing normally waits for a reader, so a writer that tried it that way
    // would hang the test.
    ASSERT_EQ(mkfifo((f.out / "fifo").c_str(), 0644), 0);
    // The fifth path climbs out by dots: with out at /tmp/a and info at /tmp/b, it reads
    // /tmp/a/logs/../../b/y.log, which is /tmp/b/y.log. The logs folder must exist for that path
    // to resolve.
    const std::string refused[] = {
        f.out / "link",
        f.out / "folder",
        f.out / "fifo",
        f.info / "x.log",
        f.out / "logs/../" + std::filesystem::relative(f.info.path(), f.out.path()).string() + "/y.log",
        f.out / "infolink/z.log",
        "",
        f.out / "logs/",
    };
    for (const std::string& path : refused) {
        f.Write(path);
        ASSERT_TRUE(f.gs.errorFlag) << path;
        std::string shown = f.Reported();
        EXPECT_TRUE(Contains(shown, "Refusing to write the hit log " + path + ":")) << shown;
    }
    // An error alone would not prove that nothing was written: the link's target must keep its
    // text, and none of the three routes into the information folder may have left a file.
    EXPECT_EQ(ReadFile(f.out / "target"), "kept\n");
    EXPECT_EQ(FolderNames(f.info.path()).count("x.log") + FolderNames(f.info.path()).count("y.log") +
                  FolderNames(f.info.path()).count("z.log"),
              0u);
    EXPECT_TRUE(FolderNames(f.out / "folder").empty());
}
