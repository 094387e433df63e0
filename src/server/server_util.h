// Server-side-include hit logging.
#ifndef QUORVEL_SERVER_SERVER_UTIL_H
#define QUORVEL_SERVER_SERVER_UTIL_H

struct GlobalsStruct;
struct ConfigStruct;

// Appends one combined-format line for the current page hit to the configured log.
void WriteLogEntry_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
