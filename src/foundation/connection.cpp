#include "foundation/connection.h"

PISocket::~PISocket() {}

void PISocket::WriteString_E(const char*) {}

long PISocket::WriteDataFully_E(const unsigned char*, unsigned long) { return 0; }

void WriteHTTPResponseString(GlobalsStruct&, ConfigStruct&, const char*) {}

void WriteHTTPResponseData(GlobalsStruct&, ConfigStruct&, const char*, size_t) {}
