// The memory of log data already read: per log file the MD5 digest of its
// first bytes and how far it was read, kept in the configuration record and
// carried from run to run as the text of log_data_seen_before
// ("length:position:digest:" per file, decimal numbers).
#ifndef QUORVEL_LOG_SEEN_DATA_H
#define QUORVEL_LOG_SEEN_DATA_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// How many first bytes of a file its digest covers at most.
const unsigned long kSeenDataDigestLength = 500;

// One remembered log file: the digest of its first bytes and how far it was read.
class ChecksumInfo {
public:
    ChecksumInfo() = default;
    ChecksumInfo(const sstring& checksum, unsigned long length, unsigned long position)
        : checksum(checksum), length(length), position(position) {}

    // MD5 of the file's first bytes as 32 lower-case hexadecimal digits.
    sstring checksum;
    // How many first bytes the digest covers.
    unsigned long length = 0;
    // Bytes of the file read or skipped so far.
    unsigned long position = 0;
};

// The MD5 digest (RFC 1321) of exactly length bytes, as 32 lower-case
// hexadecimal digits.
sstring GetMD5Digest(const char* data, unsigned long length);

// Builds the record's list from the run-time text of log_data_seen_before
// when it does not exist yet.
void EnsureSeenDataList_E(GlobalsStruct& gs, ConfigStruct& cs);

// Records that the file with this digest has been read up to position: the
// first remembered file with the same digest moves there, or a new one is
// appended. Empties the run-time text, which RebuildSeenInfo_E writes anew.
void UpdateChecksum_E(GlobalsStruct& gs, ConfigStruct& cs, sstring checksum, unsigned long length,
                    unsigned long position);

// The remembered files as the text of log_data_seen_before, in list order.
sstring SeenDataText(GlobalsStruct& gs, ConfigStruct& cs);

// Writes the list back into the run-time text and the option table (nothing
// when the list was never built).
void RebuildSeenInfo_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
