// Random bytes from the kernel, and the random identifiers made of them:
// status pages, temporary folders and the proof key must not be guessable.
#ifndef QUORVEL_FOUNDATION_RANDOM_ID_H
#define QUORVEL_FOUNDATION_RANDOM_ID_H

#include <cstddef>
#include <string>

// Fills out with length random bytes; false when no source of randomness answers.
bool FillRandomBytes(unsigned char* out, size_t length);
// 128 random bits as 32 lower-case hex digits; empty when no randomness is available.
std::string RandomHexId();

#endif
