// The built-in web server as a user runs it: ./quorvel serving on a loopback
// port, spoken to with raw bytes.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/served_program.h"
#include "e2e/web_request.h"
#include "foundation/errors.h"

namespace {

// The Host line names the server's own address and port, since a request with a foreign Host is
// answered with 403.
std::string Get(const std::string& target, int port) {
    return "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

// A text shorter than start compares unequal, so an empty answer is simply false.
bool StartsWithText(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// A folder with the program and its password file, serving on a free port.
struct ServerSite {
    // The password file is put in place before the program starts. The ServedProgram constructor
    // waits for the URL line, so port() is final once this returns, and 0 if the program never
    // served.
    ServerSite() {
        MakePasswordFile(folder);
        server = std::make_unique<ServedProgram>(folder, std::vector<std::string>{"-wsp", std::to_string(FreeLoopbackPort()), "-sh", "127.0.0.1"});
    }
    int port() const { return server->port(); }
    ProgramFolder folder;
    // Declared after folder and therefore destroyed first: the program is killed before the folder
    // it runs in goes.
    std::unique_ptr<ServedProgram> server;
};

}  // namespace

TEST(ServerE2E, ServesOnLoopbackAtOnceAndFindsTheNextFreePort) {
    ProgramFolder folder;
    MakePasswordFile(folder);
    {
        // With no arguments: the usual port or, when another run holds it, one of the next.
        ServedProgram plain(folder, {});
        // The pattern takes the ports from 8987 to 9999, so it holds even when several of the
        // first ones are in use.
        EXPECT_TRUE(MatchesRegex(plain.output(), "http://127\\.0\\.0\\.1:(898[7-9]|899[0-9]|9[0-9]{3})/")) << plain.output();
        EXPECT_NE(plain.port(), 0);
    }

    int port = FreeLoopbackPort();
    // Keeps the port occupied while the next program starts, which forces its search to move on.
    int held = HoldLoopbackPort(port);
    ASSERT_GE(held, 0);
    {
        ServedProgram next(folder, {"-wsp", std::to_string(port)});
        // Can go now: the constructor returned only after the program had named its URL or given
        // up, so the search is over.
        close(held);
        // Port + 1 as a rule; a test running beside this one may hold it.
        EXPECT_GT(next.port(), port) << next.output();
        // One message is expected for each port passed over: asked for 40000 and serving on 40002,
        // the program must have printed it twice.
        EXPECT_EQ(Occurrences(next.output(), "Unable to start the built-in web server"),
                  static_cast<size_t>(next.port() - port))
            << next.output();
    }

    // A restart after a served connection gets the same port again.
    int first = 0;
    {
        // The exchange leaves a connection that the server closed, which TCP may keep in TIME_WAIT
        // on that port after the program is killed. The next start must be able to bind the port
        // all the same. The result is compared with first and not with port, as the search may
        // have moved on already in this run.
        ServedProgram once(folder, {"-wsp", std::to_string(port)});
        first = once.port();
        EXPECT_TRUE(StartsWithText(Exchange(first, Get("/", first)), "HTTP/1.0 200 OK"));
    }
    ServedProgram again(folder, {"-wsp", std::to_string(port)});
    EXPECT_EQ(again.port(), first);
}

TEST(ServerE2E, NoFreePortEndsWithTheSearchedRange) {
    ProgramFolder folder;
    std::vector<int> held;
    // Takes all six ports from 65530 to the highest there is. A result of -1 does no harm: that
    // port is in use by somebody else and just as unavailable to the program.
    for (int port = 65530; port <= 65535; port++) held.push_back(HoldLoopbackPort(port));
    RunResult run = folder.Run({"-wsp", "65530"});
    for (int fd : held)
        if (fd >= 0) close(fd);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.out + run.err, "no port from 65530 up to (not including) 65536")) << run.out << run.err;
}

TEST(ServerE2E, AnswersAWholePageWhateverHostNamesTheServer) {
    ServerSite site;
    int port = site.port();
    ASSERT_NE(port, 0) << site.server->output();
    // The accepted forms are the address with its port, the name in mixed case, a lower-case
    // header without a port, and no Host header at all.
    for (const std::string& host : {"Host: 127.0.0.1:" + std::to_string(port) + "\r\n",
                                    "Host: LocalHost:" + std::to_string(port) + "\r\n", std::string("host: localhost\r\n"),
                                    std::string()}) {
        std::string answer = Exchange(port, "GET / HTTP/1.0\r\n" + host + "\r\n");
        // A page made by a run carries the version after "Quorvel/"; image answers have the bare
        // name. Other tests use this difference to tell which of the two answered.
        EXPECT_TRUE(StartsWithText(answer, std::string("HTTP/1.0 200 OK\nServer: Quorvel/") + VersionNumber() + "\n"))
            << host << answer;
        EXPECT_TRUE(Contains(answer, "</html>\n")) << host << answer;
    }
}

