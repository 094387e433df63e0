// Request records kept resident between requests, so that later requests for
// the same configuration can borrow their loaded database.
#ifndef QUORVEL_SERVER_RESIDENT_CONFIGURATIONS_H
#define QUORVEL_SERVER_RESIDENT_CONFIGURATIONS_H

#include "foundation/sstring.h"

struct GlobalsStruct;

// Registers the record's configuration as in use: borrows a resident
// database when possible, otherwise makes the record resident.
void UsingConfiguration_E(GlobalsStruct* gs);
// Ends a request's use of its record: keeps it resident or destroys it. A
// record with a master is taken over: the caller must not touch it again.
void DoneUsingConfiguration(GlobalsStruct* gs);
// Removes the record from the master's resident list, cleans it up and
// deletes it and its ConfigStruct.
void PurgeConfiguration(GlobalsStruct* gs);
// The resident record of that configuration name, or null.
GlobalsStruct* GetResidentConfigByName(GlobalsStruct& gs, const sstring& name);
// Makes the record use the resident record's database instead of its own.
void BorrowDatabase_E(GlobalsStruct* gs, GlobalsStruct* resident);
// Destroys idle resident records, least recently used first, until at most
// limit remain; records in use or lent out stay, even past the limit.
void PurgeConfigurationsAsNecessary(GlobalsStruct* master, long limit);

#endif
