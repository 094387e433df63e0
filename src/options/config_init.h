// The option table of a configuration record and its built-in defaults.
#ifndef QUORVEL_OPTIONS_CONFIG_INIT_H
#define QUORVEL_OPTIONS_CONFIG_INIT_H

struct GlobalsStruct;
struct ConfigStruct;

// Creates the record's option table and declares every option, in table order.
void ConfigInit(GlobalsStruct& gs, ConfigStruct& cs);
// Applies the built-in default configuration text.
void ConfigDefaults_E(GlobalsStruct& gs, ConfigStruct& cs);

// The declaration functions, each appending its options to the table; ConfigInit
// calls them in this order.
void ConfigInitGlobal(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitFormat(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitFilter(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitLocation(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitLog(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitMisc(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitOutput(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitStructure(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitGraph(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitGraph2(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitTable(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitHeader(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitDatabase(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitAnnotations(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitNetwork(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitSecurity(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitServerSideInclude(GlobalsStruct& gs, ConfigStruct& cs);
void ConfigInitOptimization(GlobalsStruct& gs, ConfigStruct& cs);

#endif
