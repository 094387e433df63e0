#include "log/log_source.h"

LogSource::LogSource(GlobalsStruct& gs, ConfigStruct& cs) : gs(gs), cs(cs) {}

LogSource::~LogSource() {}

unsigned long LogSource::Read_E(char* buffer, unsigned long length) { return LowLevelRead_E(buffer, length); }

void LogSource::Skip_E(unsigned long) {}

bool LogSource::LastReadWasStartBlock() { return startOfBlock; }

LogSource* GetLogSource_E(GlobalsStruct&, ConfigStruct&, bool) { return nullptr; }
