// The database directory: connecting a run to it and writing it.
#ifndef QUORVEL_DATABASE_WRITE_DATABASE_H
#define QUORVEL_DATABASE_WRITE_DATABASE_H

struct GlobalsStruct;
struct ConfigStruct;

// Prepares the run's database for the configured mode: a new one for
// create_database, the stored one otherwise.
void ConnectToDatabase_E(GlobalsStruct& gs, ConfigStruct& cs);
// Writes items, subitems, segments, "config" and "info" to the database directory.
void WriteDatabase_E(GlobalsStruct& gs, ConfigStruct& cs, bool rehash);

#endif
