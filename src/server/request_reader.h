// What a connection of the built-in server has sent so far: whether it is a
// whole request yet, too large, or malformed, and the headers it holds.
#ifndef QUORVEL_SERVER_REQUEST_READER_H
#define QUORVEL_SERVER_REQUEST_READER_H

#include <cstddef>
#include <string>

enum class RequestStatus { kIncomplete, kComplete, kTooLarge, kBadLength };

struct RequestShape {
    RequestStatus status = RequestStatus::kIncomplete;
    // Bytes before the blank line that ends the headers, and where the body
    // starts after it.
    size_t headerLength = 0;
    size_t bodyStart = 0;
    unsigned long long contentLength = 0;
};

// Examines the bytes received; capacity is the request buffer's size, of
// which one byte is kept for a closing NUL. The headers end at the first
// empty line, whether its lines end in CR LF or in a bare LF.
RequestShape ExamineRequest(const char* data, size_t length, size_t capacity);

// The value of the first header line of that name (any case) in the header
// text (request line and header lines), without surrounding blanks; false
// when there is none.
bool FindHeader(const char* header, size_t length, const char* name, std::string& value);
inline bool FindHeader(const std::string& header, const char* name, std::string& value) {
    return FindHeader(header.data(), header.size(), name, value);
}

#endif
