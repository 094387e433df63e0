#include "log/read_log.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/dispatcher.h"
#include "config/config_types.h"
#include "config/post_config_setup.h"
#include "log/log_setup.h"
#include "log/read_log_support.h"
#include "log/scan_log_info.h"
#include "log/seen_data.h"

namespace {

// A pair reading the file LOG of its own folder into OUT, with the catch-all
// format, no log fields and no filters: every line is an entry.
struct LoopPair : ReadPair {
    TempDir dir;
    std::string log = dir / "LOG";
    std::string out = dir / "OUT";

    explicit LoopPair(const std::string& data, const std::string& options = "") {
        WriteFile(log, data);
        Apply("lff Other lp " + Quoted(log) + " waetl " + Quoted(out) + " " + options);
    }
    static std::string Quoted(const std::string& text) {
        return QuoteOptionValue(sstring(text.c_str()), true).c_str();
    }
    std::string Out() { return ReadFile(out); }
    std::set<std::string> FilesInFolder() { return FolderNames(dir.path()); }
};

// Reads the data as a scan does and checks what was accepted and how many
// lines the scan counted.
void ExpectScanned(const std::string& data, const std::string& accepted, long lines, const char* options = "") {
    LoopPair t(data, options);
    ScanLogInfo scan(&t.gs, &t.cs);
    t.gs.scanLogInfo = &scan;
    ReadLogIntoDatabase_E(t.gs, t.cs, false, false);
    t.gs.scanLogInfo = nullptr;
    ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
    EXPECT_EQ(t.Out(), accepted);
    EXPECT_EQ(scan.entries, lines);
    EXPECT_EQ(scan.acceptedEntries, static_cast<long>(std::count(accepted.begin(), accepted.end(), '\n')));
}

}  // namespace

// The scan counts the lines as wc -l does, less the empty ones: the attempt
// that meets the end of the data is no line, whether or not the last line ends.
TEST(ReadLogLines, LineEndsAndTheScansLineCount) {
    const struct {
        std::string data;
        std::string accepted;
        long lines;
    } cases[] = {
        {"a\nb\n", "a\nb\n", 2},
        {"a\nb", "a\nb\n", 2},
        {std::string("a\r\nb\rc\0d\n", 9), "a\nb\nc\nd\n", 4},
        {"a\n\nb\n\n", "a\nb\n", 2},
        {"\n\n\n", "", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accepted);
        ExpectScanned(c.data, c.accepted, c.lines);
    }
}

TEST(ReadLogLines, LinesAcrossBlocksAndTheBlockLimit) {
    LoopPair joined("abc\ndefgh\nij\nklmnopq\nr", "lbs 8");
    ReadLogIntoDatabase_E(joined.gs, joined.cs, false, false);
    ASSERT_FALSE(joined.gs.errorFlag) << joined.Reported();
    EXPECT_EQ(joined.Out(), "abc\ndefgh\nij\nklmnopq\nr\n");

}

