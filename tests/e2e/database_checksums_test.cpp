// Damage on disk that leaves a database well-formed: one bit of a stored
// count flipped. Every read that meets it refuses the database instead of
// answering the wrong count, an update carries nothing of it forward, and a
// database without checksums still reads.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/run_binary.h"
#include "e2e/stats_site.h"

namespace {

namespace fs = std::filesystem;

const int kLines = 300;

// kLines lines over several hosts, pages and sizes: the total counts 300 hits.
std::string ManyLines() {
    std::string log;
    for (int i = 0; i < kLines; i++) {
        char when[32];
        snprintf(when, sizeof when, "05/Mar/2001:13:%02d:%02d", i % 60, i % 59);
        log += Line("10.0." + std::to_string(i % 7) + "." + std::to_string(i % 13), when,
                    "/p" + std::to_string(i % 5) + "/x" + std::to_string(i % 11) + ".html", 100 + i);
    }
    return log;
}

std::uint64_t ReadLE(const std::string& bytes, size_t at, size_t width) {
    std::uint64_t value = 0;
    for (size_t i = 0; i < width; i++)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// Where the hits of each used slot of a segment file lie, with their values.
struct HitsField {
    size_t at;
    size_t width;
    std::uint64_t hits;
};
std::vector<HitsField> HitsFields(const std::string& b) {
    std::vector<HitsField> found;
    if (b.size() < 14) return found;
    size_t L = static_cast<unsigned char>(b[0]);
    size_t fields = static_cast<unsigned char>(b[2]);
    std::uint64_t slots = ReadLE(b, 9, 4);
    std::vector<size_t> widths;
    size_t entry = 1;
    for (size_t i = 0; i < fields + 2; i++) {
        widths.push_back(static_cast<unsigned char>(b[13 + i]));
        entry += widths.back();
    }
    size_t hitsAt = entry - widths.back();
    for (std::uint64_t s = 0; s < slots && 1 + L + (s + 1) * entry <= b.size(); s++) {
        size_t e = 1 + L + s * entry;
        if (b[e] != 0) found.push_back({e + hitsAt, widths.back(), ReadLE(b, e + hitsAt, widths.back())});
    }
    return found;
}

// Flips the lowest bit of the hits of the one entry of the segment file that
// counts hits; false when there is no such entry.
bool FlipHitsOfEntry(const std::string& path, std::uint64_t hits) {
    std::string b = ReadFile(path);
    std::vector<HitsField> match;
    for (const HitsField& f : HitsFields(b))
        if (f.hits == hits) match.push_back(f);
    if (match.size() != 1) return false;
    b[match[0].at] ^= 1;
    return WriteFile(path, b);
}

class DatabaseChecksumsE2E : public ::testing::Test {
protected:
    DatabaseChecksumsE2E() : site(ManyLines()) {}

    RunResult Q(std::vector<std::string> args) {
        args.insert(args.begin(), {"-rfcf", "t"});
        return site.folder.Run(args);
    }

    std::string Db() const { return site.folder / "db/"; }

    // The segment file that the totals query reads.
    std::string TotalsSegment() { return ::TotalsSegment(site.folder, "t"); }

    static std::string Shown(const RunResult& r) { return r.out + r.err; }

    StatsSite site;
};

}  // namespace

TEST_F(DatabaseChecksumsE2E, AFlippedBitOfTheTotalIsRefusedByEveryRead) {
    RunResult totals = Q({"-ghbn", "allroots"});
    ASSERT_EQ(totals.status, 0) << Shown(totals);
    ASSERT_NE(totals.out.find("\n: 300 "), std::string::npos) << totals.out;
    std::string segment = TotalsSegment();
    ASSERT_TRUE(fs::is_regular_file(segment)) << segment;
    ASSERT_TRUE(FlipHitsOfEntry(segment, kLines));
    const std::string message = "Database file " + segment + " is damaged";
    const std::string advice = "Please rebuild the database.";
    auto before = Snapshot(Db());

    RunResult query = Q({"-ghbn", "allroots"});
    EXPECT_EQ(query.status, 1) << Shown(query);
    EXPECT_NE(Shown(query).find(message), std::string::npos) << Shown(query);
    EXPECT_NE(Shown(query).find(advice), std::string::npos) << Shown(query);
    EXPECT_EQ(Shown(query).find(": 301"), std::string::npos) << Shown(query);

    // A web run that sent its whole error page ends well.
    RunResult page = site.Web("rfcf+t+cm+vs+asv+overview");
    EXPECT_EQ(page.status, 0) << Shown(page);
    EXPECT_NE(page.out.find("Quorvel Error"), std::string::npos) << Shown(page);
    EXPECT_NE(page.out.find(message), std::string::npos) << Shown(page);
    EXPECT_EQ(page.out.find("301"), std::string::npos) << Shown(page);

    ASSERT_TRUE(WriteFile(site.folder / "new.log", Line("9.9.9.9", "06/Mar/2001:10:00:00", "/n.html", "10")));
    RunResult update = Q({"-lp", site.folder / "new.log", "-cm", "ud"});
    EXPECT_EQ(update.status, 1) << Shown(update);
    EXPECT_NE(Shown(update).find(message), std::string::npos) << Shown(update);
    // Nothing was committed: every file of the database is as it was (what
    // the failed run staged is never read and goes with the next writer).
    auto after = Snapshot(Db());
    for (auto it = after.begin(); it != after.end();) {
        std::string name = fs::path(it->first).filename().string();
        it = name.rfind(".qv", 0) == 0 ? after.erase(it) : std::next(it);
    }
    EXPECT_TRUE(after == before);
}

TEST_F(DatabaseChecksumsE2E, ADatabaseWithoutChecksumsStillReadsAndGetsThemFromItsNextUpdate) {
    ASSERT_TRUE(fs::exists(Db() + "checksums"));
    ASSERT_TRUE(fs::remove(Db() + "checksums"));
    RunResult totals = Q({"-ghbn", "allroots"});
    EXPECT_EQ(totals.status, 0) << Shown(totals);
    EXPECT_NE(totals.out.find("\n: 300 "), std::string::npos) << totals.out;
    RunResult page = site.Web("rfcf+t+cm+vs+asv+overview");
    EXPECT_EQ(page.status, 0) << Shown(page);

    ASSERT_TRUE(WriteFile(site.folder / "new.log", Line("9.9.9.9", "06/Mar/2001:10:00:00", "/n.html", "10")));
    RunResult update = Q({"-lp", site.folder / "new.log", "-cm", "ud"});
    ASSERT_EQ(update.status, 0) << Shown(update);
    ASSERT_TRUE(fs::exists(Db() + "checksums"));
    // The update rewrote the totals' segment, and checks it from now on.
    std::string segment = TotalsSegment();
    ASSERT_TRUE(FlipHitsOfEntry(segment, kLines + 1));
    RunResult query = Q({"-ghbn", "allroots"});
    EXPECT_EQ(query.status, 1) << Shown(query);
    EXPECT_NE(Shown(query).find("Database file " + segment + " is damaged"), std::string::npos) << Shown(query);
}

TEST_F(DatabaseChecksumsE2E, DamagedItemsAndSubitemsFilesAreNamedOnce) {
    for (const char* name : {"all_pages", "subpages"}) {
        std::string path = Db() + name;
        std::string good = ReadFile(path);
        // A bit in the middle: the file keeps its size and stays well-formed.
        std::string bad = good;
        bad[bad.size() / 2] ^= 0x10;
        ASSERT_TRUE(WriteFile(path, bad));
        RunResult r = Q({"-ps", "true", "page"});
        EXPECT_EQ(r.status, 1) << name << ": " << Shown(r);
        const std::string message = "Database file " + path + " is damaged";
        size_t at = Shown(r).find(message);
        EXPECT_NE(at, std::string::npos) << name << ": " << Shown(r);
        EXPECT_EQ(Shown(r).find(message, at + 1), std::string::npos) << name << ": " << Shown(r);
        EXPECT_EQ(Shown(r).find("Unable to read"), std::string::npos) << name << ": " << Shown(r);
        ASSERT_TRUE(WriteFile(path, good));
    }
    EXPECT_EQ(Q({"-ps", "true", "page"}).status, 0);
}

// The session view scans whole segments rather than probing them: damage in
// any segment it reads is refused there too, never turned into other sessions.
TEST_F(DatabaseChecksumsE2E, TheSessionScanRefusesADamagedSegment) {
    const std::string sessions = "rfcf+t+cm+vs+asv+session%20statistics%20(computed)";
    RunResult good = site.Web(sessions);
    ASSERT_EQ(good.status, 0) << Shown(good);
    ASSERT_NE(good.out.find("<title>Statistics</title>"), std::string::npos) << good.out.substr(0, 2000);
    int refused = 0;
    // A group at a time: one bit of the hits of the first used slot of each
    // of its segments, so that a read that does not check counts other hits.
    for (const auto& group : fs::directory_iterator(Db())) {
        if (!group.is_directory()) continue;
        std::vector<std::pair<std::string, std::string>> kept;
        for (const auto& entry : fs::directory_iterator(group.path())) {
            const std::string path = entry.path().string();
            std::string bytes = ReadFile(path);
            std::vector<HitsField> fields = HitsFields(bytes);
            if (fields.empty()) continue;
            kept.emplace_back(path, bytes);
            bytes[fields[0].at] ^= 1;
            ASSERT_TRUE(WriteFile(path, bytes));
        }
        RunResult page = site.Web(sessions);
        for (const auto& [path, bytes] : kept) ASSERT_TRUE(WriteFile(path, bytes));
        if (Steady(page.out) == Steady(good.out)) continue;
        EXPECT_NE(page.out.find("Database file " + group.path().string() + "/"), std::string::npos)
            << group.path() << ": " << page.out.substr(0, 3000);
        EXPECT_NE(page.out.find(" is damaged"), std::string::npos) << group.path();
        refused++;
    }
    EXPECT_GT(refused, 0) << "no group the session view reads was damaged";
}
