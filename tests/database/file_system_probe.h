// Whether the file system under a folder tells where a file's blocks are,
// found out with raw calls of the probe's own on a scratch file there, apart
// from the code under test. A test of code that asks it skips only where the
// probe finds the file system cannot tell (tmpfs) or the build leaves the
// call out (QUORVEL_PORTABLE); wherever the file system can, the test
// asserts, so that a broken code path fails it instead of passing for a file
// system that cannot.
#ifndef QUORVEL_TESTS_DATABASE_FILE_SYSTEM_PROBE_H
#define QUORVEL_TESTS_DATABASE_FILE_SYSTEM_PROBE_H

#include <string>

// Why a test that needs to be told where a file's blocks are cannot run in
// folder; empty when FIEMAP lists the extents of a synced file there and the
// build asks it.
std::string WhyNoFileExtents(const std::string& folder);

#endif