// A line that fills the block is read on to its end and dropped: it counts
// as a line of the log but not as an accepted one, and the reading goes on.
TEST(ReadLogLines, OverLongLinesAreSkipped) {
    const std::string x20(20, 'x');
    const struct {
        std::string data;
        std::string accepted;
        long lines;
    } cases[] = {
        // Eight bytes before the line end fill the block.
        {"abc\nabcdefgh\nxy\n", "abc\nxy\n", 3},
        // The line end comes first in the next block.
        {"abcdefgh\nij", "ij\n", 2},
        // The line end is the last byte of the next block.
        {"abcdefghijklmno\nok\n", "ok\n", 2},
        // Across several blocks, ending in CR LF, a lone CR or a NUL.
        {"ab\r\n" + x20 + "\r\ncd\r\n", "ab\ncd\n", 3},
        {"ab\r" + x20 + "\rcd", "ab\ncd\n", 3},
        {std::string("ab\n") + x20 + std::string("\0cd\n", 4), "ab\ncd\n", 3},
        // The last line, without a line end.
        {"ab\n" + x20, "ab\n", 2},
        // Several of them.
        {x20 + "\nab\n" + x20 + "\n" + x20 + "\ncd\n", "ab\ncd\n", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        ExpectScanned(c.data, c.accepted, c.lines, "lbs 8");
    }
}

// The console hears of the first over-long line, with its number and
// length, and of how many more there were at the end.
TEST(ReadLogLines, OverLongLinesAreReported) {
    const std::string x20(20, 'x'), x30(30, 'x');
    LoopPair t("ab\n" + x20 + "\ncd\n" + x30 + "\n" + x20 + "\nef\n", "lbs 8");
    std::ostringstream console;
    t.gs.consoleStream = &console;
    ReadLogIntoDatabase_E(t.gs, t.cs, true, false);
    t.gs.consoleStream = nullptr;
    ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
    EXPECT_EQ(t.Out(), "ab\ncd\nef\n");
    const std::string shown = console.str();
    EXPECT_NE(shown.find("Skipped line 2 of the log data read: it is 20 bytes long"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Skipped line 4"), std::string::npos) << shown;
    EXPECT_NE(shown.find("2 more lines longer than log_block_size (8 bytes) were skipped"), std::string::npos)
        << shown;
}

// A log in which nothing but over-long lines stands, such as one whose line
// ends were lost, still ends with the advice to fix it.
TEST(ReadLogLines, OnlyOverLongLinesOverflow) {
    const std::string x20(20, 'x');
    for (const std::string& data : {std::string("abcdefgh\n"), x20, x20 + "\n# c\n" + x20}) {
        for (bool updating : {false, true}) {
            SCOPED_TRACE(data);
            LoopPair t(data, "lbs 8");
            ReadLogIntoDatabase_E(t.gs, t.cs, true, updating);
            EXPECT_TRUE(t.gs.errorFlag);
            EXPECT_NE(t.Reported().find("longer than this buffer (8 characters)"), std::string::npos);
        }
    }
}

TEST(ReadLogLines, SkipLogEntriesBeforeAndAfterFiltering) {
    const std::string rejectB =
        "lf 1 extended if_a_then_b_else_c entire_line \"\" contains value b reject \"\" \"\" \"\" "
        "goto_next_filter \"\" \"\" \"\" collapsed \"\" \"\" sle 1 ";
    LoopPair lines("a\nb\nc\nd\ne\n", rejectB + "fbs false");
    ReadLogIntoDatabase_E(lines.gs, lines.cs, false, false);
    ASSERT_FALSE(lines.gs.errorFlag) << lines.Reported();
    EXPECT_EQ(lines.Out(), "a\nc\ne\n");

    LoopPair accepted("a\nb\nc\nd\ne\n", rejectB + "fbs true");
    ReadLogIntoDatabase_E(accepted.gs, accepted.cs, false, false);
    ASSERT_FALSE(accepted.gs.errorFlag) << accepted.Reported();
    EXPECT_EQ(accepted.Out(), "a\nd\n");
}

TEST(ReadLogLines, NothingAcceptedIsAnErrorUnlessUpdating) {
    LoopPair creating("# only a comment\n");
    ReadLogIntoDatabase_E(creating.gs, creating.cs, true, false);
    EXPECT_TRUE(creating.gs.errorFlag);
    EXPECT_NE(creating.Reported().find("None of the entries"), std::string::npos);

    LoopPair updating("# only a comment\n");
    ReadLogIntoDatabase_E(updating.gs, updating.cs, true, true);
    EXPECT_FALSE(updating.gs.errorFlag) << updating.Reported();

    LoopPair nothing("a\n", "ch false cb false");
    ReadLogIntoDatabase_E(nothing.gs, nothing.cs, true, false);
    EXPECT_NE(nothing.Reported().find("Both the"), std::string::npos);
}

TEST(ReadLogAcceptedEntries, ReplacedOnlyByACompleteRead) {
    LoopPair t("a\nb\n");
    WriteFile(t.out, "earlier\n");
    t.Apply("lp " + LoopPair::Quoted(t.dir / "MISSING"));
    ReadLogIntoDatabase_E(t.gs, t.cs, false, false);
    EXPECT_TRUE(t.gs.errorFlag);
    t.Reported();
    EXPECT_EQ(t.Out(), "earlier\n");
    EXPECT_EQ(t.FilesInFolder(), (std::set<std::string>{"LOG", "OUT"}));

    t.Apply("lp " + LoopPair::Quoted(t.log));
    ReadLogIntoDatabase_E(t.gs, t.cs, false, false);
    ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
    EXPECT_EQ(t.Out(), "a\nb\n");
    EXPECT_EQ(t.FilesInFolder(), (std::set<std::string>{"LOG", "OUT"}));
    struct stat info;
    ASSERT_EQ(stat(t.out.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(ReadLogAcceptedEntries, UnwritableFolderIsAWriteError) {
    LoopPair t("a\n");
    t.Apply("waetl " + LoopPair::Quoted(t.dir / "no/such/folder/OUT"));
    ReadLogIntoDatabase_E(t.gs, t.cs, false, false);
    EXPECT_TRUE(t.gs.errorFlag);
    EXPECT_NE(t.Reported().find("Unable to write file"), std::string::npos);
}

TEST(ReadLogDetection, StopsAtTheFirstAnswer) {
    const std::string common = "10.0.0.1 - - [03/Mar/1999:09:34:56 -0800] \"GET /a.html HTTP/1.0\" 200 1234\n";
    const struct {
        std::string data;
        const char* format;
    } cases[] = {
        {"#Fields: date time c-ip\n" + common, "IISExtended"},
        {"# comment\n\nshort line\n" + common, "CommonAccess"},
        {"one\ntwo\nthree\nfour\nfive\n" + common, "other"},
        // The limit ends the search at a data line: comments before the
        // first data line do not use it up.
        {"# one\n# two\n# three\n# four\n# five\n" + common, "CommonAccess"},
        {"a b c d e f g h i j\n" + common, "Other"},
    };
    for (const auto& c : cases) {
        LoopPair t(c.data);
        WriteFile(t.out, "earlier\n");
        t.cs.log_file_format = "other";
        for (auto step : {PostConfigSetupDirectories_E, PostConfigSetupLog_E, PostConfigSetupFilters_E}) step(t.gs, t.cs);
        ReadLog_E(t.gs, t.cs, nullptr, true, false);
        ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
        EXPECT_STREQ(t.cs.log_file_format.c_str(), c.format) << c.data;
        // Every read makes the accepted-entries log anew, a detection too.
        EXPECT_EQ(t.Out(), "");
    }
}

// Detection passes over a line too long for the block as over a line of no
// known shape.
TEST(ReadLogDetection, PassesOverAnOverLongLine) {
    const std::string common = "10.0.0.1 - - [03/Mar/1999:09:34:56 -0800] \"GET /a.html HTTP/1.0\" 200 1234\n";
    LoopPair t(std::string(300, 'x') + "\n" + common, "lbs 200");
    t.cs.log_file_format = "other";
    for (auto step : {PostConfigSetupDirectories_E, PostConfigSetupLog_E, PostConfigSetupFilters_E}) step(t.gs, t.cs);
    ReadLog_E(t.gs, t.cs, nullptr, true, false);
    ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
    EXPECT_STREQ(t.cs.log_file_format.c_str(), "CommonAccess");
}

TEST(ReadLogSeenData, UpdateRecordsHowFarTheFileWasRead) {
    const std::string first = "line one of the log\nline two of the log\n";
    const std::string data = first + "line three\nline four\n";
    const std::string s = std::to_string(first.size());
    const std::string digest = GetMD5Digest(first.data(), first.size()).c_str();
    LoopPair t(data, "ldsb " + s + ":" + s + ":" + digest + ":");
    ReadLogIntoDatabase_E(t.gs, t.cs, true, true);
    ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
    EXPECT_EQ(t.Out(), "line three\nline four\n");
    EXPECT_STREQ(t.cs.log_data_seen_before.c_str(), (s + ":" + std::to_string(data.size()) + ":" + digest + ":").c_str());

    ReadLogIntoDatabase_E(t.gs, t.cs, true, true);
    ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
    EXPECT_EQ(t.Out(), "");
}

// An update that skipped an over-long line records the position after it:
// the next update neither reads it again nor loses what follows it.
TEST(ReadLogSeenData, AnOverLongLineIsPassedOnce) {
    const std::string first = "first line\n" + std::string(30, 'x') + "\nsecond line\n";
    LoopPair t(first, "lbs 16");
    ReadLogIntoDatabase_E(t.gs, t.cs, true, true);
    ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
    EXPECT_EQ(t.Out(), "first line\nsecond line\n");
    // The digest covers the first block read, the position the whole file.
    EXPECT_STREQ(t.cs.log_data_seen_before.c_str(),
                 ("16:" + std::to_string(first.size()) + ":" + GetMD5Digest(first.data(), 16).c_str() + ":").c_str());

    WriteFile(t.log, first + "third line\n");
    ReadLogIntoDatabase_E(t.gs, t.cs, true, true);
    ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
    EXPECT_EQ(t.Out(), "third line\n");
}

TEST(ReadLogScan, DeepestItemPerDatabaseField) {
    const std::string head = "10.0.0.1 - - [03/Mar/1999:09:34:56 -0800] \"GET ";
    const std::string tail = " HTTP/1.0\" 200 1 \"-\" \"x\"\n";
    LoopPair t(head + "/a.html" + tail + head + "/x/y/z.html" + tail + head + "/p/q/r.html" + tail + "#c\n",
               "lff ApacheExtended dfi 1 page extended2 0 9 f f crg 1");
    ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
    ScanLogInfo scan(&t.gs, &t.cs);
    t.gs.scanLogInfo = &scan;
    ReadLogIntoDatabase_E(t.gs, t.cs, false, false);
    t.gs.scanLogInfo = nullptr;
    ASSERT_FALSE(t.gs.errorFlag) << t.Reported();
    // The comment line is a line of the log too.
    EXPECT_EQ(scan.entries, 4);
    EXPECT_EQ(scan.acceptedEntries, 3);
    ASSERT_GE(scan.fieldDepths.size(), 1u);
    EXPECT_GT(scan.fieldDepths[0], 0);
    // Equal depths keep the earlier item.
    EXPECT_STREQ(scan.deepestItems[0].c_str(), "/x/y/z.html");
}
