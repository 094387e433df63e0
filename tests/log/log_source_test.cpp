#include "log/log_source.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "app/program.h"
#include "config/config_types.h"
#include "config/option_copies.h"
#include "foundation/markup.h"
#include "initialised_pair.h"
#include "log/command_log_source.h"
#include "log/grep_log_source.h"
#include "log/scan_log_info.h"
#include "log/seen_data.h"
#include "log/single_file_log_source.h"
#include "options/option_test_support.h"
#include "test_support.h"

namespace {

bool WriteGzip(const std::string& path, const std::string& text) {
    gzFile out = gzopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = text.empty() ||
              gzwrite(out, text.data(), static_cast<unsigned>(text.size())) == static_cast<int>(text.size());
    return gzclose(out) == Z_OK && ok;
}

// Standard input read from a file for the life of the object.
class StdinFrom {
public:
    explicit StdinFrom(const std::string& path) : saved(dup(0)) {
        int fd = open(path.c_str(), O_RDONLY);
        dup2(fd, 0);
        close(fd);
        __fpurge(stdin);
        clearerr(stdin);
    }
    ~StdinFrom() {
        __fpurge(stdin);
        dup2(saved, 0);
        close(saved);
        clearerr(stdin);
    }

private:
    int saved;
};

// Everything a source delivers, read in blocks of the given size; each
// delivered piece is kept when pieces is given.
std::string ReadAll(LogSource& source, unsigned long block, std::vector<std::string>* pieces = nullptr) {
    std::vector<char> buffer(block);
    std::string all;
    for (int guard = 0; guard < 100000; guard++) {
        unsigned long n = source.Read_E(buffer.data(), block);
        if (n == 0) break;
        all.append(buffer.data(), n);
        if (pieces) pieces->push_back(std::string(buffer.data(), n));
    }
    return all;
}

std::string Expanded(TestPair& p, const char* text) {
    p.gs.errorFlag = false;
    return ProcessDocPage_E(p.gs, p.cs, text);
}

std::string Md5(const std::string& data) { return GetMD5Digest(data.data(), data.size()).c_str(); }

// The kinds of source every byte-level property must hold for.
enum class Kind { kPlain, kGzip, kStdin, kCommand, kDirectory };
const Kind kAllKinds[] = {Kind::kPlain, Kind::kGzip, Kind::kStdin, Kind::kCommand, Kind::kDirectory};

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::kPlain: return "plain file";
        case Kind::kGzip: return "gzip file";
        case Kind::kStdin: return "standard input";
        case Kind::kCommand: return "command";
        case Kind::kDirectory: return "directory";
    }
    return "";
}

// One log text offered through every kind of source: a plain file, its gzip
// copy (upper-case suffix), standard input, "cat" of the file and a directory
// holding only that file.
class LogOffer {
public:
    explicit LogOffer(const std::string& text) : plain(dir / "access.log"), gzip(dir / "access.log.GZ") {
        mkdir((dir / "logs").c_str(), 0755);
        Rewrite(text);
    }
    void Rewrite(const std::string& text) {
        WriteFile(plain, text);
        WriteGzip(gzip, text);
        WriteFile(dir / "logs" + "/only.log", text);
    }
    std::unique_ptr<LogSource> Make(TestPair& p, Kind kind, bool skip) {
        stdinRedirect.reset();
        std::unique_ptr<LogSource> source;
        switch (kind) {
            case Kind::kPlain: source.reset(new SingleFileLogSource(p.gs, p.cs, plain.c_str(), skip)); break;
            case Kind::kGzip: source.reset(new SingleFileLogSource(p.gs, p.cs, gzip.c_str(), skip)); break;
            case Kind::kStdin:
                stdinRedirect.reset(new StdinFrom(plain));
                source.reset(new StdinLogSource(p.gs, p.cs, skip));
                break;
            case Kind::kCommand:
                source.reset(new CommandLogSource(p.gs, p.cs, ("cat '" + plain + "'").c_str(), skip));
                break;
            case Kind::kDirectory:
                source.reset(new GrepLogSource(p.gs, p.cs, (dir / "logs/").c_str(), "^only", skip));
                break;
        }
        source->Open_E();
        return source;
    }
    // Reads the whole source of a kind in blocks; the source is closed afterwards.
    std::string ReadKind(TestPair& p, Kind kind, bool skip, unsigned long block) {
        std::unique_ptr<LogSource> source = Make(p, kind, skip);
        std::string data = p.gs.errorFlag ? std::string() : ReadAll(*source, block);
        source->Close_E();
        stdinRedirect.reset();
        return data;
    }

