/*
 * Answers one HTTP request whose header and body are already in memory. AnswerWithoutRun tries the
 * direct answers, which write to the socket, close it and count the request. What they leave goes
 * to RunServedRequest, which makes a record pair for it, turns header, form and query into
 * variables and arguments, and hands them to the run dispatcher. Errors travel in gs.errorFlag,
 * checked after the steps that can fail; once the header is parsed, webMode sends them to the
 * client as a page instead of to the console.
 */
#include "server/http_request.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/option_copies.h"
#include "config/read_config_file.h"
#include "foundation/allocator.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/connection.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/markup.h"
#include "foundation/page_buffer.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "server/password.h"
#include "server/request_reader.h"
#include "server/resident_configurations.h"

namespace {

// Counts the whole file name, directory included; a longer one is answered with 404 without being
// opened.
const size_t kMaxImagePathLength = 999;
const size_t kStatusIdDigits = 32;
// Image files go out in pieces of this size, whatever their size.
const size_t kImagePieceSize = 65536;

// The header lines that every direct answer begins with.
void WriteAnswerHead(PISocket& socket, const char* status, const std::string& contentLength, const char* type) {
    // An empty contentLength leaves that header out, and the client then takes the closing of the
    // connection as the end of the answer. The blank line at the end closes the header, so the
    // content has to follow directly.
    std::string head = std::string("HTTP/1.0 ") + status + "\nServer: Quorvel\nAccept-Ranges: bytes\n";
    if (!contentLength.empty()) head += "Content-Length: " + contentLength + "\n";
    head += std::string("Connection: close\nContent-Type: ") + type + "\n\n";
    socket.WriteString_E(head.c_str());
}

// A small HTML answer without a run; what it says is our own text.
void WriteErrorAnswer(PISocket& socket, const char* status, const char* title, const std::string& message) {
    // The message goes into the page as HTML, so text taken from a request has to be escaped
    // before it gets here.
    WriteAnswerHead(socket, status, "", "text/html");
    std::string page = std::string("<HTML><HEAD>\n<TITLE>") + status + "</TITLE>\n</HEAD><BODY>\n<H1>" + title +
                       "</H1>\n" + message + "<P>\n</BODY></HTML>\n";
    socket.WriteString_E(page.c_str());
}

void WriteNotFound(PISocket& socket, const std::string& path) {
    // The path comes from the client and is escaped before it becomes part of the page.
    std::string shown = HTMLEscape(sstring(path.c_str())).c_str();
    WriteErrorAnswer(socket, "404 Not Found", "Not Found",
                     "The requested URL " + shown + " was not found on this server.");
}

// A request answered without a run ends with its connection; true, for the
// answering functions to return.
bool EndDirectAnswer(PISocket& socket) {
    socket.Close();
    IncrementNumRequestsProcessed();
    return true;
}

// The request line: the text before the first line feed, without a carriage return.
std::string RequestLine(const char* header) {
    // A header without a line feed is taken whole as the request line.
    const char* end = strchr(header, '\n');
    std::string line = end ? std::string(header, static_cast<size_t>(end - header)) : std::string(header);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The method and URL of a request line "METHOD URL VERSION"; false without two blanks.
bool SplitRequestLine(const char* header, std::string& method, std::string& url) {
    std::string line = RequestLine(header);
    // In "GET /a?b HTTP/1.0" the blanks are at 3 and 8, so the method is "GET" and the URL the 4
    // characters from position 4, "/a?b". Two blanks in a row give an empty URL, which still
    // counts as split.
    size_t first = line.find(' ');
    size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    if (second == std::string::npos) return false;
    method = line.substr(0, first);
    url = line.substr(first + 1, second - first - 1);
    return true;
}

// Capitals do not count: a status page id is looked up exactly as it is written.
bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Opens a file of the server directory for sending: only a regular file whose
// real path lies inside QuorvelRoot, so that no link or ".." leads out of it.
int OpenServedFile(const std::string& fileName, long long& size) {
    // Both paths are resolved before they are compared, so a link on the way to the server
    // directory itself does no harm to the comparison. On success the caller owns the descriptor
    // and has to close it; size is set only then.
    std::string root = std::string(GetQuorvelInfoDirectory().c_str()) + "QuorvelRoot";
    char realRoot[PATH_MAX];
    char realFile[PATH_MAX];
    if (!realpath(root.c_str(), realRoot) || !realpath(fileName.c_str(), realFile)) return -1;
    // The slash keeps out a neighbour whose name merely begins the same way, such as
    // QuorvelRootOld.
    std::string inside = std::string(realRoot) + "/";
    if (strncmp(realFile, inside.c_str(), inside.size()) != 0) return -1;
    // The resolved path is opened, not the requested one, and O_NOFOLLOW refuses it if its last
    // part has become a link since. O_NONBLOCK keeps the open from waiting on a named pipe, which
    // the check below then turns away.
    int descriptor = open(realFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return -1;
    struct stat info;
    // Asking the open descriptor, not the path, makes the type and size those of the file that
    // will be sent.
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        return -1;
    }
    size = static_cast<long long>(info.st_size);
    return descriptor;
}

void SendFile(PISocket& socket, int descriptor) {
    // Memory use stays at one piece however large the file is. The loop ends at the end of the
    // file, on a read error, or once the socket has given up writing; the descriptor stays open
    // for the caller to close.
    std::vector<unsigned char> piece(kImagePieceSize);
    for (;;) {
        ssize_t got = read(descriptor, piece.data(), piece.size());
        if (got <= 0) break;
        socket.WriteDataFully_E(piece.data(), static_cast<unsigned long>(got));
        if (socket.WriteAbandoned()) break;
    }
}

// "v" and the master's verbosity as one digit, as the request's own option.
void ApplyVerbosity_E(GlobalsStruct& gs, ConfigStruct& cs, long verbosity) {
    // The option text has room for one digit, so 12 becomes 9 and a negative value 0.
    if (verbosity < 0) verbosity = 0;
    if (verbosity > 9) verbosity = 9;
    char text[] = {'v', ' ', static_cast<char>('0' + verbosity), '\0'};
    ReadConfigString_E(gs, cs, sstring(text), "[internal web server verbosity config]", false, false, false, false);
}

// The form data of a POST body: its last line, without the line ends around
// it. Modifies the body.
char* FormLineOf(char* body) {
    // The result points into the body and lives no longer than it does. An empty body gives an
    // empty line.
    char* start = body;
    char* last = strrchr(body, '\n');
    if (last) {
        // From the last line feed this steps back to the start of the line that it ends. In
        // "\r\na=1\r\n" that is the "a" after the first line feed; in "\r\na=1" it is the start of
        // the body, and the loop below then skips the two line end characters.
        char* before = last;
        while (before > body && before[-1] != '\n') before--;
        start = before;
    }
    while (*start == '\r' || *start == '\n') start++;
    size_t length = strlen(start);
    // One line end is cut off, the line feed before the carriage return, as they stand in that
    // order.
    if (length > 0 && start[length - 1] == '\n') start[--length] = '\0';
    if (length > 0 && start[length - 1] == '\r') start[--length] = '\0';
    return start;
}

// A POST's form: a body of name=value pairs. Anything else (no body, plain
// text, a NUL byte, a body in chunks, which this server does not read) is a
// bad request: 400 on the connection, and the run ends there.
void ReadPostedForm_E(GlobalsStruct& gs, ConfigStruct& cs, const char* header, char* body) {
    size_t headerLength = strlen(header);
    std::string value;
    const char* why = nullptr;
    if (FindHeader(header, headerLength, "Transfer-Encoding", value)) {
        why = "This server reads a request's body only when a Content-Length gives its size, "
              "never in a Transfer-Encoding.";
    } else {
        // The body is read as a C string, so a NUL byte ends it early: with a Content-Length of 10
        // and a NUL after "a=1", strlen gives 3 and the body counts as cut. This has to be
        // measured before FormLineOf, which shortens the body. Without a Content-Length the form
        // check alone decides.
        bool cut = FindHeader(header, headerLength, "Content-Length", value) &&
                   strlen(body) < strtoull(value.c_str(), nullptr, 10);
        char* form = FormLineOf(body);
        if (!cut && IsFormData(form)) {
            ParseCGIPostArgs_E(gs, cs, form);
            return;
        }
        // The ampersand is already escaped, as the answer takes this text as HTML.
        why = "The posted body is not form data: name=value pairs joined by &amp;.";
    }
    if (gs.socket) WriteBadRequest(*gs.socket, why);
    StopInOrder(gs, cs);
}

}  // namespace

void WriteBadRequest(PISocket& socket, const char* why) {
    WriteErrorAnswer(socket, "400 Bad Request", "Bad Request", why);
}

void WriteForbidden(PISocket& socket) {
    WriteErrorAnswer(socket, "403 Forbidden", "Forbidden",
                     "The request names another host or origin than this server.");
}

void WriteTooLarge(PISocket& socket) {
    WriteErrorAnswer(socket, "413 Request Entity Too Large", "Request Entity Too Large",
                     "The request is larger than this server accepts.");
}

bool HostNamesServer(const std::string& host, const ServerIdentity& server) {
    // Splits the value into name and port, checks the port, then looks for the name among the
    // server's own names, the loopback names and the trusted hosts. A value without a port passes
    // the port check whatever port the server uses.
    std::string name = host;
    std::string port;
    bool hasPort = false;
    if (!host.empty() && host[0] == '[') {
        // An IPv6 address is written in brackets, its port after them.
        size_t close = host.find(']');
        if (close == std::string::npos) return false;
        // For "[::1]:8080" the bracket closes at 4, so the name is "::1" and the rest ":8080". The
        // name is kept without brackets, as the address comparisons below need it.
        name = host.substr(1, close - 1);
        std::string rest = host.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') return false;
        hasPort = !rest.empty();
        if (hasPort) port = rest.substr(1);
    } else {
        size_t colon = host.rfind(':');
        hasPort = colon != std::string::npos;
        if (hasPort) {
            port = host.substr(colon + 1);
            name = host.substr(0, colon);
        }
    }
    if (hasPort) {
        // A colon with nothing after it is refused. Five digits at most keep the number within the
        // range of atol.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
        if (server.port != 0 && atol(port.c_str()) != server.port) return false;
    }
    if (name.empty()) return false;
    for (const std::string* own : {&server.hostName, &server.boundAddress, &server.urlHost})
        if (!own->empty() && EqualsIgnoringCase(name, *own)) return true;
    bool loopbackName = EqualsIgnoringCase(name, "localhost");
    // "localhost" names the server only when it listens on a loopback address; bound to another
    // address, it has to be named by that address or a configured name.
    if (loopbackName && IsLoopbackAddress(sstring(server.boundAddress.c_str()))) return true;
    if (server.anyLoopback && (loopbackName || IsLoopbackAddress(sstring(name.c_str())))) return true;
    // The list holds addresses and address prefixes, so a numeric host can match here but a host
    // name cannot.
    return !server.trustedHosts.empty() && TrustedHostsName(sstring(server.trustedHosts.c_str()), name);
}

std::string HostOfURL(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0) return std::string();
    size_t start = scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The last "@" counts, since what stands before it is user data and not the host.
    size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        // An IPv6 host is returned without its brackets, the form in which HostNamesServer
        // compares names.
        return close == std::string::npos ? std::string() : authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

bool RefuseForeignRequest(const char* header, const ServerIdentity& server, PISocket& socket) {
    size_t length = strlen(header);
    std::string host;
    // A request without a Host is not refused for that alone. A POST also passes when it carries
    // neither Origin nor Referer, as there is nothing to compare.
    bool hasHost = FindHeader(header, length, "Host", host);
    bool foreign = hasHost && !HostNamesServer(host, server);
    if (!foreign && StartsWith(RequestLine(header).c_str(), "POST ")) {
        std::string origin;
        if (FindHeader(header, length, "Origin", origin) || FindHeader(header, length, "Referer", origin)) {
            if (!hasHost) host = server.boundAddress + ":" + std::to_string(server.port);
            foreign = NamesOtherOrigin(sstring(origin.c_str()), sstring(host.c_str()));
        }
    }
    if (!foreign) return false;
    WriteForbidden(socket);
    return EndDirectAnswer(socket);
}

bool RefuseMalformedRequestLine(const char* header, PISocket& socket) {
    std::string method, url;
    // An answer is given only for a line that cannot be split, so what a later step parses again
    // will split as well.
    if (SplitRequestLine(header, method, url)) return false;
    WriteBadRequest(socket, "The request line does not hold a method, an address and a protocol version.");
    return EndDirectAnswer(socket);
}

bool ServeIfImage(const char* header, PISocket* socket) {
    // The length check keeps header + 4 within the string; for a header of just 4 characters it is
    // the closing NUL, and the path is empty.
    if (strncmp(header, "GET", 3) != 0 || strlen(header) < 4) return false;
    const char* start = header + 4;
    size_t length = strcspn(start, " \r\n");
    std::string path(start, length);
    // The path has to end in ".gif", so "/a.gif?x=1" is no image request and goes on to the later
    // steps.
    if (path.empty() || !EndsWith(path.c_str(), ".gif")) return false;

    std::string fileName = std::string(GetQuorvelInfoDirectory().c_str()) + "QuorvelRoot" + path;
    long long size = 0;
    int descriptor = -1;
    // A ".." is refused by its text alone, before the file system is asked; OpenServedFile then
    // checks where the path really leads. Both failures end in the same 404, which does not tell
    // them apart.
    if (path.find("..") == std::string::npos && fileName.size() <= kMaxImagePathLength)
        descriptor = OpenServedFile(fileName, size);
    if (descriptor < 0) {
        WriteNotFound(*socket, path);
    } else {
        WriteAnswerHead(*socket, "200 OK", std::to_string(size), "image/gif");
        SendFile(*socket, descriptor);
        close(descriptor);
    }
    return EndDirectAnswer(*socket);
}

bool ServeIfStatusPage(GlobalsStruct& gs, ConfigStruct&, const char* header, PISocket* socket) {
    std::string line = RequestLine(header);
    // The mark may stand anywhere in the line, so the path before it plays no part.
    size_t at = line.find("+scs+__id_");
    if (!StartsWith(line.c_str(), "GET") || at == std::string::npos) return false;
    // Only a whole random id names a page: no prefix of one, nothing longer.
    std::string id = line.substr(at + strlen("+scs+__id_"), kStatusIdDigits + 1);
    // One character more than an id was taken, to see what follows it. A shorter text is no id,
    // and the request is left to the run.
    if (id.size() < kStatusIdDigits) return false;
    for (size_t i = 0; i < kStatusIdDigits; i++)
        if (!IsLowerHex(id[i])) return false;
    // A letter, digit or underscore after the 32 digits means a longer name; the blank before the
    // protocol version ends an id properly.
    if (id.size() > kStatusIdDigits && (isalnum(static_cast<unsigned char>(id[kStatusIdDigits])) || id[kStatusIdDigits] == '_'))
        return false;
    id.resize(kStatusIdDigits);

    // The pages are kept in the master record, where a request other than the one that made them
    // can find them.
    GlobalsStruct* master = gs.master ? gs.master : &gs;
    PageBuffer* page = master->GetStatusPageBuffer(sstring(id.c_str()));
    // An id that is not kept is no error here: nothing has been written yet, so the run can still
    // answer.
    if (!page) return false;
    WriteAnswerHead(*socket, "200 OK", std::to_string(page->Length()), "text/html");
    socket->WriteDataFully_E(reinterpret_cast<const unsigned char*>(page->GetString()), page->Length());
    return EndDirectAnswer(*socket);
}

bool AnswerWithoutRun(GlobalsStruct& gs, ConfigStruct& cs, const char* header, const ServerIdentity& server,
                      PISocket& socket) {
    // The first function that answers stops the chain, which matters because it has closed the
    // socket. The refusals come first, so images and status pages are covered by them too.
    return RefuseMalformedRequestLine(header, socket) || RefuseForeignRequest(header, server, socket) ||
           ServeIfImage(header, &socket) || ServeIfStatusPage(gs, cs, header, &socket);
}

void RunServedRequest(GlobalsStruct& master, ConfigStruct& mcs, PISocket* socket, char* header, char* body,
                      const std::string& clientAddress) {
    // Raised before any work and lowered at the end, so the count covers the whole run; a return
    // added in between would leave it too high.
    IncrementNumActiveThreads();
    GlobalsStruct* gs = new GlobalsStruct;
    ConfigStruct* cs = new ConfigStruct(*gs);
    // The pair is linked to each other and to the master before the run, which reads the master's
    // settings through gs.
    gs->config = cs;
    gs->master = &master;
    ConnectionHandlerThreadCore_E(*gs, *cs, master.serverPort, socket, master.listeningDescriptor, header, body,
                                  mcs.verbose, clientAddress.c_str());
    // An error before the request was in web mode belongs on the console.
    if (gs->errorFlag) ReportError_E(*gs, *cs);
    // Closing comes after the error report, which may still need the connection for its page.
    CloseHTTPResponseConnection_E(*gs, *cs);
    if (gs->errorFlag) ReportError_E(*gs, *cs);
    // The run's arguments pointed into this request; nothing reads them later.
    if (gs->argv) {
        for (int i = 0; i < gs->argc; i++) quorvel_free(gs->argv[i]);
        quorvel_free(gs->argv);
    }
    // The pair lives on after this call, so it must not keep pointers to the freed arguments.
    gs->argv = nullptr;
    gs->argc = 0;
    // The pair is handed over here. The trace below uses the master pair, and nothing after this
    // line may touch gs or cs.
    DoneUsingConfiguration(gs);
    std::ostream* out = OutputStreamWithVerbose(master, mcs, 3);
    if (out) {
        *out << ProcessDocPage_E(master, mcs, "{MSG_DONE_HANDLING_CONNECTION}\n");
        out->flush();
    }
    DecrementNumActiveThreads();
    IncrementNumRequestsProcessed();
}

void ConnectionHandlerThreadCore_E(GlobalsStruct& gs, ConfigStruct& cs, long port, PISocket* socket, long listening,
                                   char* header, char* body, long verbosity, const char* clientAddress) {
    // The record is set up before the request's own values are stored in it.
    floorServices.initRecord_E(gs, cs);
    if (gs.errorFlag) return;
    GlobalsStruct* master = gs.master ? gs.master : &gs;
    gs.serving = true;
    gs.serverRequest = true;
    gs.serverPort = port;
    gs.listeningDescriptor = static_cast<int>(listening);
    gs.socket = socket;
    gs.clientAddress = clientAddress;
    gs.remoteHost = "unknown";
    gs.serverHostText = master->serverHostText;
    // The option has to be read before CopyConfigToGlobals_E, which carries the configuration over
    // to the globals.
    ApplyVerbosity_E(gs, cs, verbosity);
    if (gs.errorFlag) return;
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    HandleHTTPRequest_E(gs, cs, header, body);
}

void HandleHTTPRequest_E(GlobalsStruct& gs, ConfigStruct& cs, char* header, char* body) {
    // An error in here comes before webMode is set, so it is reported on the console and not as a
    // page.
    ParseHTTPHeader_E(gs, cs, header);
    if (gs.errorFlag) return;
    // From here on the client gets every error as a page.
    gs.webMode = true;
    // The form is read before the arguments are built, so its variables are part of the count
    // taken below.
    if (gs.httpMethod == "POST") {
        ReadPostedForm_E(gs, cs, header, body);
        if (gs.errorFlag) return;
    }
    // The query is the run's one argument, undecoded; the path plays no part.
    const char* query = strchr(gs.requestURL.c_str(), '?');
    int count = query ? 2 : 1;
    // Room for the program name, the query and a closing null pointer.
    gs.argv = static_cast<char**>(QV_MALLOC(gs, cs, sizeof(char*) * 3, "allocating command line arguments"));
    if (gs.errorFlag) return;
    // The entries are cleared at once, as RunServedRequest goes through them by argc even when one
    // of the steps below fails.
    gs.argv[0] = gs.argv[1] = gs.argv[2] = nullptr;
    gs.argc = count;
    SetStringValue_E(gs, cs, gs.argv[0], "quorvel");
    if (gs.errorFlag) return;
    if (query) {
        // For "/qv?dp+x" the argument is "dp+x"; a URL ending in "?" gives an empty argument, not
        // a missing one.
        SetStringValue_E(gs, cs, gs.argv[1], query + 1);
        if (gs.errorFlag) return;
    }
    gs.cgiVariableCount = static_cast<long>(gs.cgiVariables.size());
    floorServices.startRunning_E(&gs, &cs);
}

void ParseHTTPHeader_E(GlobalsStruct& gs, ConfigStruct& cs, const char* header) {
    std::string method, url;
    if (!SplitRequestLine(header, method, url)) {
        FailWith(gs, cs, "{ERROR_INVALID_HTTP_HEADER}");
        return;
    }
    // Method and URL are stored as they came, neither decoded nor changed in case.
    gs.httpMethod = method.c_str();
    gs.requestURL = url.c_str();

    size_t length = strlen(header);
    std::string value;
    gs.userAgent = FindHeader(header, length, "User-Agent", value) ? value.c_str() : "";
    gs.referrer = FindHeader(header, length, "Referer", value) ? value.c_str() : "";
    // Bars, legend squares and help icons are drawn to suit these browsers.
    gs.browserIsMSIE = strstr(gs.userAgent.c_str(), "MSIE") != nullptr;
    gs.browserIsMac = strstr(gs.userAgent.c_str(), "Mac") != nullptr;
    // Behind a proxy every client would seem to be the proxy's own address.
    gs.requestForwarded = FindHeader(header, length, "Forwarded", value) ||
                          FindHeader(header, length, "X-Forwarded-For", value) ||
                          FindHeader(header, length, "X-Real-IP", value);
    std::string host;
    // Without a Host header the server's own name and port stand in, so that the origin still has
    // something to be compared with.
    if (!FindHeader(header, length, "Host", host)) host = std::string(gs.serverHostText.c_str()) + ":" + std::to_string(gs.serverPort);
    std::string origin;
    // Origin counts before Referer, as in RefuseForeignRequest. Here the result is kept for GET
    // requests too, since the password checks spare no cross-origin request.
    bool hasOrigin = FindHeader(header, length, "Origin", origin) || FindHeader(header, length, "Referer", origin);
    gs.requestCrossOrigin = hasOrigin && NamesOtherOrigin(sstring(origin.c_str()), sstring(host.c_str()));
}

void HandlePostArgs_E(GlobalsStruct& gs, ConfigStruct& cs, char* body) {
    // Takes the line as it is; the checks of size and form are made in ReadPostedForm_E.
    ParseCGIPostArgs_E(gs, cs, FormLineOf(body));
}

void CloseHTTPResponseConnection_E(GlobalsStruct& gs, ConfigStruct&) {
    // Forgetting the socket after closing it makes a second call do nothing.
    if (!gs.socket) return;
    gs.socket->Close();
    gs.socket = nullptr;
}
