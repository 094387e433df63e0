// The progress bar: when it draws, and where a web run's lines go.
#include "foundation/progress_bar.h"

#include <stdio_ext.h>

#include <cstdio>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "foundation/page_buffer.h"
#include "foundation/page_output.h"
#include "initialised_pair.h"
#include "progress_console.h"
#include "test_support.h"

TEST(ProgressBar, DrawsOnlyEveryIntervalAndFullAtTheEnd) {
    ConsolePair p;
    StartProgressBar(p.gs, p.cs, "Reading", 100);
    DoAdvanceProgressBar_E(p.gs, p.cs, 10);
    EXPECT_EQ(p.Text(), "") << "nothing within the interval of the start";
    EXPECT_EQ(p.gs.progress.value, 10);

    p.gs.progress.lastDisplayTime -= p.cs.progress_page_interval;
    DoAdvanceProgressBar_E(p.gs, p.cs, 50);
    EXPECT_TRUE(Contains(p.Text(), "R[##########          ]50% ")) << p.Text();
    EXPECT_GE(p.gs.progress.lastDisplayTime, time(nullptr) - 1);

    FinishProgressBar_E(p.gs, p.cs);
    EXPECT_TRUE(Contains(p.Text(), "R[####################]100% ")) << p.Text();
}

TEST(ProgressBar, SwitchedOffItDrawsNothingButKeepsTheValue) {
    ConsolePair p;
    p.Apply("upb false");
    StartProgressBar(p.gs, p.cs, "Reading", 100);
    p.gs.progress.lastDisplayTime -= 100;
    DoAdvanceProgressBar_E(p.gs, p.cs, 30);
    FinishProgressBar_E(p.gs, p.cs);
    EXPECT_EQ(p.Text(), "");
    EXPECT_EQ(p.gs.progress.value, 30);
}

TEST(ProgressBar, WebLinesGoAheadOfThePageBeingBuiltOneAtATime) {
    InitialisedPair p;
    p.gs.webMode = true;
    PageBuffer building(p.gs, p.cs, 100);
    building.AddString_E("<html>stats");
    p.gs.currentPageBuffer = &building;
    // A CGI answer held in a full buffer would reach the browser only at the end.
    fflush(stdout);
    setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    testing::internal::CaptureStdout();
    StartProgressBar(p.gs, p.cs, "Building <table>", 0);
    p.gs.progress.lastDisplayTime -= 1;
    DoAdvanceProgressBar_E(p.gs, p.cs, 3);
    EXPECT_EQ(__fpending(stdout), 0u) << "each line is flushed";
    // A line a second whatever the interval: a new bar goes on at that pace.
    p.gs.progress.lastDisplayTime -= 1;
    StartProgressBar(p.gs, p.cs, "Sorting", 8);
    DoAdvanceProgressBar_E(p.gs, p.cs, 2);
    EXPECT_EQ(__fpending(stdout), 0u);
    // Within the same second: keep the clock from ticking over between the two calls.
    p.gs.progress.lastDisplayTime += 60;
    DoAdvanceProgressBar_E(p.gs, p.cs, 4);
    FinishProgressBar_E(p.gs, p.cs);
    p.gs.currentPageBuffer = nullptr;
    // The page the run ends with hides the last line.
    StartCGIPage_E(p.gs, p.cs);
    AddToCGIPage_E(p.gs, p.cs, building.GetString());
    std::string sent = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
    EXPECT_EQ(p.gs.progress.value, 4);
    const std::string first = "Content-type: text/html\r\n\r\n<html><head><title>Quorvel</title></head><body bgcolor=#ffffff>\n"
                              "<font id=quorvel_progress_1 size=-2 color=#000000>Building &lt;table&gt;: processing..."
                              "<br></font>\n" +
                              std::string(19980, ' ') + "\n";
    EXPECT_EQ(sent, first +
                        "<style>#quorvel_progress_1{display:none}</style>\n"
                        "<font id=quorvel_progress_2 size=-2 color=#000000>Sorting: 25% done<br></font>\n"
                        "<style>#quorvel_progress_2{display:none}</style>\n<html>stats")
        << "one head, the first line padded, within the second no other line, the end of a bar draws nothing";
    EXPECT_STREQ(building.GetString(), "<html>stats") << "the page itself is untouched";
}