TEST(ServerE2E, RefusesOtherHostsAndCrossOriginPosts) {
    ServerSite site;
    int port = site.port();
    ASSERT_NE(port, 0);
    std::string self = "127.0.0.1:" + std::to_string(port);
    // Ends without the blank line, so that each case can add its own Origin or Referer before
    // closing the head. The length 3 is that of the body "a=b".
    std::string post = "POST / HTTP/1.0\r\nHost: " + self + "\r\nContent-Length: 3\r\n";
    struct Case {
        std::string request;
        const char* start;
    } cases[] = {
        {"GET / HTTP/1.0\r\nHost: evil.example\r\n\r\n", "HTTP/1.0 403 Forbidden\n"},
        {"GET / HTTP/1.0\r\nHost: 127.0.0.1:1\r\n\r\n", "HTTP/1.0 403 Forbidden\n"},
        {post + "Origin: http://evil.example\r\n\r\na=b", "HTTP/1.0 403 Forbidden\n"},
        {post + "Origin: null\r\n\r\na=b", "HTTP/1.0 403 Forbidden\n"},
        {post + "Referer: http://evil.example/x\r\n\r\na=b", "HTTP/1.0 403 Forbidden\n"},
        {post + "Origin: http://" + self + "\r\n\r\na=b", "HTTP/1.0 200 OK\n"},
        // A GET naming another origin still runs; it only earns no exemption.
        {"GET / HTTP/1.0\r\nHost: " + self + "\r\nReferer: http://evil.example/x\r\n\r\n", "HTTP/1.0 200 OK\n"},
    };
    // Each case goes over a connection of its own. The refusals cover a foreign host name, the
    // right address with a wrong port, and posts whose Origin or Referer is not the server itself;
    // "Origin: null" counts as foreign.
    for (const Case& c : cases) {
        std::string answer = Exchange(port, c.request);
        EXPECT_TRUE(StartsWithText(answer, c.start)) << c.request << "\n--\n" << answer;
    }
}

TEST(ServerE2E, ServesImagesOnlyFromInsideItsFolder) {
    ServerSite site;
    int port = site.port();
    ASSERT_NE(port, 0);
    std::string root = site.folder / "QuorvelInfo/QuorvelRoot";
    std::filesystem::create_directories(root + "/picts");
    // A folder whose name ends like an image, to show that the ending alone is not enough to be
    // served.
    std::filesystem::create_directories(root + "/d.gif");
    // The length is given because the data holds a NUL byte: 6 for "GIF89a", 3 control bytes and 6
    // for " bytes" make 15, the Content-Length expected below.
    std::string gif("GIF89a\0\x01\x02 bytes", 15);
    ASSERT_TRUE(WriteFile(root + "/picts/t.gif", gif));
    // The link lies inside the image folder but leads out of it, so a check of the path's text
    // alone would let it through.
    std::filesystem::create_symlink("/etc/passwd", root + "/l.gif");

    // Compared as a whole, so an added, missing or reordered header fails here as well as a
    // changed byte of the image.
    EXPECT_EQ(Exchange(port, Get("/picts/t.gif", port)),
              "HTTP/1.0 200 OK\nServer: Quorvel\nAccept-Ranges: bytes\nContent-Length: 15\nConnection: close\n"
              "Content-Type: image/gif\n\n" + gif);
    EXPECT_EQ(Exchange(port, Get("/missing.gif", port)),
              "HTTP/1.0 404 Not Found\nServer: Quorvel\nAccept-Ranges: bytes\nConnection: close\n"
              "Content-Type: text/html\n\n<HTML><HEAD>\n<TITLE>404 Not Found</TITLE>\n</HEAD><BODY>\n"
              "<H1>Not Found</H1>\nThe requested URL /missing.gif was not found on this server.<P>\n</BODY></HTML>\n");
    // Covers plain and percent-encoded steps upward, a path that leaves the folder and comes back
    // to a real image, a folder, and the link. All of them must look the same as a file that is
    // missing.
    for (const char* path : {"/../../etc/passwd.gif", "/%2e%2e/%2e%2e/etc/passwd.gif", "/../QuorvelRoot/picts/t.gif",
                             "/d.gif", "/l.gif"}) {
        std::string answer = Exchange(port, Get(path, port));
        EXPECT_TRUE(StartsWithText(answer, "HTTP/1.0 404 Not Found\n")) << path << answer;
        EXPECT_FALSE(Contains(answer, "root:")) << path;
        EXPECT_FALSE(Contains(answer, "GIF89a")) << path;
    }
    // The missing path is repeated on the error page, so its markup characters must come back
    // escaped.
    EXPECT_TRUE(Contains(Exchange(port, Get("/a<b>\"&.gif", port)), "URL /a&lt;b&gt;&quot;&amp;.gif was not"));
    // Not image requests: they run like any other request.
    for (const char* path : {"/picts/t.GIF", "/picts/t.gif?1"}) {
        // The ending is matched by case and a query string rules an image out, so both get a page
        // from a run, with the version in the Server line.
        std::string answer = Exchange(port, Get(path, port));
        EXPECT_TRUE(StartsWithText(answer, "HTTP/1.0 200 OK\nServer: Quorvel/")) << path << answer;
        EXPECT_FALSE(Contains(answer, "GIF89a")) << path;
    }
}

