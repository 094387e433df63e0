/*
 * Checks which format name a single log line gets from its shape alone, and that nothing is
 * answered when autodetection is off.
 */
#include "log/line_shape.h"

#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

// The comparison is case-sensitive, so the table keeps "Other" and "other" apart. Ten words, with
// nine blanks between them, give "Other"; nine words give "other"; and nine blanks without a word
// also give "Other". One extra blank before the arrow is enough to lose CommonReferrer.
TEST(LineShape, FormatOfOneLine) {
    const struct {
        const char* line;
        const char* format;
    } cases[] = {
        {"http://a.example/x -> /index.html", "CommonReferrer"},
        {"http://a.example/x  -> /index.html", "other"},
        {"10.0.0.1 - - [03/Mar/1999:09:34:56 -0800] \"GET /a.html HTTP/1.0\" 200 1234", "CommonAccess"},
        {"10.0.0.1 - - [03/Mar/1999:09:34:56 -0800] \"GET /a.html HTTP/1.0\" - -", "CommonAccess"},
        {"10.0.0.1 - - [03/Mar/1999:09:34:56 -0800] \"GET http://b.example/a.html HTTP/1.0\" 200 1234",
         "CommonProxy"},
        {"10.0.0.1 - - [03/Mar/1999:09:34:56 -0800] \"GET /a.html HTTP/1.0\" 200 1234 \"-\" \"Mozilla/4.0\"",
         "ApacheExtended"},
        {"10.0.0.1 - - [03/Mar/1999:09:34:56 -0800] \"GET /a b.html HTTP/1.0\" 200 1234", "Other"},
        {"10.0.0.1, -, 03/04/99, 9:34:56, W3SVC, SERVER, 10.0.0.2, 10, 100, 200, 200, 0, GET, /a.html, -,",
         "IIS"},
        {"one two three four five six seven eight nine ten", "Other"},
        {"one two three four five six seven eight nine", "other"},
        {"", "other"},
        {"         ", "Other"},
    };
    TestPair p;
    p.cs.autodetect_log_format = true;
    for (const auto& c : cases) EXPECT_STREQ(DetectLogLineFormat(p.gs, p.cs, c.line).c_str(), c.format) << c.line;
}

// The empty answer differs from "other", which means that a line was examined and not recognised.
TEST(LineShape, SilentWithoutAutodetection) {
    TestPair p;
    p.cs.autodetect_log_format = false;
    EXPECT_STREQ(DetectLogLineFormat(p.gs, p.cs, "a -> b").c_str(), "");
}
