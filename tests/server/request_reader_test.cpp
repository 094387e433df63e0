// Telling a whole request from one still coming, too large or malformed.
#include "server/request_reader.h"

#include <string>

#include <gtest/gtest.h>

// Checks how a raw request buffer is judged and how header values are read from it. ExamineRequest
// looks for the empty line that ends the headers, takes the announced body length and weighs both
// against the buffer's capacity. Its offsets then cut the buffer into a header block and a body.
// FindHeader works on such a header block, without the empty line at its end.
TEST(ExamineRequest, Cases) {
    const size_t capacity = 100;
    struct Case {
        std::string data;
        RequestStatus status;
        unsigned long long length;
    } cases[] = {
        {"GET / HTTP/1.0\r\nHost: h\r\n", RequestStatus::kIncomplete, 0},
        {"GET / HTTP/1.0\nHost: h\n", RequestStatus::kIncomplete, 0},
        {"GET / HTTP/1.0\r\n\r", RequestStatus::kIncomplete, 0},
        {"POST / HTTP/1.0\nContent-Length: 3\n\nab", RequestStatus::kIncomplete, 3},
        {"GET / HTTP/1.0\r\n\r\n", RequestStatus::kComplete, 0},
        {"POST / HTTP/1.0\r\nContent-Length: 3\r\n\r\nab", RequestStatus::kIncomplete, 3},
        {"POST / HTTP/1.0\r\ncontent-length:3\r\n\r\nabc", RequestStatus::kComplete, 3},
        {"POST / HTTP/1.0\r\nCONTENT-LENGTH:  3 \r\n\r\nabcdef", RequestStatus::kComplete, 3},
        {"POST / HTTP/1.0\r\nContent-Length: 12x\r\n\r\n", RequestStatus::kBadLength, 0},
        {"POST / HTTP/1.0\r\nContent-Length: \r\n\r\n", RequestStatus::kBadLength, 0},
        {"POST / HTTP/1.0\r\nContent-Length: -1\r\n\r\n", RequestStatus::kBadLength, 0},
        {"POST / HTTP/1.0\r\nContent-Length: 1234567890123456789\r\n\r\n", RequestStatus::kBadLength, 0},
        {"POST / HTTP/1.0\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", RequestStatus::kBadLength, 0},
        // The header block and announced body must fit the buffer, NUL included.
        {"POST / HTTP/1.0\r\nContent-Length: 61\r\n\r\n", RequestStatus::kTooLarge, 61},
        {"POST / HTTP/1.0\r\nContent-Length: 60\r\n\r\n", RequestStatus::kIncomplete, 60},
        {"POST / HTTP/1.0\r\nContent-Length: 999999999999999999\r\n\r\n", RequestStatus::kTooLarge, 0},
        {"GET / HTTP/1.0\r\nX: " + std::string(80, 'a'), RequestStatus::kTooLarge, 0},
        // The name is only a header's name, not text inside another header.
        {"GET / HTTP/1.0\r\nX-Note: Content-Length: 5\r\n\r\n", RequestStatus::kComplete, 0},
    };
    for (const Case& c : cases) {
        // For the announced length of 60, the headers with their empty line take 39 bytes, so 39 +
        // 60 + 1 for the NUL just fills the 100; with 61 the request can never fit and is refused
        // before its body arrives. The 99 bytes without an empty line are refused too, as there is
        // no room left for one.
        RequestShape shape = ExamineRequest(c.data.data(), c.data.size(), capacity);
        EXPECT_EQ(static_cast<int>(shape.status), static_cast<int>(c.status)) << c.data;
        // The length is compared only for these two results, so the table's lengths beside
        // kTooLarge and kBadLength are not checked.
        if (c.status == RequestStatus::kComplete || c.status == RequestStatus::kIncomplete) {
            EXPECT_EQ(shape.contentLength, c.length) << c.data;
        }
    }
}

// Clients that end their lines with a bare line feed are answered at once,
// not when the read deadline runs out.
TEST(ExamineRequest, HeadersEndAtTheFirstEmptyLineOfEitherLineEnd) {
    struct Case {
        std::string data;
        std::string header;
        std::string body;
    } cases[] = {
        {"GET / HTTP/1.0\r\nA: b\r\n\r\n", "GET / HTTP/1.0\r\nA: b", ""},
        {"GET / HTTP/1.0\n\n", "GET / HTTP/1.0", ""},
        {"GET / HTTP/1.0\nA: b\n\n", "GET / HTTP/1.0\nA: b", ""},
        {"GET / HTTP/1.0\r\nA: b\r\n\n", "GET / HTTP/1.0\r\nA: b", ""},
        {"GET / HTTP/1.0\nA: b\n\r\n", "GET / HTTP/1.0\nA: b", ""},
        {"POST / HTTP/1.0\nContent-Length: 3\n\na=b", "POST / HTTP/1.0\nContent-Length: 3", "a=b"},
        // Only the first empty line counts: the body may hold more.
        {"POST / HTTP/1.0\r\nContent-Length: 6\r\n\r\nx\n\ny=z", "POST / HTTP/1.0\r\nContent-Length: 6", "x\n\ny=z"},
    };
    for (const Case& c : cases) {
        RequestShape shape = ExamineRequest(c.data.data(), c.data.size(), 100);
        // The test stops here on any other status, since the offsets used below are meaningful
        // only for a complete request.
        ASSERT_EQ(static_cast<int>(shape.status), static_cast<int>(RequestStatus::kComplete)) << c.data;
        // The header length leaves out the last header's own line end, while the body starts after
        // the empty line. For "GET / HTTP/1.0\n\n" these are 14 and 16.
        EXPECT_EQ(c.data.substr(0, shape.headerLength), c.header) << c.data;
        EXPECT_EQ(c.data.substr(shape.bodyStart), c.body) << c.data;
    }
}

TEST(FindHeader, NamesInAnyCaseValuesTrimmedFirstOneWins) {
    std::string header = "GET /x HTTP/1.0\r\nhost:  Example:80 \r\nUser-Agent: a b\r\nOrigin:\r\nHOST: second";
    std::string value;
    EXPECT_TRUE(FindHeader(header, "Host", value));
    // Only the first colon parts name from value, so the port stays, and the value keeps its case.
    EXPECT_EQ(value, "Example:80");
    EXPECT_TRUE(FindHeader(header, "user-agent", value));
    EXPECT_EQ(value, "a b");
    // A header with nothing after its colon still counts as found, and it must clear the "a b"
    // left in value by the search before.
    EXPECT_TRUE(FindHeader(header, "Origin", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(FindHeader(header, "Referer", value));
    // The request line is no header, whatever it holds.
    EXPECT_FALSE(FindHeader("GET http://a HTTP/1.0", "GET http", value));
}
