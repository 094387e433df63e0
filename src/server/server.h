// The built-in HTTP server.
#ifndef QUORVEL_SERVER_SERVER_H
#define QUORVEL_SERVER_SERVER_H

struct GlobalsStruct;
struct ConfigStruct;

// Serves on web_server_port or the next free port up to 999 above it; returns
// only with the error flag set.
void Serve_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
