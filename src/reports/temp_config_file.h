// The temporary configuration file through which the links of a page re-enter
// the program: the run's whole configuration, without any password.
#ifndef QUORVEL_REPORTS_TEMP_CONFIG_FILE_H
#define QUORVEL_REPORTS_TEMP_CONFIG_FILE_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Clears the password options of the record, names path as the file to read
// and writes the configuration there (mode of temporary_config_file_permissions).
void WriteTemporaryConfigFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path);

#endif
