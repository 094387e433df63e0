#include "graphs/image_files.h"

// Made by a later piece of work; until then no file is written.
void CreateImage_E(GlobalsStruct&, ConfigStruct&, const sstring&) {}
void GetBarInfo_E(GlobalsStruct&, ConfigStruct&) {}
