// One request of the built-in server once it has been read: the direct
// answers (image files, kept status pages, refusals) and the run that
// answers every other request like a CGI request.
#ifndef QUORVEL_SERVER_HTTP_REQUEST_H
#define QUORVEL_SERVER_HTTP_REQUEST_H

#include <string>

class PISocket;
struct GlobalsStruct;
struct ConfigStruct;

// The names by which clients may address the server. The built-in server
// answers to the configured host name, the address it listens on and, on a
// loopback address, "localhost", at its own port. Under another web server
// (CGI) the port is that server's, so any port goes; the program answers to
// the configured host name, the host of the server URL, every loopback name
// and address, and the trusted hosts.
struct ServerIdentity {
    std::string hostName;
    std::string boundAddress;
    // 0: any port.
    long port = 0;
    std::string urlHost;
    // The trusted_hosts list: addresses, and prefixes ending in ".".
    std::string trustedHosts;
    bool anyLoopback = false;
};

// The refusals a request gets before any run; they close nothing.
void WriteBadRequest(PISocket& socket, const char* why);
void WriteForbidden(PISocket& socket);
void WriteTooLarge(PISocket& socket);

// Whether a Host header value names this server ("host", "host:port",
// "[v6address]:port"); names compare in any case.
bool HostNamesServer(const std::string& host, const ServerIdentity& server);
// The host a URL names ("http://Host:8080/x" gives "Host"); empty for a URL
// without one (a path such as "/qv/").
std::string HostOfURL(const std::string& url);
// 403 for a request whose Host names another server, or a POST whose Origin
// (lacking one, Referer) names another origin; true when it answered.
bool RefuseForeignRequest(const char* header, const ServerIdentity& server, PISocket& socket);

// 400 for a request line without a method, an address and a version; true
// when it answered.
bool RefuseMalformedRequestLine(const char* header, PISocket& socket);

// Answers a GET of a ".gif" file of the server directory; true when it
// answered (and closed the connection).
bool ServeIfImage(const char* header, PISocket* socket);
// Answers a GET of a status page the master keeps; true when it answered.
bool ServeIfStatusPage(GlobalsStruct& gs, ConfigStruct& cs, const char* header, PISocket* socket);

// The answers given without a run, in the order the server tries them: the
// refusals of a malformed request line and of a foreign request, an image,
// a kept status page. True when one answered.
bool AnswerWithoutRun(GlobalsStruct& gs, ConfigStruct& cs, const char* header, const ServerIdentity& server,
                      PISocket& socket);

// Runs one request in a record pair of its own, made for it under the master
// pair, and closes the connection; the pair then goes to
// DoneUsingConfiguration.
void RunServedRequest(GlobalsStruct& master, ConfigStruct& mcs, PISocket* socket, char* header, char* body,
                      const std::string& clientAddress);
// Sets up the request's pair and runs the request.
void ConnectionHandlerThreadCore_E(GlobalsStruct& gs, ConfigStruct& cs, long port, PISocket* socket, long listening,
                                   char* header, char* body, long verbosity, const char* clientAddress);
// Parses the request and hands it to the run dispatcher.
void HandleHTTPRequest_E(GlobalsStruct& gs, ConfigStruct& cs, char* header, char* body);
// The request line and the headers the run and the access checks read.
void ParseHTTPHeader_E(GlobalsStruct& gs, ConfigStruct& cs, const char* header);
// A POST body becomes the request's form variables.
void HandlePostArgs_E(GlobalsStruct& gs, ConfigStruct& cs, char* body);
// Closes the record's connection and forgets it.
void CloseHTTPResponseConnection_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
