#include "options/config_init.h"

#include <vector>

#include "config/config_struct.h"

void ConfigInit(GlobalsStruct& gs, ConfigStruct& cs) {
    // One table per record: a second call must not declare every option again.
    if (cs.config_commands) return;
    cs.config_commands = new std::vector<ConfigCommand*>;
    ConfigInitGlobal(gs, cs);
    ConfigInitFormat(gs, cs);
    ConfigInitFilter(gs, cs);
    ConfigInitLocation(gs, cs);
    ConfigInitLog(gs, cs);
    ConfigInitMisc(gs, cs);
    ConfigInitOutput(gs, cs);
    ConfigInitStructure(gs, cs);
    ConfigInitGraph(gs, cs);
    ConfigInitGraph2(gs, cs);
    ConfigInitTable(gs, cs);
    ConfigInitHeader(gs, cs);
    ConfigInitDatabase(gs, cs);
    ConfigInitAnnotations(gs, cs);
    ConfigInitNetwork(gs, cs);
    ConfigInitSecurity(gs, cs);
    ConfigInitServerSideInclude(gs, cs);
    ConfigInitOptimization(gs, cs);
}

void ConfigDefaults_E(GlobalsStruct&, ConfigStruct&) {}