    TempDir dir;
    std::string plain, gzip;

private:
    std::unique_ptr<StdinFrom> stdinRedirect;
};

const std::string kFourLines =
    "10.0.0.1 - - [03/Mar/1999:09:34:56 +0000] \"GET /a.html HTTP/1.0\" 200 1023\n"
    "10.0.0.2 - - [03/Mar/1999:09:35:01 +0000] \"GET /b.html HTTP/1.0\" 404 12\n"
    "10.0.0.3 - - [04/Mar/1999:10:00:00 +0000] \"GET /c.html HTTP/1.0\" 200 77\r\n"
    "10.0.0.4 - - [04/Mar/1999:11:00:00 +0000] \"GET /d.html HTTP/1.0\" 200 5";

// Where the third line starts.
unsigned long FirstTwoLinesLength() {
    size_t first = kFourLines.find('\n');
    return kFourLines.find('\n', first + 1) + 1;
}

// A pair set up as a run has it (defaults applied and copied), over an
// empty information directory.
using RunPair = InitialisedPair;

std::string SeenText(ConfigStruct& cs, GlobalsStruct& gs) { return SeenDataText(gs, cs).c_str(); }

}  // namespace

// Every kind of source delivers the log's bytes unchanged, whatever the block size.
TEST(LogSourceKinds, DeliverTheSameBytes) {
    std::string text = kFourLines + "\nline with a NUL " + std::string(1, '\0') + " inside\r\nlast";
    for (int i = 0; i < 300; i++) text += "\nfiller line " + std::to_string(i * 7919);
    LogOffer offer(text);
    for (Kind kind : kAllKinds) {
        for (unsigned long block : {1UL, 7UL, 500UL, 100000UL}) {
            TestPair p;
            EXPECT_EQ(offer.ReadKind(p, kind, false, block), text) << KindName(kind) << " block " << block;
            EXPECT_FALSE(p.gs.errorFlag) << KindName(kind) << ": " << p.ErrorText();
        }
    }
}

// An update skips what the remembered record covers and delivers the rest;
// the record then covers the whole log and a second read delivers nothing.
TEST(LogSourceKinds, UpdateSkipsSeenLines) {
    const unsigned long s = FirstTwoLinesLength();
    const unsigned long z = kFourLines.size();
    ASSERT_LT(s, 500UL);
    const std::string h = Md5(kFourLines.substr(0, s));
    LogOffer offer(kFourLines);
    // Block sizes: the whole log at once, exactly the seen part, and between.
    for (unsigned long block : {z + 50, s, s + 3}) {
        for (Kind kind : kAllKinds) {
            SCOPED_TRACE(std::string(KindName(kind)) + " block " + std::to_string(block));
            OptionsPair p;
            ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
            p.cs.log_data_seen_before = (std::to_string(s) + ":" + std::to_string(s) + ":" + h + ":").c_str();
            EXPECT_EQ(offer.ReadKind(p, kind, true, block), kFourLines.substr(s));
            ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
            RebuildSeenInfo_E(p.gs, p.cs);
            ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
            std::string expected = std::to_string(s) + ":" + std::to_string(z) + ":" + h + ":";
            EXPECT_EQ(std::string(p.cs.log_data_seen_before.c_str()), expected);
            EXPECT_EQ(std::string(GetStringConfigVar_E(p.gs, p.cs, "log_data_seen_before", 0)), expected);
            // The next update finds nothing new.
            EXPECT_EQ(offer.ReadKind(p, kind, true, block), "");
            EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
            RebuildSeenInfo_E(p.gs, p.cs);
            EXPECT_EQ(std::string(p.cs.log_data_seen_before.c_str()), expected);
        }
    }
}

