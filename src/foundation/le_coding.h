// Unsigned numbers coded little-endian in bytes at any alignment, whatever
// the host: the database's entries and binary files and the IP-number cache
// store every number so. On a little-endian host the bytes are the value and
// are copied in one move.
#ifndef QUORVEL_FOUNDATION_LE_CODING_H
#define QUORVEL_FOUNDATION_LE_CODING_H

#include <cstdint>
#include <cstring>

// The value of width 1, 2, 4 or 8 bytes at p (0 for another width).
inline std::uint64_t ReadUnsigned(const unsigned char* p, unsigned width) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    switch (width) {
        case 1: return p[0];
        case 2: {
            std::uint16_t v;
            memcpy(&v, p, 2);
            return v;
        }
        case 4: {
            std::uint32_t v;
            memcpy(&v, p, 4);
            return v;
        }
        case 8: {
            std::uint64_t v;
            memcpy(&v, p, 8);
            return v;
        }
        default: return 0;
    }
#else
    if (width != 1 && width != 2 && width != 4 && width != 8) return 0;
    std::uint64_t v = 0;
    for (unsigned i = width; i > 0; i--) v = v << 8 | p[i - 1];
    return v;
#endif
}

// Writes the low width bytes of v (width 1, 2, 4 or 8; nothing for another).
inline void WriteUnsigned(unsigned char* p, unsigned width, std::uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    switch (width) {
        case 1: p[0] = static_cast<unsigned char>(v); return;
        case 2: {
            std::uint16_t w = static_cast<std::uint16_t>(v);
            memcpy(p, &w, 2);
            return;
        }
        case 4: {
            std::uint32_t w = static_cast<std::uint32_t>(v);
            memcpy(p, &w, 4);
            return;
        }
        case 8: memcpy(p, &v, 8); return;
        default: return;
    }
#else
    if (width != 1 && width != 2 && width != 4 && width != 8) return;
    for (unsigned i = 0; i < width; i++) {
        p[i] = static_cast<unsigned char>(v);
        v >>= 8;
    }
#endif
}

// The 32-bit value at p, and its writing.
inline std::uint32_t ReadU32(const unsigned char* p) { return static_cast<std::uint32_t>(ReadUnsigned(p, 4)); }
inline void WriteU32(unsigned char* p, std::uint32_t v) { WriteUnsigned(p, 4, v); }

#endif
