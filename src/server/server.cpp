#include "server/server.h"

void Serve_E(GlobalsStruct&, ConfigStruct&) {}