TEST(ServerE2E, RefusesOversizedAndMalformedRequestsAtOnce) {
    ServerSite site;
    int port = site.port();
    ASSERT_NE(port, 0);
    std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";

    // Without a blank line the request can only grow past the limit.
    std::string flood = "GET / HTTP/1.0\r\n" + host + "X: " + std::string(60000, 'a');
    std::string answer = Exchange(port, flood, 5000);
    // An empty answer is allowed: when a server closes with input still unread, TCP may reset the
    // connection and the client can lose a reply already sent.
    EXPECT_TRUE(answer.empty() || StartsWithText(answer, "HTTP/1.0 413 Request Entity Too Large\n")) << answer;

    // The announced body would not fit: refused before it is sent.
    int fd = ConnectLoopback(port);
    // Only the head is sent, so the server has read all there is and no reset can swallow the
    // reply. That is why the 413 is required here and not optional as above.
    std::string head = "POST / HTTP/1.0\r\n" + host + "Content-Length: 60000\r\n\r\n";
    ASSERT_EQ(send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    EXPECT_TRUE(StartsWithText(ReadUntilClosed(fd, 5000), "HTTP/1.0 413 Request Entity Too Large\n"));
    close(fd);

    // A length with trailing letters must be refused as a whole and not read as 12.
    EXPECT_TRUE(StartsWithText(Exchange(port, "POST / HTTP/1.0\r\n" + host + "Content-Length: 12x\r\n\r\na"),
                               "HTTP/1.0 400 Bad Request\n"));
    EXPECT_TRUE(StartsWithText(Exchange(port, "GARBAGE\r\n" + host + "\r\n"), "HTTP/1.0 400 Bad Request\n"));

    // A client that closes before its request is whole gets nothing; one that
    // only closes its sending side after a whole request gets the answer.
    fd = ConnectLoopback(port);
    // These 16 bytes are the request line alone. Closing the sending side then shows the server
    // that the rest of the head will not come.
    ASSERT_EQ(send(fd, "GET / HTTP/1.0\r\n", 16, MSG_NOSIGNAL), 16);
    shutdown(fd, SHUT_WR);
    EXPECT_EQ(ReadUntilClosed(fd, 5000), "");
    close(fd);
    fd = ConnectLoopback(port);
    std::string whole = Get("/", port);
    ASSERT_EQ(send(fd, whole.data(), whole.size(), MSG_NOSIGNAL), static_cast<ssize_t>(whole.size()));
    shutdown(fd, SHUT_WR);
    EXPECT_TRUE(StartsWithText(ReadUntilClosed(fd), "HTTP/1.0 200 OK\n"));
    close(fd);
}

// Requests a client may well send get their answer at once: a head whose
// lines end in a bare line feed, posts that carry no form (400), and a
// status request for a configuration that is not resident.
TEST(ServerE2E, BareLineFeedsAndPostsWithoutAFormGetAnswersAtOnce) {
    ServerSite site;
    int port = site.port();
    ASSERT_NE(port, 0);
    // Has no line end of its own, so the cases can finish it with either a bare line feed or a
    // carriage return and line feed.
    std::string host = "Host: 127.0.0.1:" + std::to_string(port);
    std::string post = "POST / HTTP/1.0\r\n" + host + "\r\n";
    struct Case {
        std::string request;
        const char* start;
        const char* holds = "";
    } cases[] = {
        {"GET /?scs+x HTTP/1.0\r\n" + host + "\r\n\r\n", "HTTP/1.0 200 OK\n", "There is no configuration named x"},
        {"GET / HTTP/1.0\n" + host + "\n\n", "HTTP/1.0 200 OK\n"},
        {"POST / HTTP/1.0\n" + host + "\nContent-Length: 3\n\na=b", "HTTP/1.0 200 OK\n"},
        {post + "Content-Length: 0\r\n\r\n", "HTTP/1.0 400 Bad Request\n"},
        {post + "\r\n", "HTTP/1.0 400 Bad Request\n"},
        {post + "Content-Length: 14\r\n\r\njust some text", "HTTP/1.0 400 Bad Request\n"},
        {post + "Transfer-Encoding: chunked\r\n\r\n3\r\na=b\r\n0\r\n\r\n", "HTTP/1.0 400 Bad Request\n"},
        {post + "Content-Length: 3\r\n\r\na=b", "HTTP/1.0 200 OK\n"},
    };
    for (const Case& c : cases) {
        auto start = std::chrono::steady_clock::now();
        // The time runs until the server closes, so an answer whose connection is held open fails
        // too. The 8 s timeout lies above the 5 s limit, so a server that waits for more input is
        // caught by the time check.
        std::string answer = Exchange(port, c.request, 8000);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(StartsWithText(answer, c.start)) << c.request << "\n--\n" << answer;
        EXPECT_TRUE(Contains(answer, c.holds)) << c.request << "\n--\n" << answer;
        EXPECT_LT(seconds, 5.0) << c.request;
    }
    // A name that decodes to a NUL byte is named on the error page.
    std::string body = "i=configpage&ip=configpage&write=Save&cn=a%00b";
    // The body stays percent-encoded on the wire; the NUL appears only once the value is decoded,
    // and the error page quotes the encoded form.
    std::string answer =
        Exchange(port, post + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_TRUE(StartsWithText(answer, "HTTP/1.0 200 OK\n")) << answer;
    EXPECT_TRUE(Contains(answer, "\"cn=a%00b\" was refused: it holds a NUL byte")) << answer;
}

TEST(ServerE2E, UnknownStatusPageRunsAsARequest) {
    ServerSite site;
    int port = site.port();
    ASSERT_NE(port, 0);
    // The Server line with its version shows that the request was handed to a run.
    std::string answer = Exchange(port, Get("/?scs+__id_0123456789abcdef0123456789abcdef", port));
    EXPECT_TRUE(StartsWithText(answer, "HTTP/1.0 200 OK\nServer: Quorvel/")) << answer;
    // The server answers the next request: the run closed the connection.
    EXPECT_TRUE(StartsWithText(Exchange(port, Get("/", port)), "HTTP/1.0 200 OK\n"));
}

namespace {

// Connects and resets the connection: the server's receive fails.
void ConnectAndReset(int port) {
    int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    // Accepted by the server first, so that its receive meets the reset.
    usleep(200000);
    // Lingering switched on with zero seconds makes close send a reset in place of the normal end
    // of a connection.
    linger hard = {1, 0};
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
    close(fd);
}

}  // namespace

TEST(ServerE2E, ConsoleTellsOfConnectionsAtVerbosityTwoAndOfFailuresAlways) {
    // Has no line end, so whatever the server prints next continues on the same line.
    const std::string waited = "Waiting for a connection... ";
    const std::string got = "got a connection.\n";
    const std::string failed = "Error on a network connection of the built-in web server\n";
    // At verbosity 2 the first page gives "got" and a new wait. The connection to be reset is
    // accepted next, giving another "got" and wait, and only then does its receive fail. After
    // that come one more wait and the last page. The pause in ConnectAndReset keeps this order.
    // Without -v only the failure line is left.
    struct Case {
        std::vector<std::string> verbosity;
        std::string console;
    } cases[] = {
        {{"-v", "2"}, waited + got + waited + got + waited + failed + waited + got + waited},
        {{}, failed},
    };
    // A new folder and program for each case, so no console text carries over.
    for (const Case& c : cases) {
        ProgramFolder folder;
        MakePasswordFile(folder);
        std::vector<std::string> args = {"-wsp", std::to_string(FreeLoopbackPort()), "-sh", "127.0.0.1"};
        args.insert(args.end(), c.verbosity.begin(), c.verbosity.end());
        ServedProgram server(folder, args);
        int port = server.port();
        ASSERT_NE(port, 0) << server.output();
        EXPECT_TRUE(StartsWithText(Exchange(port, Get("/", port)), "HTTP/1.0 200 OK\n"));
        ConnectAndReset(port);
        EXPECT_TRUE(StartsWithText(Exchange(port, Get("/", port)), "HTTP/1.0 200 OK\n")) << "the server serves on";
        // Returns after 500 ms of silence, which gives the last wait message time to arrive. The
        // argument count tells the cases apart in a failure: 6 with -v, 4 without.
        EXPECT_EQ(server.OutputSinceServing(), c.console) << args.size();
    }
}
