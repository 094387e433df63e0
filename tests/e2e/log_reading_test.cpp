// Reading a log with the real program: sources, line ends, skipping options,
// seen data, header lines and the accepted-entries log.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "e2e/database_runs.h"
#include "e2e/run_binary.h"
#include "log/seen_data.h"

namespace {

// The default configuration for the ApacheExtended preset.
const std::string kAeConfig = "log_file_format ApacheExtended\n" + CombinedDefaultConfig() + "\n";

const std::string kL1 =
    "10.0.0.1 - - [03/Mar/1999:09:34:56 -0800] \"GET /index.html HTTP/1.0\" 200 1234 \"http://www.example.com/\" "
    "\"Mozilla/4.0 (compatible; MSIE 4.01; Windows 98)\"";
const std::string kL2 = "10.0.0.2 - - [03/Mar/1999:09:35:00 -0800] \"GET /missing.html HTTP/1.0\" 404 200 \"-\" \"x\"";
const std::string kL3 = "10.0.0.3 - - [03/Mar/1999:09:36:00 -0800] \"GET /images/Logo.GIF HTTP/1.0\" 200 500 \"-\" \"x\"";
const std::string kL4 = "10.0.0.4 - - [04/Mar/1999:10:00:00 -0800] \"GET /a.html HTTP/1.0\" 200 100 \"-\" \"x\"";
const std::string kL5 = "this is not a log line";
const std::string kL6 = "10.0.0.5 - - [04/Mar/1999:11:00:00 -0800] \"GET /b.html HTTP/1.0\" 200 100 \"-\" \"x\"";

const std::string kLog = kL1 + "\n" + kL2 + "\n" + kL3 + "\n" + kL4 + "\r\n" + kL5 + "\n" + kL6;

// A 200 line of exactly length bytes (without its line end).
std::string LineOfLength(size_t length, const std::string& host = "10.0.0.1") {
    std::string head = host + " - - [03/Mar/1999:09:34:56 -0800] \"GET /";
    std::string tail = " HTTP/1.0\" 200 1 \"-\" \"x\"";
    return head + std::string(length - head.size() - tail.size(), 'a') + tail;
}

// Numbered 200 lines, each ending in a line feed.
std::string NumberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; i++) text += LineOfLength(80, "10.0.0." + std::to_string(i)) + "\n";
    return text;
}

bool WriteGzip(const std::string& path, const std::string& data) {
    gzFile gz = gzopen(path.c_str(), "wb");
    if (!gz) return false;
    bool ok = gzwrite(gz, data.data(), static_cast<unsigned>(data.size())) == static_cast<int>(data.size());
    return gzclose(gz) == Z_OK && ok;
}

std::string Md5Hex(const std::string& data) { return GetMD5Digest(data.data(), data.size()).c_str(); }

// A program folder holding ae.cfg and LOG.
class LogReadingE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteFile(folder / "ae.cfg", kAeConfig));
        ASSERT_TRUE(WriteFile(folder / "LOG", kLog));
    }
    // Q with the log source arguments given and the mode.
    RunResult Q(std::vector<std::string> source, const std::string& mode = "cd", const std::string& input = "",
                const std::string& config = "ae.cfg") {
        std::vector<std::string> args = {"-rfcf", config};
        args.insert(args.end(), source.begin(), source.end());
        for (const char* a : {"-waetl", "OUT", "-cm"}) args.push_back(a);
        args.push_back(mode);
        return folder.Run(args, {}, input);
    }
    std::string Out() { return ReadFile(folder / "OUT"); }
    bool OutExists() {
        struct stat info;
        return stat((folder / "OUT").c_str(), &info) == 0;
    }

    ProgramFolder folder;
};

std::string Shown(const RunResult& r) { return r.out + r.err; }

}  // namespace

