/*
 * Judges from the bytes received so far whether an HTTP request is complete, too large for its
 * buffer or wrong in its length, and looks up single headers. ExamineRequest finds the empty line
 * that ends the headers and then walks the lines before it for Content-Length. FindHeader uses the
 * same walk, which stops once its visitor answers false. Nothing is kept between calls, so the
 * examination can be repeated as data arrives.
 */
#include "server/request_reader.h"

#include <strings.h>

#include <cstring>

namespace {

// More digits could overflow the count; no request of ours comes near.
const size_t kMaxLengthDigits = 18;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Calls visit(name, nameLength, value, valueLength) for each header line
// after the request line until it answers false.
template <typename Visit>
void ForEachHeaderLine(const char* header, size_t length, Visit visit) {
    const char* end = header + length;
    const char* line = static_cast<const char*>(memchr(header, '\n', length));
    if (!line) return;
    line++;
    while (line < end) {
        const char* lineEnd = static_cast<const char*>(memchr(line, '\n', static_cast<size_t>(end - line)));
        const char* next = lineEnd ? lineEnd + 1 : end;
        // The last header line has no line feed when the length given stops before it, as
        // headerLength does.
        if (!lineEnd) lineEnd = end;
        if (lineEnd > line && lineEnd[-1] == '\r') lineEnd--;
        const char* colon = static_cast<const char*>(memchr(line, ':', static_cast<size_t>(lineEnd - line)));
        if (colon) {
            const char* value = colon + 1;
            while (value < lineEnd && IsBlank(*value)) value++;
            const char* valueEnd = lineEnd;
            while (valueEnd > value && IsBlank(valueEnd[-1])) valueEnd--;
            if (!visit(line, static_cast<size_t>(colon - line), value, static_cast<size_t>(valueEnd - value))) return;
        }
        line = next;
    }
}

// Finds the empty line that ends the headers: a line feed, perhaps a
// carriage return, and another line feed. False when it has not come yet.
bool FindHeadEnd(const char* data, size_t length, size_t& headerLength, size_t& bodyStart) {
    for (size_t i = 0; i < length; i++) {
        if (data[i] != '\n') continue;
        size_t next = i + 1;
        if (next < length && data[next] == '\r') next++;
        if (next >= length || data[next] != '\n') continue;
        // Leaves out the line end of the last header: for "A: b\r\n\r\n" headerLength is 4 and
        // bodyStart is 8.
        headerLength = i > 0 && data[i - 1] == '\r' ? i - 1 : i;
        bodyStart = next + 1;
        return true;
    }
    return false;
}

// The name is not terminated, so its length is compared first and bounds the comparison.
bool NameIs(const char* name, size_t length, const char* wanted) {
    return length == strlen(wanted) && strncasecmp(name, wanted, length) == 0;
}

}  // namespace

RequestShape ExamineRequest(const char* data, size_t length, size_t capacity) {
    RequestShape shape;
    // One byte of the buffer is kept out of the count.
    size_t room = capacity > 0 ? capacity - 1 : 0;
    if (!FindHeadEnd(data, length, shape.headerLength, shape.bodyStart)) {
        // With the room used up, the end of the headers can no longer arrive.
        if (length >= room) shape.status = RequestStatus::kTooLarge;
        return shape;
    }
    bool bad = false;
    bool seen = false;
    ForEachHeaderLine(data, shape.headerLength, [&](const char* name, size_t nameLength, const char* value,
                                                    size_t valueLength) {
        if (!NameIs(name, nameLength, "Content-Length")) return true;
        unsigned long long number = 0;
        bool digits = valueLength >= 1 && valueLength <= kMaxLengthDigits;
        for (size_t i = 0; digits && i < valueLength; i++) {
            digits = value[i] >= '0' && value[i] <= '9';
            number = number * 10 + static_cast<unsigned long long>(value[i] - '0');
        }
        // Two lengths that disagree leave the body's end unknown.
        bad = !digits || (seen && number != shape.contentLength);
        seen = true;
        shape.contentLength = number;
        return !bad;
    });
    if (bad) {
        shape.status = RequestStatus::kBadLength;
        return shape;
    }
    size_t bodyStart = shape.bodyStart;
    // Headers and body share the room: a capacity of 8192 leaves 8191, so after 200 bytes of
    // headers a body of 7991 still fits.
    if (shape.contentLength > room || bodyStart + shape.contentLength > room) {
        shape.status = RequestStatus::kTooLarge;
        return shape;
    }
    // Bytes beyond the announced length do not matter. With fewer, the status keeps its initial
    // value.
    if (length - bodyStart >= shape.contentLength) shape.status = RequestStatus::kComplete;
    return shape;
}

// The first line with the name wins, in upper or lower case. Without a match value is left
// untouched.
bool FindHeader(const char* header, size_t length, const char* name, std::string& value) {
    bool found = false;
    ForEachHeaderLine(header, length, [&](const char* lineName, size_t nameLength, const char* text,
                                          size_t textLength) {
        if (!NameIs(lineName, nameLength, name)) return true;
        value.assign(text, textLength);
        found = true;
        return false;
    });
    return found;
}
