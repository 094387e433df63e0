// The editors of the log source and of the log format, date and time format.
#ifndef QUORVEL_ADMIN_LOG_SOURCE_EDITORS_H
#define QUORVEL_ADMIN_LOG_SOURCE_EDITORS_H

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

void AddLogFileFormatAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void AddLogSourceAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void AddLogDateFormatAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void AddLogTimeFormatAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

#endif
