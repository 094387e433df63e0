/*
 * Drives EntryHandoff from the adding side and checks what its batch callback receives on another
 * thread. Values are added one at a time, and EndEntry closes the entry with its byte count. Start
 * comes before the first entry, and Finish or Abandon ends the run before the test reads what the
 * callback recorded.
 */
#include "database/entry_handoff.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Adds entry n: its values "n-0" and "n-1", its bytes n.
bool AddEntry(EntryHandoff& handoff, int n) {
    std::string first = std::to_string(n) + "-0", second = std::to_string(n) + "-1";
    handoff.AddValue(first.c_str());
    handoff.AddValue(second.c_str());
    return handoff.EndEntry(n);
}

}  // namespace

TEST(EntryHandoff, EveryEntryArrivesWholeAndInOrderOnAnotherThread) {
    std::vector<std::string> seen;
    std::thread::id taker;
    EntryHandoff handoff([&](const EntryHandoff::Batch& batch) {
        taker = std::this_thread::get_id();
        const char* values[2];
        for (std::size_t e = 0; e < batch.Entries(); e++) {
            batch.Values(e, 2, values);
            seen.push_back(std::string(values[0]) + "/" + values[1] + "/" + std::to_string(batch.Bytes(e)));
        }
        return true;
    });
    // Many batches, with a part-filled one at the end; then a second run.
    const int kEntries = 10000;
    // The second run goes on at number 10000, so an entry lost or repeated between the runs would
    // shift seen against its index.
    for (int run = 0; run < 2; run++) {
        ASSERT_TRUE(handoff.Start());
        for (int n = 0; n < kEntries; n++) ASSERT_TRUE(AddEntry(handoff, run * kEntries + n));
        handoff.Finish();
        EXPECT_FALSE(handoff.Running());
    }
    EXPECT_NE(taker, std::this_thread::get_id());
    ASSERT_EQ(seen.size(), 2u * kEntries);
    for (int n = 0; n < 2 * kEntries; n++)
        ASSERT_EQ(seen[n], std::to_string(n) + "-0/" + std::to_string(n) + "-1/" + std::to_string(double(n)));
}

TEST(EntryHandoff, AFailureEndsTheWorkAndIsReportedToTheAdder) {
    int batches = 0;
    EntryHandoff handoff([&](const EntryHandoff::Batch&) {
        batches++;
        return false;
    });
    ASSERT_TRUE(handoff.Start());
    bool accepted = true;
    // The callback fails on its own thread, so EndEntry may still accept some entries before it
    // returns false; the bound of 100000 ends the loop if it never does.
    for (int n = 0; n < 100000 && accepted; n++) accepted = AddEntry(handoff, n);
    EXPECT_FALSE(accepted);
    handoff.Finish();
    EXPECT_EQ(batches, 1);
}

TEST(EntryHandoff, AbandoningPassesOverWhatIsLeft) {
    int entries = 0;
    EntryHandoff handoff([&](const EntryHandoff::Batch& batch) {
        entries += static_cast<int>(batch.Entries());
        return true;
    });
    ASSERT_TRUE(handoff.Start());
    for (int n = 0; n < 10; n++) AddEntry(handoff, n);
    handoff.Abandon();
    EXPECT_EQ(entries, 0);
    EXPECT_FALSE(handoff.Running());
}
