#include "config/read_command_line_config.h"

void ReadCommandLineConfig_E(GlobalsStruct&, ConfigStruct&) {}
