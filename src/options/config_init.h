// The option table of a configuration record and its built-in defaults.
#ifndef QUORVEL_OPTIONS_CONFIG_INIT_H
#define QUORVEL_OPTIONS_CONFIG_INIT_H

struct GlobalsStruct;
struct ConfigStruct;

// Creates the record's option table and declares every option, in table order.
void ConfigInit_E(GlobalsStruct& gs, ConfigStruct& cs);
// Applies the built-in default configuration text.
void ConfigDefaults_E(GlobalsStruct& gs, ConfigStruct& cs);

// The declaration functions, each appending its options to the table; ConfigInit_E
// calls them in this order.
void ConfigInitGlobal_E(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitFormat_E(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitFilter_E(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitLocation_E(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitLog_E(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitMisc_E(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitOutput_E(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitStructure_E(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitGraph_E(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitGraph2_E(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitTable_E(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitHeader_E(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitDatabase_E(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitAnnotations_E(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitNetwork_E(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitSecurity_E(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitServerSideInclude_E(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitOptimization_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
