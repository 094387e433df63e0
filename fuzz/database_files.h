// The pair of the database file harnesses: the combined format's default
// configuration, whose database lives in the pair's folder, with its database
// fields set up and its item tables made.
#ifndef QUORVEL_FUZZ_DATABASE_FILES_H
#define QUORVEL_FUZZ_DATABASE_FILES_H

#include <cstddef>
#include <cstdint>

#include "fuzz_pair.h"

FuzzPair& DatabasePair();

// The database field an input's first byte names.
long FieldOfInput(FuzzPair& pair, const uint8_t* data);

// Gives every database field fresh item tables and subitem trees that hold
// the root items alone.
void FreshItemTables(FuzzPair& pair);

#endif
