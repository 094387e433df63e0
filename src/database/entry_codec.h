// The entry codec: how the items and counts of a database entry are coded
// in its bytes, and the two hashes of a key. Entries are not aligned and
// always little-endian, whatever the host (ReadUnsigned, WriteUnsigned of
// foundation/le_coding.h). Nothing here fails: a caller checks a width
// (ValidItemWidth, ValidCountWidth) before it relies on it.
#ifndef QUORVEL_DATABASE_ENTRY_CODEC_H
#define QUORVEL_DATABASE_ENTRY_CODEC_H

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "foundation/le_coding.h"

namespace dbcodec {

// Width of a count able to hold value (widths only grow).
inline unsigned char CountWidthFor(double value, unsigned char current) {
    unsigned char width = value < 65535.0 ? 2 : value < 4294967295.0 ? 4 : 8;
    if (width <= current) width = current < 2 ? 2 : current < 4 ? 4 : 8;
    return width;
}

// The largest count a width holds (0 for width 0).
inline double CountMax(unsigned char width) {
    switch (width) {
        case 0: return 0;
        case 1: return 255;
        case 2: return 65535;
        case 4: return 4294967295.0;
        default: return DBL_MAX;
    }
}

// The largest item number a width holds.
inline unsigned long ItemMax(unsigned char width) {
    switch (width) {
        case 1: return 255;
        case 2: return 65535;
        default: return 4294967295ul;
    }
}

// Whether the n item bytes of two entries are equal (keys are a few bytes:
// word compares instead of a library call).
inline bool SameKey(const unsigned char* a, const unsigned char* b, unsigned long n) {
    while (n >= 8) {
        std::uint64_t x, y;
        memcpy(&x, a, 8);
        memcpy(&y, b, 8);
        if (x != y) return false;
        a += 8;
        b += 8;
        n -= 8;
    }
    if (n >= 4) {
        std::uint32_t x, y;
        memcpy(&x, a, 4);
        memcpy(&y, b, 4);
        if (x != y) return false;
        a += 4;
        b += 4;
        n -= 4;
    }
    while (n > 0) {
        if (*a++ != *b++) return false;
        n--;
    }
    return true;
}

// The layout of an entry: its used mark, then parts parts (items, bytes,
// hits) of the given widths one after another. Fills each part's offset
// and gives the entry's size.
inline unsigned LayOutEntry(const unsigned char* widths, unsigned parts, unsigned char* offsets) {
    unsigned offset = 1;
    for (unsigned i = 0; i < parts; i++) {
        offsets[i] = static_cast<unsigned char>(offset);
        offset += widths[i];
    }
    return offset;
}

// Widths a file may state: items 1, 2 or 4 bytes; counts also 0 (not
// stored) or 8 (a double).
inline bool ValidItemWidth(unsigned width) { return width == 1 || width == 2 || width == 4; }
inline bool ValidCountWidth(unsigned width) {
    return width == 0 || width == 1 || width == 2 || width == 4 || width == 8;
}

// A hit or byte count: width 0 is 0, widths 1, 2 and 4 unsigned integers,
// width 8 an IEEE 754 double.
inline double ReadCount(const unsigned char* p, unsigned width) {
    if (width == 8) {
        std::uint64_t bits = ReadUnsigned(p, 8);
        double value;
        memcpy(&value, &bits, sizeof value);
        return value;
    }
    return width == 0 ? 0.0 : static_cast<double>(ReadUnsigned(p, width));
}

// Widths 1, 2 and 4 keep the low bytes of the value truncated toward zero.
inline void WriteCount(unsigned char* p, unsigned width, double value) {
    if (width == 0) return;
    if (width == 8) {
        std::uint64_t bits;
        memcpy(&bits, &value, sizeof bits);
        WriteUnsigned(p, 8, bits);
        return;
    }
    // Out-of-range values (never produced: widths grow first) store 0 rather
    // than an undefined conversion.
    std::int64_t whole = (value > -9.2e18 && value < 9.2e18) ? static_cast<std::int64_t>(value) : 0;
    WriteUnsigned(p, width, static_cast<std::uint64_t>(whole));
}

// The mixed hash of a key's item values (the values, not their bytes, so
// widening a field never moves a key).
const std::uint64_t kMixSeed = 0x243F6A8885A308D3ull;
inline std::uint64_t MixItem(std::uint64_t h, std::uint32_t v) {
    h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 31);
}
inline std::uint64_t MixFinish(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 33);
}
// The mixed hash of a key given as item values.
inline std::uint64_t MixedHash(const std::uint32_t* items, unsigned fields) {
    std::uint64_t mix = kMixSeed;
    for (unsigned i = 0; i < fields; i++) mix = MixItem(mix, items[i]);
    return MixFinish(mix);
}
// The file hash of a key takes h = h * item + item for every item, from 1;
// a segment file is probed for it from ((53 h) mod 2^32) mod slots.
inline std::uint32_t FileHash(const std::uint32_t* items, unsigned fields) {
    std::uint32_t h = 1;
    for (unsigned i = 0; i < fields; i++) h = h * items[i] + items[i];
    return h;
}
inline std::uint32_t SegmentFileSlot(std::uint32_t fileHash, std::uint64_t slots) {
    return static_cast<std::uint32_t>(static_cast<std::uint32_t>(53u * fileHash) % slots);
}
// A value 0 .. n-1 from the high bits of a mixed hash, without a division.
inline unsigned long RangeOf(std::uint64_t h, unsigned long n) {
    return static_cast<unsigned long>((static_cast<unsigned __int128>(h) * n) >> 64);
}

}  // namespace dbcodec

#endif
