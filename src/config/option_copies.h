// The per-record token buffer, and the copy of the
// option values from the option table into the configuration record.
#ifndef QUORVEL_CONFIG_OPTION_COPIES_H
#define QUORVEL_CONFIG_OPTION_COPIES_H

struct GlobalsStruct;
struct ConfigStruct;

// Size of a record's configuration token buffer; tokens are built from byte 20 on.
const unsigned long kTokenBufferSize = 50000;
const unsigned long kTokenBufferPrefix = 20;

// Gives the record its token buffer, whose first 20 bytes hold the character '0'.
void InitializeTokenBuffer_E(GlobalsStruct& gs, ConfigStruct& cs);

// Copies every option value the program reads into the ConfigStruct fields (and
// the database options into the run's DatabaseInfo), marking each value used.
// Runs the four blocks in order and stops at the first error.
void CopyConfigToGlobals_E(GlobalsStruct& gs, ConfigStruct& cs);
void CopyConfigToGlobalsBlock1_E(GlobalsStruct& gs, ConfigStruct& cs);
void CopyConfigToGlobalsBlock2_E(GlobalsStruct& gs, ConfigStruct& cs);
void CopyConfigToGlobalsBlock3_E(GlobalsStruct& gs, ConfigStruct& cs);
void CopyConfigToGlobalsBlock4_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
