#include "admin/links_labels.h"

#include <gtest/gtest.h>

TEST(LinksLabelsEscapeSpaces, EscapesBlankBackslashAndHash) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a b", "a%20b"},
        {"C:\\Logs\\x", "C:%5cLogs%5cx"},
        {"#1", "%231"},
        {" \\# ", "%20%5c%23%20"},
        {"%20", "%20"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(EscapeSpaces(sstring(c.in)).c_str(), c.out) << "input: " << c.in;
    }
}
