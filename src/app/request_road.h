// The road of a run's command line or CGI request into its options: a command
// line is read before and after the default configuration file, a CGI request
// once after it; the one-word requests of a CGI run (help, the menus, browse)
// are served on the way, and a request first passes the password check.
#ifndef QUORVEL_APP_REQUEST_ROAD_H
#define QUORVEL_APP_REQUEST_ROAD_H

struct GlobalsStruct;
struct ConfigStruct;

void ReadCommandLineConfig_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
