/*
 * Follows page text from the calls that start, fill, send and close a page to the place where it
 * ends up. Text goes to the current page buffer if one is set, otherwise to the redirect stream,
 * and to standard output in the error report test, which sets neither. Starting a page writes a
 * header only in web mode, online and outside a buffer. Flags in the first record remember what
 * was written, so the order of the calls decides whether a header appears.
 */
#include "foundation/page_output.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/errors.h"
#include "foundation/language_module.h"
#include "foundation/page_buffer.h"
#include "foundation/text_helpers.h"
#include "test_support.h"

namespace {

const char* const kHeader = "Content-type: text/html\r\n\r\n";

// A web record whose page output is captured.
struct WebPage : TestPair {
    // The stream member is already constructed when this body runs, so its address can be stored
    // in the record.
    explicit WebPage(bool builtInServer = false) {
        gs.webMode = true;
        gs.serverRequest = builtInServer;
        gs.redirectStream = &out;
    }
    std::ostringstream out;
};

}  // namespace

TEST(PageOutputTest, OneTextHeaderThroughCGI) {
    // Pages always go out whole, under one plain text/html header.
    WebPage p;
    StartCGIPage_E(p.gs, p.cs);
    // Starting again before anything is sent must not write a second header.
    StartCGIPage_E(p.gs, p.cs);
    AddToCGIPage_E(p.gs, p.cs, "<html>");
    SendCGIPage_E(p.gs, p.cs, false);
    EXPECT_EQ(p.out.str(), std::string(kHeader) + "<html>");
    EXPECT_TRUE(p.gs.pageSent);
    // Sending clears this flag again, while pageSent stays behind as the mark of a finished page.
    EXPECT_FALSE(p.gs.headerWritten);
}

TEST(PageOutputTest, BuiltInServerSendsStatusAndServerLines) {
    // The status and server lines end in a bare newline and come before the ordinary header, which
    // keeps its CRLF endings.
    std::string expected =
        std::string("HTTP/1.0 200 OK\nServer: Quorvel/") + VersionNumber() + "\n" + kHeader + "first";
    WebPage p(true);
    StartCGIPage_E(p.gs, p.cs);
    AddToCGIPage_E(p.gs, p.cs, "first");
    SendCGIPage_E(p.gs, p.cs, false);
    // A later page of the same response gets no header of its own.
    StartCGIPage_E(p.gs, p.cs);
    AddToCGIPage_E(p.gs, p.cs, "second");
    SendCGIPage_E(p.gs, p.cs, false);
    EXPECT_EQ(p.out.str(), expected + "second");
    EXPECT_EQ(p.out.str().find("x-mixed-replace"), std::string::npos);
}

TEST(PageOutputTest, NoHeaderOnTheConsoleOrOfflineAndCapturedPagesGetTheirsWhenSent) {
    TestPair console;
    std::ostringstream out;
    console.gs.redirectStream = &out;
    StartCGIPage_E(console.gs, console.cs);
    AddToCGIPage_E(console.gs, console.cs, "text");
    EXPECT_EQ(out.str(), "text");

    WebPage offline;
    offline.gs.online = false;
    StartCGIPage_E(offline.gs, offline.cs);
    // The flag is set although nothing was written, so it cannot be taken as proof that a header
    // went out.
    EXPECT_TRUE(offline.gs.headerWritten);
    EXPECT_EQ(offline.out.str(), "");

    WebPage captured;
    PageBuffer buffer(captured.gs, captured.cs, 10000);
    // While a buffer is current, starting a page must not use up the header. The second start,
    // after the buffer is detached, writes it ahead of the collected body.
    captured.gs.currentPageBuffer = &buffer;
    StartCGIPage_E(captured.gs, captured.cs);
    AddToCGIPage_E(captured.gs, captured.cs, "body");
    captured.gs.currentPageBuffer = nullptr;
    StartCGIPage_E(captured.gs, captured.cs);
    AddToCGIPage_E(captured.gs, captured.cs, buffer.GetString());
    EXPECT_EQ(captured.out.str(), std::string(kHeader) + "body");
}

