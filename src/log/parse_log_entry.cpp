#include "log/parse_log_entry.h"

LogEntry::LogEntry(GlobalsStruct& gs, ConfigStruct& cs, const char* line) : gs(gs), cs(cs), line(line) {}

LogEntry::~LogEntry() {}

void LogEntry::Reset(GlobalsStruct&, ConfigStruct&, const char*) {}

void LogEntry::StartProcessingEntry() {}

const char* LogEntry::GetFieldByLogFieldNum_E(long) { return ""; }

const char* LogEntry::GetFieldByDBFieldNum_E(long) { return ""; }

bool LogEntry::Filter_E() { return false; }

void LogEntry::ProcessBeforeFiltering_E() {}

void LogEntry::ProcessAfterFiltering_E() {}
