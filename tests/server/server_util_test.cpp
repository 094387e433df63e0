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

#include "foundation/date_time.h"
#include "initialised_pair.h"

namespace {

// The process's TZ for a test's lifetime.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        const char* old = getenv("TZ");
        hadOld = old != nullptr;
        if (old) previous = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone() {
        if (hadOld)
            setenv("TZ", previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadOld = false;
    std::string previous;
};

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
    void Write(const std::string& path) {
        cs.log_to_write_pathname = path.c_str();
        WriteLogEntry_E(gs, cs);
    }
};

}  // namespace

TEST(HitLogDate, LocalTimeWithItsRealOffset) {
    ScopedZone zone("Europe/Berlin");
    EXPECT_EQ(std::string(AccessLogDateText(Utc(2001, 3, 5, 13, 4, 59)).c_str()), "[05/Mar/2001:14:04:59 +0100]");
    EXPECT_EQ(std::string(AccessLogDateText(Utc(2001, 7, 5, 13, 4, 59)).c_str()), "[05/Jul/2001:15:04:59 +0200]");
    ScopedZone west("America/St_Johns");
    EXPECT_EQ(std::string(AccessLogDateText(Utc(2001, 1, 1, 0, 0, 0)).c_str()), "[31/Dec/2000:20:30:00 -0330]");
}

TEST(HitLogField, EscapesQuotesBackslashesAndControlBytes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain text/1.0", "plain text/1.0"},
        {"A \"q\" \\z\tT", "A \\\"q\\\" \\\\z\\x09T"},
        {"\x01\x1f\x7f\xc3\xa9", "\\x01\\x1f\\x7f\xc3\xa9"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(EscapeHitLogField(c.in).c_str()), c.out) << c.in;
}

TEST(HitLogField, CutNeverInsideAnEscape) {
    std::string quotes(5000, '"');
    std::string cut = EscapeHitLogField(quotes.c_str()).c_str();
    std::string pairs;
    for (int i = 0; i < 500; i++) pairs += "\\\"";
    EXPECT_EQ(cut, pairs);
    // An escape of four bytes that would pass the limit is left out whole.
    std::string mixed = std::string(997, 'a') + "\x01";
    EXPECT_EQ(std::string(EscapeHitLogField(mixed.c_str()).c_str()), std::string(997, 'a'));
    EXPECT_EQ(std::string(EscapeHitLogField((std::string(996, 'a') + "\x01").c_str()).c_str()),
              std::string(996, 'a') + "\\x01");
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
    EXPECT_EQ(std::string(HitLogLine(f.gs, f.cs, when).c_str()).substr(0, 8), "unknown ");
    EXPECT_TRUE(Contains(HitLogLine(f.gs, f.cs, when).c_str(), "\"http://ref.example/p\" \"unknown\"\n"));
}

TEST(HitLogWrite, AppendsLinesToANewFileWithDefaultPermissions) {
    HitLog f;
    mode_t old = umask(0);
    f.Write(f.out / "ssi.log");
    f.Write(f.out / "ssi.log");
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
    std::filesystem::create_directory_symlink(f.info.path(), f.out / "infolink");
    ASSERT_EQ(mkfifo((f.out / "fifo").c_str(), 0644), 0);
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
    EXPECT_EQ(ReadFile(f.out / "target"), "kept\n");
    EXPECT_EQ(FolderNames(f.info.path()).count("x.log") + FolderNames(f.info.path()).count("y.log") +
                  FolderNames(f.info.path()).count("z.log"),
              0u);
    EXPECT_TRUE(FolderNames(f.out / "folder").empty());
}
