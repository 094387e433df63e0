// The default configuration file, old preference files and the check that every
// option was set and read.
#ifndef QUORVEL_CONFIG_PREFERENCES_H
#define QUORVEL_CONFIG_PREFERENCES_H

struct GlobalsStruct;
struct ConfigStruct;

// The first option that was not set or not read stops the run.
void CheckConfigErrors_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
