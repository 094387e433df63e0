// Files of a database that are gone, and the record of how far each log was
// read: a file or folder the manifest lists and that is missing is reported
// like a damaged one, never read as no hits; the "config" file, which holds
// that record, is checked like the other files. Every read and update stops
// with the message naming what is missing or damaged, and an update leaves
// the database as it was; a rebuild makes it whole again.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/file_checksums.h"
#include "e2e/database_runs.h"
#include "e2e/run_binary.h"
#include "e2e/stats_site.h"

namespace {

namespace fs = std::filesystem;

const int kLines = 40;

// kLines lines over a few hosts and pages, well over the 500 bytes whose
// digest recognises the log again: 40 page views.
std::string Lines(int first, int count) {
    std::string log;
    for (int i = first; i < first + count; i++) {
        char when[32];
        snprintf(when, sizeof when, "05/Mar/2001:13:%02d:%02d", i % 60, i % 59);
        log += Line("10.0.0." + std::to_string(i % 5), when, "/p" + std::to_string(i % 3) + "/x.html", 100 + i);
    }
    return log;
}

std::string SampleConfig() { return ReadFile(std::string(QUORVEL_SOURCE_DIR) + "/data/sample/sample.cfg"); }

class DatabaseMissingE2E : public ::testing::Test {
protected:
    DatabaseMissingE2E() : site(Lines(0, kLines), "", SampleConfig()) {}

    RunResult Q(std::vector<std::string> args) {
        args.insert(args.begin(), {"-rfcf", "t"});
        return site.folder.Run(args);
    }

    std::string Db() const { return site.folder / "db/"; }

    // The total page views and bytes, as ": hits bytes".
    std::string Totals() { return DatabaseTotals(site.folder, "t"); }

    // The segment file that the totals query reads.
    std::string TotalsSegment() { return ::TotalsSegment(site.folder, "t"); }

    // The database's "config" with its record of the log, "ldsb 500:" and
    // the position and digest, changed by edit.
    void EditRecord(const std::function<void(std::string&)>& edit) {
        std::string config = ReadFile(Db() + "config");
        size_t at = config.find("\nldsb ");
        ASSERT_NE(at, std::string::npos) << config;
        at++;
        std::string record = config.substr(at, config.find('\n', at) - at);
        std::string changed = record;
        edit(changed);
        ASSERT_NE(changed, record);
        config.replace(at, record.size(), changed);
        ASSERT_TRUE(WriteFile(Db() + "config", config));
    }

    void Restore(const std::string& from) {
        fs::remove_all(Db());
        fs::copy(from, Db(), fs::copy_options::recursive);
    }

    static std::string Shown(const RunResult& r) { return r.out + r.err; }

    StatsSite site;
};

}  // namespace

TEST_F(DatabaseMissingE2E, AMissingOrDamagedFileStopsEveryReadAndUpdate) {
    const std::string built = Totals();
    ASSERT_TRUE(StartsWith(built, ": 40 ")) << built;
    const std::string segment = TotalsSegment();
    ASSERT_TRUE(fs::is_regular_file(segment)) << segment;
    const std::string good = site.folder / "good";
    fs::copy(Db(), good, fs::copy_options::recursive);
    // The update has new lines to count, so that it needs the record of
    // what was read before.
    ASSERT_TRUE(WriteFile(site.folder / "a.log", Lines(0, kLines) + Lines(kLines, 10)));

    const std::string missing = " is missing. Please rebuild the database.";
    const std::string damaged = " is damaged or holds data it must not hold. Please rebuild the database.";
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string message;
    } cases[] = {
        {"segment file", [&] { fs::remove(segment); }, "Database file " + segment + missing},
        {"group folder", [&] { fs::remove_all(Db() + "hits_by_page_grp_1"); },
         "Database folder " + Db() + "hits_by_page_grp_1" + missing},
        {"items file", [&] { fs::remove(Db() + "all_pages"); }, "Database file " + Db() + "all_pages" + missing},
        {"subitems file", [&] { fs::remove(Db() + "subpages"); }, "Database file " + Db() + "subpages" + missing},
        {"record removed", [&] { fs::remove(Db() + "config"); }, "Database file " + Db() + "config" + missing},
        {"record emptied", [&] { fs::resize_file(Db() + "config", 0); }, "Database file " + Db() + "config" + damaged},
        {"a digit of the record changed",
         [&] {
             // The last digit of the position the log was read up to.
             EditRecord([](std::string& record) {
                 size_t at = record.find(':', record.find(':') + 1) - 1;
                 record[at] = record[at] == '1' ? '2' : '1';
             });
         },
         "Database file " + Db() + "config" + damaged},
        {"the record's length changed",
         [&] {
             EditRecord([](std::string& record) { record.replace(0, 9, "ldsb 400:"); });
         },
         "Database file " + Db() + "config" + damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restore(good);
        c.damage();
        const auto before = Snapshot(Db());

        RunResult totals = Q({"-ghbn", "allroots"});
        EXPECT_EQ(totals.status, 1) << Shown(totals);
        EXPECT_NE(Shown(totals).find(c.message), std::string::npos) << Shown(totals);
        EXPECT_EQ(Shown(totals).find("Internal error"), std::string::npos) << Shown(totals);

        RunResult page = site.Web("rfcf+t+cm+vs+asv+overview");
        EXPECT_NE(page.out.find("Quorvel Error"), std::string::npos) << page.out.substr(0, 2000);
        EXPECT_NE(page.out.find(c.message), std::string::npos) << page.out.substr(0, 2000);

        RunResult update = Q({"-cm", "ud"});
        EXPECT_EQ(update.status, 1) << Shown(update);
        EXPECT_NE(Shown(update).find(c.message), std::string::npos) << Shown(update);
        EXPECT_EQ(Shown(update).find("Internal error"), std::string::npos) << Shown(update);
        EXPECT_TRUE(Snapshot(Db()) == before) << "the failed update changed the database";

        // What the message asks for makes the database whole again.
        RunResult rebuild = Q({"-cm", "cd"});
        EXPECT_EQ(rebuild.status, 0) << Shown(rebuild);
        EXPECT_TRUE(StartsWith(Totals(), ": 50 ")) << Totals();
    }
}

// A database whose manifest does not list its "config" and "info" files (as
// written before they were summed) reads and updates as before; the update
// then sums them too.
TEST_F(DatabaseMissingE2E, AManifestWithoutTheRecordStillUpdates) {
    const std::string manifest = Db() + kChecksumsName;
    const std::string text = ReadFile(manifest);
    std::map<std::string, StoredSums> index;
    ASSERT_TRUE(ParseManifest(text, text.size(), index));
    std::map<std::string, std::string> older;
    for (const auto& [name, where] : index) {
        if (name == "config" || name == "info") continue;
        older[name] = text.substr(where.offset, where.length);
    }
    ASSERT_LT(older.size(), index.size());
    ASSERT_TRUE(WriteFile(manifest, ManifestTextOf(older)));

    const std::string built = Totals();
    ASSERT_TRUE(StartsWith(built, ": 40 ")) << built;
    ASSERT_TRUE(WriteFile(site.folder / "a.log", Lines(0, kLines) + Lines(kLines, 10)));
    RunResult update = Q({"-cm", "ud"});
    ASSERT_EQ(update.status, 0) << Shown(update);
    EXPECT_TRUE(StartsWith(Totals(), ": 50 ")) << Totals();

    const std::string after = ReadFile(manifest);
    ASSERT_TRUE(ParseManifest(after, after.size(), index));
    EXPECT_EQ(index.count("config"), 1u);
    EXPECT_EQ(index.count("info"), 1u);
}