TEST(PageOutputTest, DestinationsAndMultiTextPieces) {
    TestPair p;
    std::ostringstream out;
    p.gs.redirectStream = &out;
    PageBuffer buffer(p.gs, p.cs, 10000);
    // The buffer takes precedence over the redirect stream, which stays empty until the buffer is
    // detached.
    p.gs.currentPageBuffer = &buffer;
    AddToCGIPage_E(p.gs, p.cs, "1", "2", "3", "4", "5", "6", "7");
    AddToCGIPage_E(p.gs, p.cs, '8');
    EXPECT_STREQ(buffer.GetString(), "12345678");
    EXPECT_EQ(out.str(), "");
    p.gs.currentPageBuffer = nullptr;

    // After an error only the first piece of a multi-text call is written.
    p.gs.errorFlag = true;
    AddToCGIPage_E(p.gs, p.cs, "a", "b", "c");
    EXPECT_EQ(out.str(), "a");
    p.gs.errorFlag = false;
    CloseCGIPage_E(p.gs, p.cs);
    EXPECT_EQ(out.str(), "a</html>\n");
}

TEST(PageOutputTest, PaddingIsWebOnly) {
    WebPage web;
    SendCGIPage_E(web.gs, web.cs, true);
    // The filler is 19980 spaces and a newline; the same call in a console record writes nothing.
    EXPECT_EQ(web.out.str(), std::string(19980, ' ') + "\n");

    TestPair console;
    std::ostringstream out;
    console.gs.redirectStream = &out;
    SendCGIPage_E(console.gs, console.cs, true);
    EXPECT_EQ(out.str(), "");
}

TEST(PageOutputTest, ProcessedTextShowsValuesAsEscapedText) {
    WebPage p;
    SetLanguageModuleLocalVariable_E(p.gs, p.cs, "PARAM1", "<script>&\"'");
    // Only the inserted value is escaped; the markup of the surrounding text passes through as it
    // is.
    AddToCGIPageProcessed_E(p.gs, p.cs, "<b>{PARAM1}</b>");
    EXPECT_EQ(p.out.str(), "<b>&lt;script&gt;&amp;&quot;&#39;</b>");
}

TEST(PageOutputTest, ErrorReportShowsParametersAsText) {
    // The built-in texts: an information directory without a Languages folder.
    TempDir dir;
    ScopedInfoDirectory info(dir / "missing");
    // The braces in the value look like a variable. They must come out literally, because inserted
    // values are not expanded a second time.
    const char* value = "Configs/<script>&\"'{config_password}";
    TestPair web;
    web.gs.webMode = true;
    FailWith(web.gs, web.cs, "{ERROR_CONFIG_FILE_DOES_NOT_EXIST}", {value});
    testing::internal::CaptureStdout();
    ReportError_E(web.gs, web.cs);
    std::string page = testing::internal::GetCapturedStdout();
    // Reporting the error also clears it, so the record can be used again.
    EXPECT_FALSE(web.gs.errorFlag);
    EXPECT_TRUE(StartsWith(page, "Content-type: text/html\r\n\r\n<html>\n<head><title>Quorvel Error</title></head>\n"))
        << page;
    EXPECT_NE(page.find("Configs/&lt;script&gt;&amp;&quot;&#39;{config_password} does not exist"), std::string::npos)
        << page;
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("If you have corrected the problem and/or would like to try again,"), std::string::npos);
    EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");

    TestPair console;
    FailWith(console.gs, console.cs, "{ERROR_CONFIG_FILE_DOES_NOT_EXIST}", {value});
    testing::internal::CaptureStdout();
    ReportError_E(console.gs, console.cs);
    std::string line = testing::internal::GetCapturedStdout();
    // The console gets the value unescaped on one line, since no browser reads it.
    EXPECT_EQ(line, std::string("Configuration file ") + value + " does not exist\n");
}
