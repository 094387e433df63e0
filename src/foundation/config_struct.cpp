#include "foundation/config_struct.h"

ConfigStruct::ConfigStruct(GlobalsStruct&) { filters = new std::vector<Filter*>; }

// The Filter objects themselves go with the run's clean-up.
ConfigStruct::~ConfigStruct() { delete filters; }