TEST(LogSourceKinds, CreateReadsAllAndRemembersTheLog) {
    LogOffer offer(kFourLines);
    for (Kind kind : kAllKinds) {
        SCOPED_TRACE(KindName(kind));
        TestPair p;
        // Known data is not skipped without the skip flag.
        p.cs.log_data_seen_before = ("100:100:" + Md5(kFourLines.substr(0, 100)) + ":").c_str();
        EXPECT_EQ(offer.ReadKind(p, kind, false, 10000), kFourLines);
        RebuildSeenInfo_E(p.gs, p.cs);
        // The log gets its own record (its first read was shorter than 500
        // bytes); the other record is kept as it was.
        EXPECT_EQ(std::string(p.cs.log_data_seen_before.c_str()),
                  "100:100:" + Md5(kFourLines.substr(0, 100)) + ":" + std::to_string(kFourLines.size()) + ":" +
                      std::to_string(kFourLines.size()) + ":" + Md5(kFourLines) + ":");
    }
}

TEST(LogSourceSeenData, GrownFileContinuesAfterItsShortRecord) {
    std::string first(300, 'a');
    for (size_t i = 0; i < first.size(); i += 50) first[i] = '\n';
    std::string grown = first;
    for (int i = 0; i < 60; i++) grown += "appended line " + std::to_string(i) + "\n";
    LogOffer offer(first);
    for (Kind kind : kAllKinds) {
        SCOPED_TRACE(KindName(kind));
        offer.Rewrite(first);
        TestPair p;
        EXPECT_EQ(offer.ReadKind(p, kind, true, 4096), first);
        offer.Rewrite(grown);
        EXPECT_EQ(offer.ReadKind(p, kind, true, 4096), grown.substr(300));
        // The record keeps its length and now covers the grown file.
        EXPECT_EQ(SeenText(p.cs, p.gs), "300:" + std::to_string(grown.size()) + ":" + Md5(first) + ":");
    }
}

TEST(LogSourceSeenData, UnknownOrShortFilesAreReadInFull) {
    std::string log(2000, 'x');
    LogOffer offer(log);
    TestPair p;
    // A rotated log: other first bytes, so a new record beside the old one.
    p.cs.log_data_seen_before = ("500:2000:" + Md5(std::string(500, 'y')) + ":").c_str();
    EXPECT_EQ(offer.ReadKind(p, Kind::kPlain, true, 1000), log);
    EXPECT_EQ(SeenText(p.cs, p.gs), "500:2000:" + Md5(std::string(500, 'y')) + ":500:2000:" +
                                        Md5(std::string(500, 'x')) + ":");
    // A log shorter than a record's length never matches that record.
    TestPair q;
    offer.Rewrite(std::string(200, 'x'));
    q.cs.log_data_seen_before = ("500:400:" + Md5(std::string(500, 'x')) + ":").c_str();
    EXPECT_EQ(offer.ReadKind(q, Kind::kPlain, true, 1000), std::string(200, 'x'));
}

