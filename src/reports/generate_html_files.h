// Static HTML report files of a configuration.
#ifndef QUORVEL_REPORTS_GENERATE_HTML_FILES_H
#define QUORVEL_REPORTS_GENERATE_HTML_FILES_H

struct GlobalsStruct;
struct ConfigStruct;

void GenerateHTMLFiles_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
