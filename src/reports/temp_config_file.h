// The temporary configuration file through which the links of a page re-enter
// the program: the run's whole configuration, without any password.
#ifndef QUORVEL_REPORTS_TEMP_CONFIG_FILE_H
#define QUORVEL_REPORTS_TEMP_CONFIG_FILE_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Writes the configuration to path without any password (mode of
// temporary_config_file_permissions) and names path as the file to read; the
// record keeps its passwords and the rest of its options.
void WriteTemporaryConfigFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path);

// Writes the option table to path as WriteTemporaryConfigFile_E does, without
// any password, for a page that settled its state already: the table gets its
// passwords back and the record's copied values are left as they are.
void RewriteTemporaryConfigFile_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path);

// The password options of the option table as option text.
sstring PasswordSettings_E(GlobalsStruct& gs, ConfigStruct& cs);
// The password options of the stored configuration of that name (a plain name
// of the Configs folder) as option text, read without touching the record;
// empty when there is no such file.
sstring StoredConfigurationPasswords_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);

// The configuration's name as pages show it and its temporary files go by:
// the file name of config_name, or, for a configuration written by hand
// without a name line, that of the file it was read from; empty on no
// configuration.
sstring ConfigurationName(GlobalsStruct& gs, ConfigStruct& cs);

#endif
