// The progress display (console line, page lines) and the status request.
#include "server/progress_display.h"

#include <ctime>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/errors.h"
#include "foundation/page_buffer.h"
#include "foundation/progress_bar.h"
#include "progress_console.h"
#include "initialised_pair.h"
#include "test_support.h"

// Checks progress output in three forms: a console line built from plain numbers, that line
// redrawn over itself, and an HTML page on standard output that reloads itself. The page tests
// cover both ends of the web path: a working record writes a page whose links lead back to a
// status request, and a status request answers from the page buffers registered on its master
// record. StartProgressBar has to come before GenerateProgressDisplay_E, because it supplies the
// heading and the maximum that later values are drawn against.
TEST(ProgressDisplay, ConsoleLineBarPercentAndTimes) {
    struct Case {
        double value, maximum;
        long remaining;
        const char* start;
    } cases[] = {
        {50, 50, 0, "R[####################]100% 7lns E01:02:05 R00:00:00 1M/2k"},
        {21, 40, 10, "R[##########-         ]52% 7lns E01:02:05 R00:00:10 1M/2k"},   // x = 10.5
        {21.6, 40, 10, "R[##########=         ]54% 7lns E01:02:05 R00:00:10 1M/2k"}, // x = 10.8
        {1, 40, 10, "R[-                   ] 2% 7lns E01:02:05 R00:00:10 1M/2k"},      // x = 0.5
        {0.2, 40, 10, "R[                    ] 0% 7lns E01:02:05 R00:00:10 1M/2k"},
        {5, 0, -1, "R[                    ]??% 7lns E01:02:05 R??:??:?? 1M/2k"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConsoleProgressLine("Reading", c.value, c.maximum, 7, 3725, c.remaining, "1M", "2k"), c.start)
            << c.value << "/" << c.maximum;
    EXPECT_EQ(ConsoleProgressLine("", 0, 0, 0, 0, -1, "0", "0")[0], ' ');
}

TEST(ProgressDisplay, TimesAndSpeed) {
    EXPECT_EQ(ElapsedText(3725), "01:02:05");
    EXPECT_EQ(ElapsedText(36000), "10:00:00");
    EXPECT_EQ(ElapsedText(0), "00:00:00");
    // Under a whole second the speed is still a number.
    EXPECT_EQ(EntriesPerSecond(500, 0), 500);
    EXPECT_EQ(EntriesPerSecond(500, 1), 500);
    EXPECT_EQ(EntriesPerSecond(500, 4), 125);
}

TEST(ProgressDisplay, ConsoleRedrawsInPlaceAndClampsToTheMaximum) {
    ConsolePair p;
    StartProgressBar(p.gs, p.cs, "Reading", 10);
    p.gs.progress.startTime = 0;
    GenerateProgressDisplay_E(p.gs, p.cs, &p.gs, 4, false, false, false);
    std::string first = p.Text();
    // Finding the text at position 0 makes this a prefix test, so the rest of the line may vary. 4
    // of 10 fills 8 of the 20 cells.
    EXPECT_EQ(first.rfind("R[########            ]40% 0lns E00:00:00", 0), 0u) << first;
    EXPECT_GE(first.size(), 79u);
    GenerateProgressDisplay_E(p.gs, p.cs, &p.gs, 15, false, false, false);
    std::string second = p.Text().substr(first.size());
    // One backspace for each character drawn before takes the cursor back to the line's start. The
    // value 15 is above the maximum of 10 and must be drawn as a full bar, not 150%.
    EXPECT_EQ(second.rfind(std::string(first.size(), '\b') + "R[####################]100% ", 0), 0u) << second;
    EXPECT_FALSE(p.gs.errorFlag);
}

TEST(ConfigurationStatus, OutsideTheServerIsAnError) {
    InitialisedPair p;
    p.Apply("scs __id_0123456789abcdef0123456789abcdef");
    ShowConfigurationStatus_E(p.gs, p.cs);
    EXPECT_EQ(p.p.ErrorText(), "{ERROR_PROCESS_CGI}");
}

TEST(ConfigurationStatus, KeptPagesAreSentAgainUnknownIdsEmpty) {
    InitialisedPair top;
    top.gs.webMode = true;
    PageBuffer* kept = new PageBuffer(top.gs, top.cs, 16);
    kept->AddString_E("<html>kept</html>");
    std::string id = "0123456789abcdef0123456789abcdef";
    top.gs.RegisterStatusPageBuffer(id.c_str(), kept);
    struct Case {
        std::string id;
        std::string body;
    } cases[] = {{id, "<html>kept</html>"}, {id, "<html>kept</html>"}, {"fedcba9876543210fedcba9876543210", ""}};
    // Asking for the same id twice shows that sending a page does not use it up. Each pass has a
    // fresh request record, which reaches the kept page only through its master.
    for (const Case& c : cases) {
        TestPair request;
        request.gs.master = &top.gs;
        request.gs.webMode = true;
        request.cs.show_configuration_status = ("__id_" + c.id).c_str();
        testing::internal::CaptureStdout();
        ShowConfigurationStatus_E(request.gs, request.cs);
        std::string sent = testing::internal::GetCapturedStdout();
        EXPECT_EQ(request.ErrorText(), kNoErrorExit) << "an orderly stop";
        EXPECT_EQ(sent, "Content-type: text/html\r\n\r\n" + c.body);
    }
}

TEST(ProgressDisplay, StatusPageOfAWorkingRecord) {
    struct Case {
        double maximum;
        bool bar;
    } cases[] = {{0, false}, {200, true}};
    // 50 of 200 gives the 25% and a bar; a maximum of 0 allows neither, and comparing with c.bar
    // checks that they are absent too.
    for (const Case& c : cases) {
        InitialisedPair p;
        p.Apply("cn site1 sapi true");
        p.gs.webMode = true;
        p.gs.programName = "/q";
        StartProgressBar(p.gs, p.cs, "Reading", c.maximum);
        p.gs.progress.entriesProcessed = 700;
        testing::internal::CaptureStdout();
        GenerateProgressDisplay_E(p.gs, p.cs, &p.gs, 50, false, true, false);
        std::string page = testing::internal::GetCapturedStdout();
        ASSERT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
        EXPECT_TRUE(p.gs.progressPageClosed);
        EXPECT_TRUE(Contains(page, "<meta http-equiv=\"Refresh\" content=\"5; URL=/q?rfcf+%22")) << page;
        EXPECT_TRUE(Contains(page, "%22+scs+__id_" + std::string(p.gs.statusPageId.c_str()) + "+sapi+t\">")) << page;
        EXPECT_TRUE(Contains(page, "<center><b>Reading</b></center>")) << page;
        // Under a second of work the speed is the count itself.
        EXPECT_TRUE(Contains(page, "700")) << page;
        EXPECT_EQ(Contains(page, "bgcolor=#404040 width=75 height=10"), c.bar) << page;
        EXPECT_EQ(Contains(page, ": 25%</title>"), c.bar) << page;
        EXPECT_TRUE(Contains(page, "</html>")) << page;
        // Only href links count here; the Refresh address follows URL= and is not among the three.
        EXPECT_EQ(Occurrences(page, "href=\"/q?rfcf+%22/"), 3u) << "details and refresh links reopen the status";
    }
}
