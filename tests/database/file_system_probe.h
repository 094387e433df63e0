// What the file system under a folder can do for the calls that give a file
// blocks ahead, tell where its blocks are and write around the page cache,
// found out with raw calls of the probe's own on a scratch file there, apart
// from the code under test. A test of code that makes such a call skips only
// where the probe finds the file system cannot (tmpfs tells nothing of where
// a file's blocks are) or the build leaves the call out (QUORVEL_PORTABLE);
// wherever the file system can, the test asserts, so that a broken code path
// fails it instead of passing for a file system that cannot.
#ifndef QUORVEL_TESTS_DATABASE_FILE_SYSTEM_PROBE_H
#define QUORVEL_TESTS_DATABASE_FILE_SYSTEM_PROBE_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

enum class BlockCall {
    kBlocksAhead,   // fallocate gives a hole blocks, unwritten
    kExtents,       // FIEMAP lists the extents of a synced file
    kDirectWrites,  // O_DIRECT writes an aligned block
};

// Why a test that needs the calls cannot run in folder; empty when the file
// system does them all and the build makes them.
std::string WhyNoBlockCalls(const std::string& folder, std::initializer_list<BlockCall> needs);

struct Extent {
    std::uint64_t start, length;
    bool unwritten;
};

// The first extents of the file at path, by FIEMAP; none when the file
// system does not tell.
std::vector<Extent> Extents(const std::string& path);

#endif
