// Reading a log as a create run reads it, for the harnesses whose input is a
// log or the filters that a log goes through.
#ifndef QUORVEL_FUZZ_LOG_READING_H
#define QUORVEL_FUZZ_LOG_READING_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_pair.h"

// Option text that reads the log file "access.log" of the pair's folder in
// a format, with the default configuration of the combined format (the
// database fields and filters a new configuration gets).
std::string LogReadingOptions(const char* format);

// The path of that log file.
std::string FuzzLogPath(FuzzPair& pair);

// One input of a log harness: the log in the format, read from the start.
void ReadLogInput(const char* format, const uint8_t* data, size_t size);

// The post-configuration steps that reading the log depends on, in the order a
// create run takes them; an error is left pending.
void SetUpReading(FuzzPair& pair);

// SetUpReading, then one pass of the reading loop over the log file; every accepted entry has each of its log
// and database fields and its date and time read. An error is left pending.
void ReadFuzzLog(FuzzPair& pair);

#endif
