// The progress bar: when it draws, and where a web run's lines go.
#include "foundation/progress_bar.h"

#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "foundation/page_buffer.h"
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

TEST(ProgressBar, WebLinesGoAheadOfThePageBeingBuilt) {
    InitialisedPair p;
    p.gs.webMode = true;
    PageBuffer building(p.gs, p.cs, 100);
    building.AddString_E("<html>stats");
    p.gs.currentPageBuffer = &building;
    testing::internal::CaptureStdout();
    StartProgressBar(p.gs, p.cs, "Building <table>", 0);
    p.gs.progress.lastDisplayTime -= 100;
    DoAdvanceProgressBar_E(p.gs, p.cs, 3);
    StartProgressBar(p.gs, p.cs, "Sorting", 8);
    p.gs.progress.lastDisplayTime -= 100;
    DoAdvanceProgressBar_E(p.gs, p.cs, 2);
    FinishProgressBar_E(p.gs, p.cs);
    std::string sent = testing::internal::GetCapturedStdout();
    p.gs.currentPageBuffer = nullptr;
    ASSERT_FALSE(p.gs.errorFlag) << p.p.ErrorText();
    EXPECT_STREQ(building.GetString(), "<html>stats") << "the page itself is untouched";
    const std::string head = "<html><head><title>Quorvel</title></head><body bgcolor=#ffffff>\n";
    EXPECT_EQ(sent.rfind("Content-type: text/html\r\n\r\n" + head +
                             "<font size=-2 color=#000000>Building &lt;table&gt;: processing...<br></font>\n",
                         0),
              0u)
        << sent.substr(0, 300);
    EXPECT_TRUE(Contains(sent, head + "<font size=-2 color=#000000>Sorting: 25% done<br></font>\n")) << sent;
    EXPECT_EQ(Occurrences(sent, "Content-type"), 1u);
    EXPECT_EQ(Occurrences(sent, "<font"), 2u) << "the end of a bar draws nothing on a page";
}