// Check 2: rejected lines stay out, a shapeless line is still an entry, the
// last line counts without its line end, a CR LF line loses its CR.
TEST_F(LogReadingE2E, AcceptedEntriesOfAFile) {
    RunResult r = Q({"-lp", "LOG"});
    ASSERT_EQ(r.status, 0) << Shown(r);
    EXPECT_EQ(Out(), kL1 + "\n" + kL4 + "\n" + kL5 + "\n" + kL6 + "\n");
}

// Check 3: a gzip copy, standard input and a command give the same entries.
TEST_F(LogReadingE2E, EverySourceKindGivesTheSameEntries) {
    const std::string expected = kL1 + "\n" + kL4 + "\n" + kL5 + "\n" + kL6 + "\n";
    ASSERT_TRUE(WriteGzip(folder / "LOG.gz", kLog));
    struct Case {
        std::vector<std::string> source;
        std::string input;
    } cases[] = {{{"-lp", "LOG.gz"}, ""}, {{"-lst", "Stdin"}, kLog}, {{"-lst", "Command", "-lc", "cat LOG"}, ""}};
    for (const Case& c : cases) {
        RunResult r = Q(c.source, "cd", c.input);
        EXPECT_EQ(r.status, 0) << c.source[1] << ": " << Shown(r);
        EXPECT_EQ(Out(), expected) << c.source[1];
    }
}

// Check 4, end to end: a filter on a derived field.
TEST_F(LogReadingE2E, FilterOnDayOfWeek) {
    ASSERT_TRUE(WriteFile(folder / "thu.cfg", kAeConfig +
                                                 "log_filter 9 accept_if_equal \"day of week\" Thursday\n"
                                                 "log_filter 10 reject\n"));
    RunResult r = Q({"-lp", "LOG"}, "cd", "", "thu.cfg");
    ASSERT_EQ(r.status, 0) << Shown(r);
    EXPECT_EQ(Out(), kL4 + "\n" + kL6 + "\n");
}

// Check 5: missing files and directories; a file name is never a command.
TEST_F(LogReadingE2E, MissingFileDirectoryAndBackquotes) {
    ASSERT_EQ(mkdir((folder / "DIR").c_str(), 0755), 0);
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {{"MISSING", "Log file MISSING does not exist"},
                 {"DIR", "Log file DIR is a directory/folder, not a file"},
                 {"`touch RAN`", "Log file `touch RAN` does not exist"}};
    for (const Case& c : cases) {
        RunResult r = Q({"-lp", c.path});
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_NE(Shown(r).find(c.message), std::string::npos) << Shown(r);
    }
    struct stat info;
    EXPECT_NE(stat((folder / "RAN").c_str(), &info), 0) << "the backquoted name ran as a command";
}