// A record whose length does not fit its digest (a changed digit) cannot be
// what a read made: the read stops with the damage named, for every kind of
// source, rather than with an internal error.
TEST(LogSourceSeenData, ARecordWhoseLengthDoesNotFitItsDigestIsDamage) {
    std::string log(2000, 'x');
    LogOffer offer(log);
    for (Kind kind : kAllKinds) {
        SCOPED_TRACE(KindName(kind));
        TestPair p;
        p.cs.log_data_seen_before = ("400:1500:" + Md5(std::string(500, 'x')) + ":").c_str();
        offer.ReadKind(p, kind, true, 1000);
        EXPECT_TRUE(p.gs.errorFlag);
        EXPECT_EQ(p.ErrorText(), "{ERROR_SEEN_DATA_DAMAGED}");
    }
}

// Once a file is recognised, its later data is never taken for the start of
// a remembered file, even when it repeats that file's first bytes.
TEST(LogSourceSeenData, RepeatedStartAfterSeenDataIsDelivered) {
    std::string a;
    for (int i = 0; a.size() < 100; i++) a += "line " + std::to_string(i) + "\n";
    a.resize(100);
    std::string log = a + a + "new tail\n";
    LogOffer offer(log);
    for (Kind kind : kAllKinds) {
        SCOPED_TRACE(KindName(kind));
        TestPair p;
        p.cs.log_data_seen_before = ("100:100:" + Md5(a) + ":").c_str();
        EXPECT_EQ(offer.ReadKind(p, kind, true, 100), a + "new tail\n");
        EXPECT_EQ(SeenText(p.cs, p.gs), "100:" + std::to_string(log.size()) + ":" + Md5(a) + ":");
    }
}

TEST(LogSourceErrors, MissingFileAndDirectory) {
    TempDir dir;
    TestPair p;
    SingleFileLogSource missing(p.gs, p.cs, (dir / "MISSING").c_str(), false);
    missing.Open_E();
    EXPECT_EQ(p.ErrorText(), "{ERROR_LOG_FILE_DOES_NOT_EXIST}");
    EXPECT_EQ(Expanded(p, "{ERROR_LOG_FILE_DOES_NOT_EXIST}"), "Log file " + (dir / "MISSING") + " does not exist");

    TestPair q;
    SingleFileLogSource folder(q.gs, q.cs, dir.path().c_str(), false);
    folder.Open_E();
    EXPECT_EQ(q.ErrorText(), "{ERROR_LOG_FILE_IS_DIRECTORY}");
    EXPECT_EQ(q.Local("PARAM1"), dir.path());
}

TEST(LogSourceErrors, DamagedGzipIsAReadError) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 3000; i++) text += "entry " + std::to_string(i * 104729) + " of a long log\n";
    ASSERT_TRUE(WriteGzip(dir / "whole.gz", text));
    std::string packed = ReadFile(dir / "whole.gz");
    ASSERT_GT(packed.size(), 200UL);
    std::string corrupt = packed;
    for (size_t i = packed.size() / 2; i < packed.size() / 2 + 40; i++) {
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
    }
    WriteFile(dir / "corrupt.gz", corrupt);
    WriteFile(dir / "truncated.gz", packed.substr(0, packed.size() / 2));
    for (const char* name : {"corrupt.gz", "truncated.gz"}) {
        SCOPED_TRACE(name);
        TestPair p;
        SingleFileLogSource source(p.gs, p.cs, (dir / name).c_str(), false);
        source.Open_E();
        ASSERT_FALSE(p.gs.errorFlag);
        std::string got = ReadAll(source, 4096);
        EXPECT_LT(got.size(), text.size());
        EXPECT_EQ(p.ErrorText(), "{ERROR_READ_FILE}");
        EXPECT_EQ(p.Local("PARAM1"), dir / name);
    }
}

