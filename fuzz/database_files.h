// The pair of the database file harnesses: the combined format's default
// configuration, whose database lives in the pair's folder, with its database
// fields set up and its item tables made.
#ifndef QUORVEL_FUZZ_DATABASE_FILES_H
#define QUORVEL_FUZZ_DATABASE_FILES_H

#include <cstddef>
#include <cstdint>

#include "fuzz_pair.h"

FuzzPair& DatabasePair();

// One input of a database file harness: its first byte chooses what the file
// belongs to, the rest is the file. run is handed the pair as set up, that
// byte and the file; an error it leaves is reported and cleared. An empty
// input is no file at all.
using DatabaseFileRun = void (*)(FuzzPair& pair, uint8_t first, const uint8_t* file, size_t size);
int RunDatabaseInput(const uint8_t* data, size_t size, DatabaseFileRun run);

// The database field a first byte names.
long FieldOf(FuzzPair& pair, uint8_t first);

// Gives every database field fresh item tables and subitem trees that hold
// the root items alone.
void FreshItemTables(FuzzPair& pair);

#endif
