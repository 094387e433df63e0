// A scheduled item run inline: its own pair under the top record, released
// afterwards, its failure shown once on standard error.
#include "app/scheduled_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "initialised_pair.h"

namespace {

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". The piece must not be empty, as an empty one would match at every position.
size_t Occurrences(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) count++;
    return count;
}

TEST(ScheduledRun, RunsOnItsOwnPairAndLeavesNothingResident) {
    InitialisedPair top;
    TempDir work;
    std::filesystem::create_directories(top.info / "Configs");
    // One log line is enough for a build. Its fields follow the log format that the configuration
    // below names.
    ASSERT_TRUE(WriteFile(work / "a.log",
                          "1.2.3.4 - - [05/Mar/2001:13:04:59 +0000] \"GET /a.html HTTP/1.0\" 200 "
                          "100 \"-\" \"M\"\n"));
    // The settings after the default text name the format, the log and the database folder. The
    // file name has a blank and a "+", which must both be taken literally when the item is run.
    ASSERT_TRUE(WriteFile(top.info / "Configs/my site+x", CombinedDefaultConfig() + "\nlff ApacheExtended\nlp \"" +
                                                              (work / "a.log") + "\"\ndd \"" + (work / "db/") +
                                                              "\"\n"));

    // One capture spans all three runs, so a message shown twice would be counted twice. The good
    // run comes first, and the two failures follow on the same top record: one for a missing
    // configuration, one for an action that is no valid mode.
    testing::internal::CaptureStderr();
    bool built = RunScheduledItem_E(top.gs, top.cs, "my site+x", "create_database");
    bool missing = RunScheduledItem_E(top.gs, top.cs, "nosuch", "update_database");
    bool badAction = RunScheduledItem_E(top.gs, top.cs, "my site+x", "rm");
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(built) << err;
    // The last-operation record in the folder set by "dd" shows that the database was really built
    // there, beyond the returned true.
    EXPECT_TRUE(std::filesystem::exists(work / "db/lastoperation"));
    EXPECT_FALSE(missing);
    EXPECT_FALSE(badAction);
    EXPECT_EQ(Occurrences(err, "Configs/nosuch does not exist"), 1u) << err;
    EXPECT_EQ(Occurrences(err, "configuration mode: rm"), 1u) << err;
    // The checker's record is untouched, and no run stays resident in it.
    EXPECT_FALSE(top.gs.errorFlag) << top.Reported();
    EXPECT_TRUE(top.gs.residentConfigurations.empty());
}

}  // namespace