TEST(LogSourceErrors, CommandExitStatusEndsTheReadWithAnError) {
    struct Case {
        const char* command;
        const char* output;
        const char* status;  // null: no error
    } cases[] = {
        {"exit 3", "", "3"},
        {"printf 'a\\nb\\n'; exit 4", "a\nb\n", "4"},
        {"true", "", nullptr},
        {"kill -TERM $$", "", "143"},
        {"no_such_command_for_quorvel_tests 2>/dev/null", "", "127"},
    };
    // Alike when creating and when updating (skipping seen data).
    for (const Case& c : cases) {
        for (bool skip : {false, true}) {
            SCOPED_TRACE(std::string(c.command) + (skip ? " (update)" : " (create)"));
            TestPair p;
            CommandLogSource source(p.gs, p.cs, c.command, skip);
            source.Open_E();
            ASSERT_FALSE(p.gs.errorFlag);
            EXPECT_EQ(ReadAll(source, 1000), c.output);
            if (c.status) {
                EXPECT_EQ(p.ErrorText(), "{ERROR_COMMAND_FAILED}");
                EXPECT_EQ(p.Local("PARAM1"), c.command);
                EXPECT_EQ(p.Local("PARAM2"), c.status);
            } else {
                EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
            }
            source.Close_E();
        }
    }
    TestPair p;
    CommandLogSource exit3(p.gs, p.cs, "exit 3", false);
    exit3.Open_E();
    char buffer[10];
    EXPECT_EQ(exit3.Read_E(buffer, sizeof buffer), 0UL);
    EXPECT_EQ(Expanded(p, "{ERROR_COMMAND_FAILED}"), "Command exit 3 failed with exit status 3");
}

TEST(LogSourceErrors, CommandClosedEarlyEndsQuietly) {
    TestPair p;
    CommandLogSource source(p.gs, p.cs, "yes", false);
    source.Open_E();
    char buffer[100];
    EXPECT_EQ(source.Read_E(buffer, sizeof buffer), sizeof buffer);
    source.Close_E();
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_EQ(source.GetCurrentLogFilename(), "command");
    EXPECT_EQ(source.GetTotalLogDataSize_E(), -1);
}

TEST(LogSourceTexts, DescriptionsAreSingleLinesThatKeepNamesLiteral) {
    TestPair p;
    SingleFileLogSource file(p.gs, p.cs, "/logs/a{PARAM2}[b].log", false);
    EXPECT_EQ(std::string(file.GetDescription_E().c_str()), "Reading log from file /logs/a{PARAM2}[b].log.");
    GrepLogSource grep(p.gs, p.cs, "/logs/", "^a.*\\.log$", false);
    EXPECT_EQ(std::string(grep.GetDescription_E().c_str()),
              "Reading log from all files in /logs/ matching regular expression ^a.*\\.log$.");
    CommandLogSource command(p.gs, p.cs, "zcat x.gz", false);
    EXPECT_EQ(std::string(command.GetDescription_E().c_str()), "Reading log from output of command zcat x.gz.");
    StdinLogSource in(p.gs, p.cs, false);
    EXPECT_EQ(std::string(in.GetDescription_E().c_str()), "Reading log from standard input stream.");
    EXPECT_EQ(in.GetCurrentLogFilename(), "stdin");
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST(LogSourceSingleFile, SizeTimeAndScanList) {
    LogOffer offer(kFourLines);
    TestPair p;
    ScanLogInfo scan(&p.gs, &p.cs);
    p.gs.scanLogInfo = &scan;
    struct timeval times[2] = {{915148800, 0}, {915148800, 0}};  // 1 Jan 1999 UTC
    utimes(offer.plain.c_str(), times);
    SingleFileLogSource plain(p.gs, p.cs, offer.plain.c_str(), false);
    EXPECT_EQ(plain.GetTotalLogDataSize_E(), static_cast<long>(kFourLines.size()));
    EXPECT_EQ(plain.GetModificationTime_E(), 915148800);
    plain.Open_E();
    EXPECT_NE(std::string(p.cs.log_modification_time.c_str()).find("1999"), std::string::npos);
    EXPECT_EQ(std::string(p.cs.log_modification_time.c_str()).find('\n'), std::string::npos);
    SingleFileLogSource gz(p.gs, p.cs, offer.gzip.c_str(), false);
    EXPECT_EQ(gz.GetTotalLogDataSize_E(), -1);
    gz.Open_E();
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_EQ(std::string(scan.logFiles.c_str()), offer.plain + ", " + offer.gzip);
    p.gs.scanLogInfo = nullptr;
}

// A file's stream buffer is sized by the file when it is opened; what the
// file holds then and what is added while it is open are both read whole.
TEST(LogSourceSingleFile, FileGrowingWhileOpenIsReadWhole) {
    const struct {
        size_t atOpen;
        size_t added;
    } kCases[] = {{0, 5000}, {10, 300000}, {5000, 10}, {300000, 10}};
    TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.atOpen) + " + " + std::to_string(c.added));
        std::string text;
        for (size_t i = 0; i < c.atOpen + c.added; i++) text += static_cast<char>('a' + i % 26);
        const std::string path = dir / "growing.log";
        FILE* out = fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(text.data(), 1, c.atOpen, out);
        fflush(out);
        LogFileHandle handle;
        ASSERT_TRUE(handle.Open(sstring(path.c_str())));
        fwrite(text.data() + c.atOpen, 1, c.added, out);
        fclose(out);
        std::string read;
        char block[1000];
        bool failed = false;
        for (unsigned long n; (n = handle.Read(block, sizeof block, failed)) > 0;) read.append(block, n);
        EXPECT_FALSE(failed);
        EXPECT_TRUE(read == text) << read.size();
    }
}

