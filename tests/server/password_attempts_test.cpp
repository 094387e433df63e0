// Wrong passwords counted by address: the window, the refusal and its end on
// a clock the test gives; the record file's text and its bounds; a refused
// check that never looks at the password.
#include "server/password_attempts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/process_globals.h"
#include "initialised_pair.h"

namespace {

const time_t kStart = 1700000000;

}  // namespace

TEST(PasswordAttempts, FiveWrongWithinAMinuteRefuseTheAddressForAMinute) {
    // Each step: at kStart + at, a wrong password from the address (or only a
    // look), then the seconds that address is refused.
    struct Step {
        long at;
        const char* address;
        bool wrong;
        long refused;
    } steps[] = {
        {0, "192.0.2.7", true, 0},
        {10, "192.0.2.7", true, 0},
        {20, "192.0.2.7", true, 0},
        // The first wrong one has left the window when the next comes.
        {60, "192.0.2.7", true, 0},
        {61, "192.0.2.7", true, 0},
        {62, "192.0.2.8", true, 0},
        {63, "192.0.2.7", true, 60},
        {64, "192.0.2.8", false, 0},
        {122, "192.0.2.7", false, 1},
        {123, "192.0.2.7", false, 0},
        // After the refusal the count starts afresh.
        {124, "192.0.2.7", true, 0},
        {125, "192.0.2.7", true, 0},
        {126, "192.0.2.7", true, 0},
        {127, "192.0.2.7", true, 0},
        {128, "192.0.2.7", true, 60},
    };
    PasswordAttempts attempts;
    for (const Step& s : steps) {
        if (s.wrong) attempts.CountWrong(s.address, kStart + s.at);
        EXPECT_EQ(attempts.SecondsRefused(s.address, kStart + s.at), s.refused) << s.at << " " << s.address;
    }
}

TEST(PasswordAttempts, TextReadsBackPrunedByAgeAndBounded) {
    PasswordAttempts attempts;
    for (int i = 0; i < 5; i++) attempts.CountWrong("192.0.2.7", kStart);
    attempts.CountWrong("::1", kStart + 1);
    attempts.CountWrong("192.0.2.9", kStart - 100);
    attempts.Prune(kStart + 1);
    const std::string text = attempts.Text();
    EXPECT_EQ(text, "192.0.2.7 " + std::to_string(kStart + 60) + "\n::1 0 " + std::to_string(kStart + 1) + "\n");
    EXPECT_EQ(PasswordAttempts::FromText(text).Text(), text);

    // Lines not of the form are left out, the rest kept.
    const std::string kept = "::1 0 " + std::to_string(kStart + 1) + "\n";
    for (const char* junk : {"", "x", "192.0.2.7 y", "192.0.2.7 -5", "192.0.2.7 0 3 2", "192.0.2.7 0 1 2 3 4 5 6",
                                    "192.0.2.7 0 1 z"})
        EXPECT_EQ(PasswordAttempts::FromText(std::string(junk) + "\n" + kept).Text(), kept) << junk;

    // Beyond the bound the least lately active go; then what no longer counts.
    PasswordAttempts many;
    for (size_t i = 0; i < PasswordAttempts::kMaxAddresses + 10; i++)
        many.CountWrong("10.0." + std::to_string(i), kStart + static_cast<time_t>(i / 20));
    EXPECT_EQ(many.Addresses(), PasswordAttempts::kMaxAddresses);
    const std::string kept1000 = many.Text();
    EXPECT_FALSE(Contains(kept1000, "10.0.0 ")) << "the first one went";
    EXPECT_TRUE(Contains(kept1000, "10.0.1009 "));
    EXPECT_EQ(PasswordAttempts::FromText(kept1000).Addresses(), PasswordAttempts::kMaxAddresses);
    many.Prune(kStart + 49 + 60);
    EXPECT_EQ(many.Addresses(), 10u);
    many.Prune(kStart + 50 + 60);
    EXPECT_EQ(many.Addresses(), 0u);
}

// A refused address learns nothing: its password is not looked at.
TEST(PasswordAttempts, ARefusedCheckNeverLooksAtThePassword) {
    for (bool server : {true, false}) {
        SCOPED_TRACE(server ? "built-in server" : "CGI");
        InitialisedPair p;
        p.gs.webMode = true;
        p.gs.serverRequest = server;
        p.gs.clientAddress = "192.0.2.7";
        int looked = 0;
        for (int i = 0; i < 5; i++) {
            EXPECT_FALSE(CountedPasswordCheck_E(p.gs, p.cs, [&] { looked++; return false; }));
            EXPECT_FALSE(p.gs.errorFlag);
        }
        EXPECT_EQ(looked, 5);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(CountedPasswordCheck_E(p.gs, p.cs, [&] { looked++; return true; }));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(looked, 5);
        EXPECT_EQ(p.p.ErrorText(), "{ERROR_PASSWORD_ATTEMPTS_REFUSED}");
        long wait = atol(p.p.Local("PARAM1").c_str());
        EXPECT_TRUE(wait == 59 || wait == 60) << wait;
        ResetErrorStream(p.gs, p.cs);
        p.gs.clientAddress = "192.0.2.8";
        EXPECT_TRUE(CountedPasswordCheck_E(p.gs, p.cs, [&] { looked++; return true; }));
        EXPECT_EQ(looked, 6);
    }
}
