// Request records kept resident between requests, so that later requests for
// the same configuration can borrow their loaded database.
#ifndef QUORVEL_SERVER_RESIDENT_CONFIGURATIONS_H
#define QUORVEL_SERVER_RESIDENT_CONFIGURATIONS_H

struct GlobalsStruct;

// Registers the record's configuration as in use: borrows a resident
// database when possible, otherwise makes the record resident.
void UsingConfiguration_E(GlobalsStruct* gs);
// Ends a request's use of its record: keeps it resident or destroys it.
void DoneUsingConfiguration(GlobalsStruct* gs);
// Removes the record from the master's resident list, cleans it up and
// deletes it and its ConfigStruct. The caller holds the resident lock.
void PurgeConfiguration(GlobalsStruct* gs);

#endif
