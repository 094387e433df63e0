#include "reports/generate_html_files.h"

void GenerateHTMLFiles_E(GlobalsStruct&, ConfigStruct&) {}
