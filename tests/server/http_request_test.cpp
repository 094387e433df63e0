// Requests of the built-in server before and around their run: the host and
// origin checks, kept status pages, the request line and headers, form bodies.
#include "server/http_request.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/allocator.h"
#include "foundation/connection.h"
#include "foundation/page_buffer.h"
#include "foundation/process_globals.h"
#include "server/capturing_socket.h"
#include "test_support.h"

namespace {

// Feeds request text straight to the server functions and looks at what they return, write to a
// CapturingSocket and leave in the global record; no network is involved. The identity checks take
// a ServerIdentity built by one of two helpers, one per way of running. The HandleHTTPRequest
// tests put RecordRun in floorServices.startRunning_E, so a request that reaches the dispatcher is
// noted in handed instead of run. That pointer and handed are shared by the whole process: handed
// is cleared before each request and the saved pointer put back at the end.
const char kId[] = "0123456789abcdef0123456789abcdef";

}  // namespace

namespace {

// Leaves the CGI fields at their defaults and fixes the port, so a Host that names a port must
// name 8987, while one without a port is matched on the name alone.
ServerIdentity BuiltIn(const char* hostName, const char* address) {
    ServerIdentity server;
    server.hostName = hostName;
    server.boundAddress = address;
    server.port = 8987;
    return server;
}

// A CGI program's names: configured ones, the server URL's host, trusted
// hosts and every loopback name, at any port.
ServerIdentity UnderCgi(const char* hostName, const char* urlHost, const char* trusted) {
    ServerIdentity server;
    server.hostName = hostName;
    server.urlHost = urlHost;
    // Tokens are separated by spaces. One that ends in a dot takes the addresses that begin with
    // it; one without is compared whole, so a last part of 70 does not pass for 7.
    server.trustedHosts = trusted;
    server.anyLoopback = true;
    return server;
}

}  // namespace

