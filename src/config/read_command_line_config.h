// The command line and CGI requests turned into option text.
#ifndef QUORVEL_CONFIG_READ_COMMAND_LINE_CONFIG_H
#define QUORVEL_CONFIG_READ_COMMAND_LINE_CONFIG_H

struct GlobalsStruct;
struct ConfigStruct;

// Reads a command line before and after the default configuration file, a CGI request once after it.
void ReadCommandLineConfig_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