TEST(LogSourceGrep, ReadsEachMatchingFileOnItsOwn) {
    TempDir dir;
    const std::string a = "a line 1\na line 2\n", b = "b line 1\nb line 2 without end", c = "c line\n";
    WriteFile(dir / "a.log", a);
    ASSERT_TRUE(WriteGzip(dir / "b.log.GZ", b));
    WriteFile(dir / "c.log", c);
    WriteFile(dir / ".hidden.log", "hidden\n");
    WriteFile(dir / "notes.txt", "notes\n");
    TestPair p;
    ScanLogInfo scan(&p.gs, &p.cs);
    p.gs.scanLogInfo = &scan;
    GrepLogSource source(p.gs, p.cs, (dir.path() + "/").c_str(), "\\.log", false);
    source.Open_E();
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    struct stat info;
    long expectedSize = 0;
    for (const char* name : {"a.log", "b.log.GZ", "c.log"}) {
        stat((dir / name).c_str(), &info);
        expectedSize += info.st_size;
    }
    EXPECT_EQ(source.GetTotalLogDataSize_E(), expectedSize);
    // One read never mixes two files; each file is named while it is read.
    std::vector<char> buffer(1000);
    std::vector<std::string> pieces, names;
    for (unsigned long n; (n = source.Read_E(buffer.data(), buffer.size())) > 0;) {
        pieces.push_back(std::string(buffer.data(), n));
        names.push_back(source.GetCurrentLogFilename().c_str());
    }
    EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
    std::vector<std::string> expected = {a, b, c};
    std::vector<std::string> sortedPieces = pieces;
    std::sort(sortedPieces.begin(), sortedPieces.end());
    EXPECT_EQ(sortedPieces, expected);
    for (size_t i = 0; i < pieces.size(); i++) {
        std::string name = pieces[i] == a ? "a.log" : pieces[i] == b ? "b.log.GZ" : "c.log";
        EXPECT_EQ(names[i], dir / name);
    }
    EXPECT_EQ(source.GetTotalLogDataSize_E(), -1);
    std::string listed = scan.logFiles.c_str();
    for (const char* name : {"a.log", "b.log.GZ", "c.log"}) EXPECT_NE(listed.find(dir / name), std::string::npos);
    EXPECT_EQ(listed.find("hidden"), std::string::npos);
    source.Close_E();
    p.gs.scanLogInfo = nullptr;

    // An empty pattern takes every name not starting with ".".
    TestPair q;
    GrepLogSource every(q.gs, q.cs, (dir.path() + "/").c_str(), "", false);
    every.Open_E();
    std::string all = ReadAll(every, 7);
    EXPECT_EQ(all.size(), a.size() + b.size() + c.size() + std::string("notes\n").size());
    EXPECT_FALSE(q.gs.errorFlag);
}

