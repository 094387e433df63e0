// Temporary string pools: short-lived result texts that die together at
// ResetTempString. Callers never free them. A text larger than a pool gets a
// heap block of its own that dies with the pools.
#ifndef QUORVEL_FOUNDATION_TEMP_STRING_H
#define QUORVEL_FOUNDATION_TEMP_STRING_H

#include <cstdarg>

struct GlobalsStruct;
struct ConfigStruct;

const unsigned long kTempStringPoolSize = 100000;

// The shared empty text returned in place of a pooled result while an error stands.
extern const char* const kSharedEmptyText;

void InitTempString_E(GlobalsStruct& gs, ConfigStruct& cs);
void GetAnotherTempStringPool_E(GlobalsStruct& gs, ConfigStruct& cs);
void ResetTempString(GlobalsStruct& gs);
void CleanupTempString(GlobalsStruct& gs);

const char* AddTempString_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text);
const char* AddTempString_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text, unsigned long count);
// Joins two or more texts; the list ends with a null pointer.
const char* AddTempStringJoinedList_E(GlobalsStruct& gs, ConfigStruct& cs, const char* first, ...);
#define AddTempStringJoined_E(gs, cs, ...) AddTempStringJoinedList_E((gs), (cs), __VA_ARGS__, (const char*)nullptr)
char* ReserveTempString_E(GlobalsStruct& gs, ConfigStruct& cs, unsigned long size);

#endif