TEST(HostNamesServer, Cases) {
    ServerIdentity loopback = BuiltIn("", "127.0.0.1");
    ServerIdentity named = BuiltIn("stats.example.com", "192.0.2.5");
    ServerIdentity bare = UnderCgi("", "", "");
    ServerIdentity cgi = UnderCgi("Stats.Example.com", "img.example.org", "192.0.2.7 198.51.100.");
    // The whole Host text has to fit: an empty port or a letter after the port fails, and a name
    // that merely begins like a loopback name is not one. Letter case makes no difference.
    struct Case {
        const ServerIdentity& server;
        const char* host;
        bool names;
    } cases[] = {
        {loopback, "127.0.0.1", true},          {loopback, "127.0.0.1:8987", true},
        {loopback, "LOCALHOST:8987", true},     {loopback, "localhost", true},
        {loopback, "127.0.0.1:8988", false},    {loopback, "127.0.0.1:", false},
        {loopback, "evil.example", false},      {loopback, "localhost.evil.example", false},
        {loopback, "", false},                  {loopback, "127.0.0.1:8987x", false},
        {loopback, "127.0.0.2", false},         {loopback, "[::1]:8987", false},
        {named, "Stats.Example.com:8987", true}, {named, "192.0.2.5", true},
        {named, "localhost", false},            {named, "127.0.0.1", false},
        // Under CGI: loopback names and addresses at any port, nothing else.
        {bare, "localhost:8080", true},         {bare, "127.9.9.9:80", true},
        {bare, "[::1]:8080", true},             {bare, "[::1]", true},
        {bare, "127.0.0.1", true},              {bare, "attacker.example", false},
        {bare, "127.0.0.1.attacker.example", false}, {bare, "127.attacker.example", false},
        {bare, "localhost.attacker.example:80", false}, {bare, "[::2]:80", false},
        {bare, "[::1", false},                  {bare, "[::1]x", false},
        {bare, "", false},                      {bare, ":80", false},
        {cgi, "stats.example.COM:443", true},   {cgi, "IMG.example.org", true},
        {cgi, "192.0.2.7:8080", true},          {cgi, "198.51.100.23", true},
        {cgi, "192.0.2.70", false},             {cgi, "attacker.example", false},
        {cgi, "example.com", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HostNamesServer(c.host, c.server), c.names) << c.host;
}

TEST(HostOfURL, TheHostWithoutSchemePortOrPath) {
    // The host keeps its letter case, since HostNamesServer compares without regard to it. A user
    // part before the @ and the brackets of an IPv6 address are dropped, and a URL that is only a
    // path gives an empty string.
    struct Case {
        const char* url;
        const char* host;
    } cases[] = {
        {"http://Stats.Example.com/quorvel/", "Stats.Example.com"},
        {"https://img.example.org:8443", "img.example.org"},
        {"http://user@h.example/x", "h.example"},
        {"http://[::1]:8080/x", "::1"},
        {"/qv/", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(HostOfURL(c.url), c.host) << c.url;
}

TEST(RefuseForeignRequest, AnswersForbiddenAndClosesOnlyForForeignRequests) {
    ServerIdentity server = BuiltIn("", "127.0.0.1");
    // A foreign Host is refused even on a GET, but a missing one is not. A null Origin is refused
    // on the POST and let through on the GET. The Referer is held against the Host that was sent:
    // with Host localhost:8987, a page under the numeric loopback address counts as foreign,
    // although the server answers to both names.
    struct Case {
        const char* header;
        bool refused;
    } cases[] = {
        {"GET / HTTP/1.0\r\nHost: evil.example", true},
        {"GET / HTTP/1.0", false},
        {"GET / HTTP/1.0\r\nOrigin: null", false},
        {"POST / HTTP/1.0\r\nOrigin: null", true},
        {"POST / HTTP/1.0\r\nOrigin: http://127.0.0.1:8987", false},
        {"POST / HTTP/1.0\r\nHost: localhost:8987\r\nReferer: http://localhost:8987/x?y", false},
        {"POST / HTTP/1.0\r\nHost: localhost:8987\r\nReferer: http://127.0.0.1:8987/x", true},
        // Origin decides when both come.
        {"POST / HTTP/1.0\r\nOrigin: http://127.0.0.1:8987\r\nReferer: http://evil.example/", false},
    };
    for (const Case& c : cases) {
        CapturingSocket socket;
        EXPECT_EQ(RefuseForeignRequest(c.header, server, socket), c.refused) << c.header;
        EXPECT_EQ(socket.written.rfind("HTTP/1.0 403 Forbidden\nServer: Quorvel\n", 0) == 0, c.refused) << c.header;
        EXPECT_EQ(socket.closed, c.refused ? 1 : 0) << c.header;
    }
}

TEST(ServeIfStatusPage, AnswersOnlyAWholeIdOfAKeptPage) {
    TestPair master;
    PageBuffer* page = new PageBuffer(master.gs, master.cs, 64);
    // The accented letter is two bytes, which makes 6 + 9 + 2 + 7 = 24 for the Content-Length
    // below; counting characters would give 23.
    page->AddString_E("<html>progress \xc3\xa9</html>");
    master.gs.RegisterStatusPageBuffer(kId, page);

    CapturingSocket socket;
    std::string request = std::string("GET /?rfcf+x+scs+__id_") + kId + " HTTP/1.0\r\nHost: x";
    ASSERT_TRUE(ServeIfStatusPage(master.gs, master.cs, request.c_str(), &socket));
    EXPECT_EQ(socket.written,
              "HTTP/1.0 200 OK\nServer: Quorvel\nAccept-Ranges: bytes\nContent-Length: 24\nConnection: close\n"
              "Content-Type: text/html\n\n<html>progress \xc3\xa9</html>");
    EXPECT_EQ(socket.closed, 1);
    // The page stays for the next look.
    EXPECT_EQ(master.gs.GetStatusPageBuffer(kId), page);

    std::string id = kId;
    // One digit too few, one too many, upper-case digits, a very short id, and a query with
    // another beginning. A false return with nothing written leaves the socket free for ordinary
    // handling of the request.
    for (const std::string& target : {"/?rfcf+x+scs+__id_" + id.substr(0, 31), "/?rfcf+x+scs+__id_" + id + "0",
                                      "/?rfcf+x+scs+__id_" + std::string("0123456789ABCDEF0123456789ABCDEF"),
                                      std::string("/?rfcf+x+scs+__id_12"), "/?x+__id_" + id}) {
        CapturingSocket other;
        EXPECT_FALSE(ServeIfStatusPage(master.gs, master.cs, ("GET " + target + " HTTP/1.0").c_str(), &other))
            << target;
        EXPECT_EQ(other.written, "") << target;
    }
    CapturingSocket post;
    EXPECT_FALSE(ServeIfStatusPage(master.gs, master.cs, ("POST /?rfcf+x+scs+__id_" + id + " HTTP/1.0").c_str(), &post));
    CapturingSocket withMore;
    EXPECT_TRUE(ServeIfStatusPage(master.gs, master.cs, ("GET /?rfcf+x+scs+__id_" + id + "+x HTTP/1.0").c_str(), &withMore));
}

TEST(ParseHTTPHeader, TakesMethodUrlAgentAndWhatTheAccessChecksRead) {
    TestPair p;
    // Host and port go in before the parse, because the cross-origin result is worked out against
    // them as the header is read.
    p.gs.serverHostText = "127.0.0.1";
    p.gs.serverPort = 8987;
    ParseHTTPHeader_E(p.gs, p.cs,
                      "POST /x?rfcf+%22cfg%22+vs HTTP/1.0\r\nuser-agent: Mozilla/5.0 (X11)\r\n"
                      "X-Forwarded-For: 10.0.0.1\r\nReferer: http://evil.example/");
    ASSERT_FALSE(p.gs.errorFlag);
    EXPECT_EQ(std::string(p.gs.httpMethod.c_str()), "POST");
    EXPECT_EQ(std::string(p.gs.requestURL.c_str()), "/x?rfcf+%22cfg%22+vs");
    EXPECT_EQ(std::string(p.gs.userAgent.c_str()), "Mozilla/5.0 (X11)");
    EXPECT_TRUE(p.gs.requestForwarded);
    EXPECT_TRUE(p.gs.requestCrossOrigin);

    TestPair same;
    same.gs.serverHostText = "127.0.0.1";
    same.gs.serverPort = 8987;
    ParseHTTPHeader_E(same.gs, same.cs, "GET / HTTP/1.0\r\nOrigin: http://127.0.0.1:8987");
    EXPECT_FALSE(same.gs.requestForwarded);
    EXPECT_FALSE(same.gs.requestCrossOrigin);
    EXPECT_EQ(std::string(same.gs.userAgent.c_str()), "");

    for (const char* line : {"GET /", "GET", ""}) {
        TestPair bad;
        ParseHTTPHeader_E(bad.gs, bad.cs, line);
        EXPECT_TRUE(bad.gs.errorFlag) << line;
        EXPECT_EQ(bad.ErrorText(), "{ERROR_INVALID_HTTP_HEADER}") << line;
    }
}

TEST(HandlePostArgs, TheBodysLastLineBecomesFormVariables) {
    for (const char* body : {"a=1&b=x%20y", "a=1&b=x%20y\r\n", "\r\na=1&b=x%20y"}) {
        TestPair p;
        std::string text = body;
        HandlePostArgs_E(p.gs, p.cs, &text[0]);
        ASSERT_FALSE(p.gs.errorFlag) << body;
        EXPECT_EQ(std::string(p.gs.cgiVariables["a"].c_str()), "1") << body;
        EXPECT_EQ(std::string(p.gs.cgiVariables["b"].c_str()), "x y") << body;
    }
}

namespace {

// What the dispatcher was handed, in place of running it.
struct HandedRun {
    std::vector<std::string> args;
    bool webMode = false;
    // Starts at -1, so a run handed no form, which gives 0, can be told from no run at all.
    long formVariables = -1;
};
HandedRun handed;

// Copies the arguments into strings, so they outlast the argv array that the test frees. It
// reports through the global because its signature leaves no other place for a result.
void RecordRun(GlobalsStruct* gs, ConfigStruct*) {
    handed.args.clear();
    for (int i = 0; i < gs->argc; i++) handed.args.push_back(gs->argv[i]);
    handed.webMode = gs->webMode;
    handed.formVariables = gs->cgiVariableCount;
}

}  // namespace

TEST(HandleHTTPRequest, TheQueryUndecodedIsTheRunsOneArgumentAndAPostBodyItsForm) {
    auto saved = floorServices.startRunning_E;
    floorServices.startRunning_E = RecordRun;
    // The query is what follows the first question mark, so /x?a?b hands on a?b. The path is not
    // passed on, and without a query the program name stands alone.
    struct Case {
        std::string header;
        std::string body;
        std::vector<std::string> args;
        long formVariables;
    } cases[] = {
        {"GET /?rfcf+%22cfg%22+vs HTTP/1.0", "", {"quorvel", "rfcf+%22cfg%22+vs"}, 0},
        {"GET /any/path HTTP/1.0", "", {"quorvel"}, 0},
        {"GET /x?a?b HTTP/1.0", "", {"quorvel", "a?b"}, 0},
        {"POST /?dp HTTP/1.0\r\nContent-Length: 7", "a=1&b=2", {"quorvel", "dp"}, 2},
        // Only a POST has a form.
        {"HEAD / HTTP/1.0", "a=1", {"quorvel"}, 0},
    };
    for (Case& c : cases) {
        TestPair p;
        handed = HandedRun();
        HandleHTTPRequest_E(p.gs, p.cs, &c.header[0], &c.body[0]);
        EXPECT_FALSE(p.gs.errorFlag) << c.header << p.ErrorText();
        EXPECT_EQ(handed.args, c.args) << c.header;
        EXPECT_TRUE(handed.webMode) << c.header;
        EXPECT_EQ(handed.formVariables, c.formVariables) << c.header;
        // The strings and then the array go back through the program's own allocator; the null
        // keeps the freed pointer out of the record.
        for (int i = 0; i < p.gs.argc; i++) quorvel_free(p.gs.argv[i]);
        quorvel_free(p.gs.argv);
        p.gs.argv = nullptr;
    }
    // Reached after a failed check too, since the loop uses EXPECT; an ASSERT would return early
    // and leave the recorder in place for later tests.
    floorServices.startRunning_E = saved;
}

TEST(HandleHTTPRequest, APostWithoutAFormIsABadRequestAndRunsNothing) {
    auto saved = floorServices.startRunning_E;
    floorServices.startRunning_E = RecordRun;
    // Bodies that are empty, have no equals sign, have one pair without it, or hold a NUL: the
    // explicit length 7 keeps the bytes after the NUL, which a plain literal would lose.
    struct Case {
        std::string header;
        std::string body;
    } cases[] = {
        {"POST /?dp HTTP/1.0\r\nContent-Length: 0", ""},
        {"POST /?dp HTTP/1.0\r\nContent-Length: 11", "hello world"},
        {"POST /?dp HTTP/1.0\r\nContent-Length: 7", "a=1&bad"},
        {"POST /?dp HTTP/1.0\r\nContent-Length: 7", std::string("a=1\0b=2", 7)},
        // A chunked body is never read, whatever it holds.
        {"POST /?dp HTTP/1.1\r\nTransfer-Encoding: chunked", ""},
        {"POST /?dp HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3", "a=1"},
    };
    for (Case& c : cases) {
        TestPair p;
        CapturingSocket socket;
        p.gs.socket = &socket;
        handed = HandedRun();
        HandleHTTPRequest_E(p.gs, p.cs, &c.header[0], &c.body[0]);
        EXPECT_TRUE(handed.args.empty()) << c.header << "\n" << c.body;
        EXPECT_TRUE(p.gs.errorFlag) << c.header;
        // The flag is set with a text that reports nothing: the 400 reply has already been sent
        // and the request just has to end.
        EXPECT_EQ(p.ErrorText(), "No error -- exit") << c.header;
        EXPECT_EQ(socket.written.rfind("HTTP/1.0 400 Bad Request\n", 0), 0u) << c.header << "\n" << socket.written;
        // The socket is declared after p and so destroyed first; without this, p would hold a
        // dangling pointer during its own destruction.
        p.gs.socket = nullptr;
    }

    // Form data whose value decodes to a NUL byte is a form: the client gets
    // the run's error page naming it.
    TestPair p;
    CapturingSocket socket;
    p.gs.socket = &socket;
    handed = HandedRun();
    std::string header = "POST / HTTP/1.0\r\nContent-Length: 8";
    std::string body = "cn=a%00b";
    HandleHTTPRequest_E(p.gs, p.cs, &header[0], &body[0]);
    EXPECT_TRUE(handed.args.empty());
    EXPECT_EQ(p.ErrorText(), "{ERROR_NUL_IN_NAME}");
    EXPECT_EQ(p.Local("PARAM1"), "cn=a%00b");
    EXPECT_TRUE(p.gs.webMode);
    // Unlike the bad requests above, nothing is written here: the error stays in the record, with
    // webMode on, for the error page to be made from.
    EXPECT_EQ(socket.written, "");
    p.gs.socket = nullptr;
    floorServices.startRunning_E = saved;
}
