// Reading a log as a create run reads it, for the harnesses whose input is a
// log or the filters that a log goes through.
//
// The log's set-up (the post-configuration steps a read depends on) runs
// once per process; each input starts from it as it was then. A read changes
// little of it: the option table entries for the seen data, the language
// module's local texts and, when the log has format header lines, the log
// fields and format settings. Only what differs is put back, so an input
// without header lines costs about its own read.
#ifndef QUORVEL_FUZZ_LOG_READING_H
#define QUORVEL_FUZZ_LOG_READING_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_pair.h"

// Option text that reads the log file "access.log" of the pair's folder in
// a format, with the default configuration of the combined format (the
// database fields and filters a new configuration gets); withFilters false
// leaves its log filters out.
std::string LogReadingOptions(const char* format, bool withFilters = true);

// The process's pair with such options, its log set up for reading; made on
// the first call.
FuzzPair& LogReadingPair(const std::string& options);

// The path of the log file.
std::string FuzzLogPath(FuzzPair& pair);

// The post-configuration steps that reading the log depends on, in the order
// a create run takes them; an error is left pending.
void SetUpReading(FuzzPair& pair);

// Puts the pair and the log's set-up back as they were after set-up.
void BeginLogInput(FuzzPair& pair);

// Ends an input: reports a pending error (so that its message is expanded),
// then puts back what the input changed. Done at the end rather than at the
// start of the next input, so that an input leaves as much memory allocated
// as it found: libFuzzer runs an input that does not a second time, to look
// for leaks, which cost as much as the rest of the run.
void EndLogInput(FuzzPair& pair);

// One pass of the reading loop over the log file, with the set-up as it is;
// every accepted entry has each of its log and database fields and its date
// and time read. An error is left pending.
void ReadFuzzLog(FuzzPair& pair);

// One input of a log harness: the log, read from the start.
void ReadLogInput(FuzzPair& pair, const uint8_t* data, size_t size);

#endif