// Check 6: a failing command and a damaged gzip file are errors, not the end
// of the data; a failed run leaves the earlier accepted-entries log alone.
TEST_F(LogReadingE2E, FailingCommandAndDamagedGzip) {
    ASSERT_TRUE(WriteFile(folder / "OUT", "earlier\n"));
    for (const char* mode : {"cd", "ud"}) {
        RunResult r = Q({"-lst", "Command", "-lc", "exit 3"}, mode);
        EXPECT_EQ(r.status, 1) << mode;
        EXPECT_NE(Shown(r).find("Command exit 3 failed with exit status 3"), std::string::npos) << Shown(r);
    }
    ASSERT_TRUE(WriteGzip(folder / "FULL.gz", kLog + "\n" + kLog));
    std::string whole = ReadFile(folder / "FULL.gz");
    ASSERT_TRUE(WriteFile(folder / "BAD.gz", whole.substr(0, whole.size() / 2)));
    RunResult r = Q({"-lp", "BAD.gz"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(Shown(r).find("Unable to read file BAD.gz"), std::string::npos) << Shown(r);
    EXPECT_EQ(Out(), "earlier\n");
}

// Check 7: a line as long as the block overflows it; one byte less passes;
// a large block takes a long line.
TEST_F(LogReadingE2E, LineLengthAgainstBlockSize) {
    ASSERT_TRUE(WriteFile(folder / "L100", LineOfLength(100) + "\n"));
    ASSERT_TRUE(WriteFile(folder / "L99", LineOfLength(99) + "\n"));
    ASSERT_TRUE(WriteFile(folder / "L60K", LineOfLength(60000) + "\n"));

    RunResult r = Q({"-lp", "L100", "-lbs", "100"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(Shown(r).find("longer than this buffer (100 characters)"), std::string::npos) << Shown(r);

    r = Q({"-lp", "L99", "-lbs", "100"});
    EXPECT_EQ(r.status, 0) << Shown(r);
    EXPECT_EQ(Out(), LineOfLength(99) + "\n");

    r = Q({"-lp", "L60K", "-lbs", "200000"});
    EXPECT_EQ(r.status, 0) << Shown(r);
    EXPECT_EQ(Out(), LineOfLength(60000) + "\n");
}

// Check 8: an empty log is an error when creating, not when updating.
TEST_F(LogReadingE2E, EmptyLog) {
    ASSERT_TRUE(WriteFile(folder / "EMPTY", ""));
    RunResult r = Q({"-lp", "EMPTY"}, "cd");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(Shown(r).find("None of the entries in the log were accepted"), std::string::npos) << Shown(r);
    r = Q({"-lp", "EMPTY"}, "ud");
    EXPECT_EQ(r.status, 0) << Shown(r);
    EXPECT_TRUE(OutExists());
    EXPECT_EQ(Out(), "");
}

// Check 9: data an earlier update read is skipped, for a plain file, a gzip
// copy and standard input alike.
TEST_F(LogReadingE2E, SeenDataIsSkipped) {
    std::string log = NumberedLines(4);
    std::vector<std::string> lines = {log.substr(0, 81), log.substr(81, 81), log.substr(162, 81), log.substr(243)};
    const std::string seen = lines[0] + lines[1];
    ASSERT_LT(seen.size(), 500u);
    const std::string s = std::to_string(seen.size());
    const std::string ldsb = s + ":" + s + ":" + Md5Hex(seen) + ":";
    ASSERT_TRUE(WriteFile(folder / "S4", log));
    ASSERT_TRUE(WriteGzip(folder / "S4.gz", log));
    struct Case {
        std::vector<std::string> source;
        std::string input;
    } cases[] = {{{"-lp", "S4"}, ""}, {{"-lp", "S4.gz"}, ""}, {{"-lst", "Stdin"}, log}};
    int run = 0;
    for (Case c : cases) {
        c.source.push_back("-ldsb");
        c.source.push_back(ldsb);
        // A database of its own each time: a database's stored seen data
        // would rightly win over the command line's.
        c.source.push_back("-dd");
        c.source.push_back(folder / ("seen" + std::to_string(run++)) + "/");
        RunResult r = Q(c.source, "ud", c.input);
        EXPECT_EQ(r.status, 0) << c.source[1] << ": " << Shown(r);
        EXPECT_EQ(Out(), lines[2] + lines[3]) << c.source[1];
    }
}

// Check 10: skip_first_log_entries and skip_log_entries count lines from 2;
// comment lines count, empty ones do not.
TEST_F(LogReadingE2E, SkippingOptions) {
    std::string log = NumberedLines(5);
    std::vector<std::string> line;
    for (size_t at = 0; at < log.size(); at += 81) line.push_back(log.substr(at, 81));
    ASSERT_EQ(line.size(), 5u);
    ASSERT_TRUE(WriteFile(folder / "F5", log));
    ASSERT_TRUE(WriteFile(folder / "F5C", line[0] + "# a comment\n\n" + line[1] + line[2] + line[3] + line[4]));

    RunResult r = Q({"-lp", "F5", "-sfle", "3"});
    EXPECT_EQ(r.status, 0) << Shown(r);
    EXPECT_EQ(Out(), line[2] + line[3] + line[4]);

    r = Q({"-lp", "F5", "-sle", "1"});
    EXPECT_EQ(r.status, 0) << Shown(r);
    EXPECT_EQ(Out(), line[0] + line[2] + line[4]);

    // The comment takes number 3, the empty line none: line 2 is number 4.
    r = Q({"-lp", "F5C", "-sfle", "3"});
    EXPECT_EQ(r.status, 0) << Shown(r);
    EXPECT_EQ(Out(), line[1] + line[2] + line[3] + line[4]);
}

// Check 11: a W3C header sets up the fields; an update that starts after the
// header reads appended lines with the fields it wrote back.
TEST_F(LogReadingE2E, W3CHeaderAndUpdateAfterIt) {
    const std::string header = "#Software: x\n#Fields: date time c-ip cs-method cs-uri-stem sc-status\n";
    const std::string a = "1999-03-03 09:34:56 10.0.0.1 GET /a.html 200\n";
    const std::string b = "1999-03-03 09:35:56 10.0.0.2 GET /b.html 404\n";
    const std::string c = "1999-03-04 09:36:56 10.0.0.3 GET /c.html 200\n";
    ASSERT_TRUE(WriteFile(folder / "w3c.cfg", "log_file_format IISExtended\nlog_filter 1 reject_if_equal response 404\n"
                                                "dfi 1 \"page\" extended2 0 9 f f\ncb f\n"));
    ASSERT_TRUE(WriteFile(folder / "W3C", header + a + b + c));
    RunResult r = Q({"-lp", "W3C"}, "cd", "", "w3c.cfg");
    ASSERT_EQ(r.status, 0) << Shown(r);
    EXPECT_EQ(Out(), a + c);

    // The update: the fields as the header wrote them back, and the seen data
    // up to the end of the first read.
    const std::string first = header + a + b + c;
    const std::string appended = "1999-03-05 09:34:56 10.0.0.7 GET /d.html 200\n"
                                 "1999-03-05 09:35:56 10.0.0.8 GET /e.html 404\n";
    const std::string n = std::to_string(first.size());
    ASSERT_TRUE(WriteFile(
        folder / "w3c-update.cfg",
        "log_file_format IISExtended\nlog_filter 1 reject_if_equal response 404\n"
        "dfi 1 \"page\" extended2 0 9 f f\ncb f\n"
        "lfi 1 \"date\" date index_subindex 1 0 \"/\" true false date.gif date.gif \"\" \"\"\n"
        "lfi 2 \"time\" time index_subindex 2 0 \":\" true false time.gif time.gif \"\" \"\"\n"
        "lfi 3 \"host\" host index_subindex 3 0 \".\" false false host3.gif net.gif \"\" \"\"\n"
        "lfi 4 \"protocol\" flat index_subindex 4 0 \"\" false false protocol.gif protocol.gif \"\" \"\"\n"
        "lfi 5 \"page\" page index_subindex 5 0 \"/?\" true true file.gif dir.gif \"\" \"\"\n"
        "lfi 6 \"response\" integer index_subindex 6 0 \"\" false false response.gif response.gif \"\" \"\"\n"));
    ASSERT_TRUE(WriteFile(folder / "W3C", first + appended));
    r = Q({"-lp", "W3C", "-ldsb", n + ":" + n + ":" + Md5Hex(first) + ":"}, "ud", "", "w3c-update.cfg");
    ASSERT_EQ(r.status, 0) << Shown(r);
    EXPECT_EQ(Out(), "1999-03-05 09:34:56 10.0.0.7 GET /d.html 200\n");
}

namespace {

// The database of T/a.log as ordinary lines and as the same lines with
// over-long ones among them.
class OverLongLineE2E : public DatabaseRunTest {
protected:
    // Ordinary line i, on a day of its own.
    static std::string Ordinary(int i) {
        return Line("10.0.0." + std::to_string(i), std::to_string(10 + i) + "/Mar/2023:10:00:00",
                    "/p" + std::to_string(i) + ".html", 100 + i);
    }
    static std::string Ordinaries(int from, int to) {
        std::string text;
        for (int i = from; i <= to; i++) text += Ordinary(i);
        return text;
    }
    // A request with a 6,000-byte URL and a 6,000-byte agent, as any visitor
    // can send: 12,074 bytes and its line end.
    static std::string OverLong() {
        return "10.0.0.99 - - [12/Mar/2023:10:00:00 +0000] \"GET /" + std::string(6000, 'a') +
               " HTTP/1.0\" 200 100 \"-\" \"" + std::string(6000, 'b') + "\"\n";
    }

    // Totals, pages and the accepted count of a build of the log.
    struct Counts {
        std::string totals, pages, accepted;
        bool operator==(const Counts& o) const {
            return totals == o.totals && pages == o.pages && accepted == o.accepted;
        }
    };
    friend std::ostream& operator<<(std::ostream& out, const Counts& c) {
        return out << c.totals << " | " << c.accepted << "\n" << c.pages;
    }
    Counts Read() {
        std::string last = ReadFile(t / "db/lastoperation");
        size_t at = last.find("; ");
        return {Totals(), Pages(), at == std::string::npos ? last : last.substr(at + 2)};
    }
    Counts BuildOf(const std::string& log) {
        std::filesystem::remove_all(t / "db");
        EXPECT_TRUE(WriteFile(t / "a.log", log));
        RunResult r = Q({"-cm", "cd"});
        EXPECT_EQ(r.status, 0) << Shown(r);
        return Read();
    }
};

}  // namespace

// One over-long line among ordinary ones is skipped and counted as
// rejected, by a build and by an update, on one worker or several: the
// database is that of the log without it, and a later update neither counts
// it nor loses the lines after it.
TEST_F(OverLongLineE2E, SkippedByBuildAndUpdate) {
    const Counts first = BuildOf(Ordinaries(1, 5));
    const Counts second = BuildOf(Ordinaries(1, 8));
    EXPECT_NE(first.accepted.find("5 log entries were accepted"), std::string::npos) << first;
    for (const std::string workers : {"1", "4"}) {
        SCOPED_TRACE(workers);
        std::filesystem::remove_all(t / "db");
        const std::string log = Ordinaries(1, 3) + OverLong() + Ordinaries(4, 5);
        ASSERT_TRUE(WriteFile(t / "a.log", log));
        RunResult r = Q({"-cm", "cd"}, WorkersEnv(workers));
        ASSERT_EQ(r.status, 0) << Shown(r);
        EXPECT_NE(r.out.find("Skipped line 4 of the log data read: it is 12074 bytes long, more than "
                             "log_block_size (10000 bytes)"),
                  std::string::npos)
            << Shown(r);
        EXPECT_EQ(r.out.find("more lines longer"), std::string::npos) << Shown(r);
        EXPECT_EQ(Read(), first);

        // The update reads the new lines alone; its lines count from where it starts.
        ASSERT_TRUE(WriteFile(t / "a.log", log + Ordinaries(6, 7) + OverLong() + Ordinary(8)));
        r = Q({"-cm", "ud"}, WorkersEnv(workers));
        ASSERT_EQ(r.status, 0) << Shown(r);
        EXPECT_NE(r.out.find("Skipped line 3 of the log data read"), std::string::npos) << Shown(r);
        Counts updated = Read();
        EXPECT_NE(updated.accepted.find("3 log entries were accepted"), std::string::npos) << updated;
        EXPECT_EQ(updated.totals, second.totals);
        EXPECT_EQ(updated.pages, second.pages);

        r = Q({"-cm", "ud"}, WorkersEnv(workers));
        ASSERT_EQ(r.status, 0) << Shown(r);
        EXPECT_EQ(r.out.find("Skipped line"), std::string::npos) << Shown(r);
        EXPECT_EQ(Totals(), second.totals);
    }
}

// Several over-long lines: the first is told of, the rest counted at the
// end; a gzip log reads the same.
TEST_F(OverLongLineE2E, SeveralOfThemAndAGzipLog) {
    const Counts plain = BuildOf(Ordinaries(1, 4));
    const std::string log = OverLong() + Ordinaries(1, 2) + OverLong() + OverLong() + Ordinaries(3, 4) + OverLong();
    ASSERT_TRUE(WriteGzip(t / "a.log.gz", log));
    for (const std::string name : {"a.log", "a.log.gz"}) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(t / "db");
        ASSERT_TRUE(WriteFile(t / "a.log", log));
        RunResult r = Q({"-lp", t / name, "-cm", "cd"});
        ASSERT_EQ(r.status, 0) << Shown(r);
        EXPECT_NE(r.out.find("Skipped line 1 of the log data read: it is 12074 bytes long"), std::string::npos)
            << Shown(r);
        EXPECT_EQ(r.out.find("Skipped line 4"), std::string::npos) << Shown(r);
        EXPECT_NE(r.out.find("3 more lines longer than log_block_size (10000 bytes) were skipped"),
                  std::string::npos)
            << Shown(r);
        Counts counts = Read();
        EXPECT_EQ(counts.totals, plain.totals);
        EXPECT_EQ(counts.pages, plain.pages);
        EXPECT_NE(counts.accepted.find("4 log entries were accepted"), std::string::npos) << counts;
    }
}

// A log that lost its line ends is one huge line: no entry fits, and the
// run ends with the advice to fix the log, building or updating.
TEST_F(OverLongLineE2E, AWholeLogAsOneLine) {
    std::string joined;
    for (int i = 0; i < 200; i++) {
        std::string line = Ordinary(1 + i % 20);
        joined += line.substr(0, line.size() - 1);
    }
    ASSERT_TRUE(WriteFile(t / "a.log", joined + "\n"));
    for (const char* mode : {"cd", "ud"}) {
        RunResult r = Q({"-cm", mode});
        EXPECT_EQ(r.status, 1) << mode << ": " << Shown(r);
        EXPECT_NE(Shown(r).find("a single line of the log is longer than this buffer (10000 characters)"),
                  std::string::npos)
            << mode << ": " << Shown(r);
        EXPECT_NE(Shown(r).find("Please fix the log data"), std::string::npos) << Shown(r);
    }
}

// log_file_format as a user writes it: a description in any case works like
// the name, an unknown or disabled format stops the run.
TEST(LogFormatsE2E, FormatNamesOnTheCommandRoad) {
    const std::vector<std::string> sample = SplitLines(ReadFile(TestDataPath("logs/ApacheExtended.log")));
    ASSERT_EQ(sample.size(), 3u);
    const struct {
        const char* format;
        int status;
        const char* message;
    } cases[] = {
        {"\"apache extended log format\"", 0, nullptr},
        {"ApacheExtended", 0, nullptr},
        {"QuidProQuo", 1, "Unknown log file format: QuidProQuo"},
        {"RaptorProxy", 1, "Support for the Raptor Proxy log format is disabled."},
        {"SambarProxy", 1, "Support for the Sambar Proxy log format is disabled."},
    };
    for (const auto& c : cases) {
        ProgramFolder folder;
        ASSERT_TRUE(WriteFile(folder / "ae.cfg", std::string("log_file_format ") + c.format + "\n" +
                                                     CombinedDefaultConfig()));
        ASSERT_TRUE(WriteFile(folder / "LOG", ReadFile(TestDataPath("logs/ApacheExtended.log"))));
        RunResult r = folder.Run({"-rfcf", "ae.cfg", "-lp", "LOG", "-waetl", "OUT", "-cm", "cd"});
        EXPECT_EQ(r.status, c.status) << c.format << r.out << r.err;
        if (c.message) {
            EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << c.format << r.out << r.err;
        } else {
            // The preset's fields are in place: the .GIF page and the 404 are filtered out.
            EXPECT_EQ(ReadFile(folder / "OUT"), sample[0] + "\n") << c.format;
        }
    }
}