TEST(LogSourceGrep, Errors) {
    TempDir dir;
    WriteFile(dir / "a.log", "a\n");
    mkdir((dir / "sub.log").c_str(), 0755);
    const std::string folder = dir.path() + "/";
    struct Case {
        std::string directory, pattern;
        const char* key;
        std::string param1, param2;
    } cases[] = {
        {folder, "(", "{ERROR_COMPILING_REGEXP}", "(", ""},
        {dir / "nowhere/", ".*", "{ERROR_READ_DIR_CONTENTS}", dir / "nowhere/", ""},
        {folder, "^zzz", "{ERROR_NO_MATCHING_REGEXP_FILES}", folder, "^zzz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TestPair p;
        GrepLogSource source(p.gs, p.cs, c.directory.c_str(), c.pattern.c_str(), false);
        source.Open_E();
        EXPECT_EQ(p.ErrorText(), c.key);
        EXPECT_EQ(p.Local("PARAM1"), c.param1);
        if (!c.param2.empty()) {
            EXPECT_EQ(p.Local("PARAM2"), c.param2);
        }
    }
    // A matching subdirectory stops the read when it is reached.
    TestPair p;
    GrepLogSource source(p.gs, p.cs, folder.c_str(), "\\.log$", false);
    source.Open_E();
    ASSERT_FALSE(p.gs.errorFlag);
    ReadAll(source, 100);
    EXPECT_EQ(p.ErrorText(), "{ERROR_LOG_FILE_IS_DIRECTORY}");
    EXPECT_EQ(p.Local("PARAM1"), "sub.log");
}

TEST(LogSourceGrep, ModificationTimeNeedsNoOpen) {
    TempDir dir;
    WriteFile(dir / "old.log", "o\n");
    WriteFile(dir / "new.log", "n\n");
    WriteFile(dir / "newest.txt", "t\n");
    struct timeval oldTime[2] = {{900000000, 0}, {900000000, 0}};
    struct timeval newTime[2] = {{950000000, 0}, {950000000, 0}};
    struct timeval newestTime[2] = {{990000000, 0}, {990000000, 0}};
    utimes((dir / "old.log").c_str(), oldTime);
    utimes((dir / "new.log").c_str(), newTime);
    utimes((dir / "newest.txt").c_str(), newestTime);
    TestPair p;
    GrepLogSource source(p.gs, p.cs, (dir.path() + "/").c_str(), "\\.log$", false);
    EXPECT_EQ(source.GetModificationTime_E(), 950000000);
    GrepLogSource none(p.gs, p.cs, (dir.path() + "/").c_str(), "^zzz", false);
    EXPECT_EQ(none.GetModificationTime_E(), 0);
    EXPECT_FALSE(p.gs.errorFlag);
}

// Each file of a directory is recognised on its own.
TEST(LogSourceGrep, UpdateSkipsSeenDataPerFile) {
    TempDir dir;
    const std::string known = "known 1\nknown 2\n", added = "known 3\n", fresh = "fresh 1\nfresh 2\n";
    WriteFile(dir / "1.log", known + added);
    ASSERT_TRUE(WriteGzip(dir / "2.log.gz", fresh));
    TestPair p;
    p.cs.log_data_seen_before = (std::to_string(known.size()) + ":" + std::to_string(known.size()) + ":" +
                                 Md5(known) + ":").c_str();
    GrepLogSource source(p.gs, p.cs, (dir.path() + "/").c_str(), "\\.log", true);
    source.Open_E();
    std::vector<std::string> pieces;
    ReadAll(source, 1000, &pieces);
    EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
    std::sort(pieces.begin(), pieces.end());
    EXPECT_EQ(pieces, (std::vector<std::string>{fresh, added}));
    std::string text = SeenText(p.cs, p.gs);
    EXPECT_EQ(text.find(std::to_string(known.size()) + ":" + std::to_string(known.size() + added.size()) + ":" +
                        Md5(known) + ":"),
              0UL);
    EXPECT_NE(text.find(std::to_string(fresh.size()) + ":" + std::to_string(fresh.size()) + ":" + Md5(fresh) + ":"),
              std::string::npos);
    // A second update delivers nothing.
    GrepLogSource again(p.gs, p.cs, (dir.path() + "/").c_str(), "\\.log", true);
    again.Open_E();
    EXPECT_EQ(ReadAll(again, 1000), "");
    EXPECT_FALSE(p.gs.errorFlag);
}

// The kind comes from log_source_type: a File pathname is never a command or
// a directory pattern, whatever its characters.
TEST(LogSourceChoice, KindComesFromTheSourceType) {
    TempDir dir;
    mkdir((dir / "logs").c_str(), 0755);
    const std::string marker = dir / "ran";
    struct Case {
        const char* type;
        std::string pathname;
        const char* expectedClass;
    } cases[] = {
        {"File", "`touch " + marker + "`", "file"},
        {"file", dir / "logs{{.*}}", "file"},
        {"Stdin", "", "stdin"},
        {"COMMAND", "", "command"},
        {"RegularExpression", "", "grep"},
        {"NoLog", "", "file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        RunPair run;
        TestPair& p = run.p;
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        p.cs.log_source_type = c.type;
        p.cs.log_pathname = c.pathname.c_str();
        p.cs.log_command = "echo hi";
        p.cs.log_regular_expression_directory = (dir / "logs").c_str();
        p.cs.log_filename_regular_expression = "x";
        std::unique_ptr<LogSource> source(GetLogSource_E(p.gs, p.cs, false));
        ASSERT_TRUE(source) << p.ErrorText();
        std::string kind = dynamic_cast<SingleFileLogSource*>(source.get())  ? "file"
                           : dynamic_cast<StdinLogSource*>(source.get())     ? "stdin"
                           : dynamic_cast<CommandLogSource*>(source.get())   ? "command"
                           : dynamic_cast<GrepLogSource*>(source.get())      ? "grep"
                                                                             : "";
        EXPECT_EQ(kind, c.expectedClass);
        if (auto* file = dynamic_cast<SingleFileLogSource*>(source.get())) {
            EXPECT_EQ(std::string(file->pathname.c_str()), c.pathname);
            file->Open_E();
            EXPECT_EQ(p.ErrorText(), "{ERROR_LOG_FILE_DOES_NOT_EXIST}");
            EXPECT_EQ(p.Local("PARAM1"), c.pathname);
        }
        if (auto* grep = dynamic_cast<GrepLogSource*>(source.get())) {
            EXPECT_EQ(std::string(grep->directory.c_str()), dir / "logs/");
            EXPECT_EQ(std::string(grep->pattern.c_str()), "x");
        }
        if (auto* command = dynamic_cast<CommandLogSource*>(source.get())) {
            EXPECT_EQ(std::string(command->command.c_str()), "echo hi");
        }
    }
    // Nothing ran.
    EXPECT_NE(access(marker.c_str(), F_OK), 0);

    RunPair run;
    TestPair& p = run.p;
    p.cs.log_source_type = "Bogus";
    EXPECT_EQ(GetLogSource_E(p.gs, p.cs, false), nullptr);
    EXPECT_EQ(p.ErrorText(), "{ERROR_LOG_SOURCE_TYPE}");
    EXPECT_EQ(p.Local("PARAM1"), "Bogus");
}
