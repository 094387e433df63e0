// The default configuration file, old preference files and the check that every
// option was set and read.
#ifndef QUORVEL_CONFIG_PREFERENCES_H
#define QUORVEL_CONFIG_PREFERENCES_H

struct GlobalsStruct;
struct ConfigStruct;

// Reads the default configuration file; when it is missing, converts an old
// preference file of the program folder or else creates the default file from
// the built-in defaults. Clears the interview options afterwards.
void ReadDefaultConfig_E(GlobalsStruct& gs, ConfigStruct& cs);

// Writes the current options of cs as the default configuration file path. An
// empty path writes nothing.
void WriteDefaultConfig_E(GlobalsStruct& gs, ConfigStruct& cs, const char* path);

// Converts one old preference file (information directory, unused line,
// server directory, server URL) into the global options of the run.
void ReadOldStylePrefs_E(GlobalsStruct& gs, ConfigStruct& cs, const char* path);

// The first option that was not set or not read stops the run.
void CheckConfigErrors_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
