#include "foundation/sstring.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/cgi_util.h"
#include "foundation/text_helpers.h"

namespace {

// A block for a text of n bytes and its NUL. The class has no error path, so a
// C allocator that cannot supply the block ends in the standard allocation
// failure instead of a null buffer that every later access would trip over.
char* NewBlock(unsigned long n) {
    if (n == static_cast<unsigned long>(-1)) throw std::bad_alloc();
    char* block = static_cast<char*>(malloc(n + 1));
    if (!block) throw std::bad_alloc();
    return block;
}

// A fresh block of stored length n holding the text up to its first NUL within
// the first n bytes, the rest of the n bytes zero.
char* CopyPadded(const char* text, unsigned long n) {
    char* block = NewBlock(n);
    unsigned long have = strnlen(text, n);
    memcpy(block, text, have);
    memset(block + have, 0, n - have + 1);
    return block;
}

const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

void sstring::swapWith(sstring& other) {
    char* b = buf;
    buf = other.buf;
    other.buf = b;
    unsigned long n = len;
    len = other.len;
    other.len = n;
}

sstring::sstring() : buf(NewBlock(0)), len(0) { buf[0] = '\0'; }

sstring::sstring(const char* text) {
    text = OrEmpty(text);
    len = strlen(text);
    buf = NewBlock(len);
    memcpy(buf, text, len + 1);
}

sstring::sstring(const char* text, unsigned long n) : buf(CopyPadded(OrEmpty(text), n)), len(n) {}

sstring::sstring(char c) : buf(NewBlock(1)), len(1) {
    buf[0] = c;
    buf[1] = '\0';
}

sstring::sstring(const sstring& other) {
    len = strlen(other.buf);
    buf = NewBlock(len);
    memcpy(buf, other.buf, len + 1);
}

sstring::~sstring() { free(buf); }

sstring& sstring::operator=(const sstring& other) {
    if (this == &other) return *this;
    // The stored length carries over; bytes past the first NUL are zero.
    if (other.len == len) {
        unsigned long have = strnlen(other.buf, len);
        memcpy(buf, other.buf, have);
        memset(buf + have, 0, len - have + 1);
        return *this;
    }
    sstring copy(CopyPadded(other.buf, other.len), other.len, AdoptBlock());
    swapWith(copy);
    return *this;
}

sstring& sstring::operator=(const char* text) {
    text = OrEmpty(text);
    unsigned long n = strlen(text);
    if (n == len) {
        // The text may be this string's own.
        memmove(buf, text, n + 1);
        return *this;
    }
    // Copied before the old block goes, for the same reason.
    sstring copy(text);
    swapWith(copy);
    return *this;
}

namespace {

char* JoinedBlock(const char* left, const char* right, unsigned long& n) {
    unsigned long a = strlen(left);
    unsigned long b = strlen(right);
    n = a + b;
    char* block = NewBlock(n);
    memcpy(block, left, a);
    memcpy(block + a, right, b + 1);
    return block;
}

}  // namespace

sstring operator+(const sstring& left, const sstring& right) {
    unsigned long n;
    char* block = JoinedBlock(left.buf, right.buf, n);
    return sstring(block, n, sstring::AdoptBlock());
}

sstring operator+(const sstring& left, const char* right) {
    unsigned long n;
    char* block = JoinedBlock(left.buf, OrEmpty(right), n);
    return sstring(block, n, sstring::AdoptBlock());
}

sstring operator+(const sstring& left, char right) {
    // The byte goes at the stored length, so a NUL byte (or an earlier NUL in
    // the left text) leaves the visible text as it was.
    unsigned long n = left.len;
    char* block = NewBlock(n + 1);
    memcpy(block, left.buf, n);
    block[n] = right;
    block[n + 1] = '\0';
    return sstring(block, strlen(block), sstring::AdoptBlock());
}

sstring sstring::operator+=(const sstring& right) {
    sstring joined = *this + right;
    swapWith(joined);
    return *this;
}

sstring sstring::operator+=(const char* right) {
    sstring joined = *this + right;
    swapWith(joined);
    return *this;
}

sstring sstring::operator+=(char right) {
    sstring joined = *this + right;
    swapWith(joined);
    return *this;
}

bool operator==(const sstring& a, const sstring& b) { return strcmp(a.c_str(), b.c_str()) == 0; }

bool operator==(const sstring& a, const char* b) { return strcmp(a.c_str(), OrEmpty(b)) == 0; }

bool operator!=(const sstring& a, const sstring& b) { return !(a == b); }

bool operator!=(const sstring& a, const char* b) { return !(a == b); }

bool operator<(const sstring& a, const sstring& b) { return strcmp(a.c_str(), b.c_str()) < 0; }

long sstring::find(char c) const {
    const char* at = strchr(buf, c);
    return at ? at - buf : -1;
}

long sstring::find(const char* t) const {
    const char* at = strstr(buf, OrEmpty(t));
    return at ? at - buf : -1;
}

long sstring::find(const char* t, unsigned long start) const {
    // A start past the end of the text finds nothing.
    if (start > len || memchr(buf, '\0', start)) return -1;
    const char* at = strstr(buf + start, OrEmpty(t));
    return at ? at - buf : -1;
}

long sstring::find(const sstring& t) const { return find(t.c_str()); }

long sstring::rfind(const char* t, unsigned long start) const {
    t = OrEmpty(t);
    unsigned long k = strlen(t);
    if (k > len) return -1;
    if (start > len - k) start = len - k;
    if (k == 0) return static_cast<long>(start);
    // Jump between occurrences of the first byte, last to first.
    for (unsigned long span = start + 1; span > 0;) {
        const void* at = memrchr(buf, t[0], span);
        if (!at) return -1;
        unsigned long i = static_cast<unsigned long>(static_cast<const char*>(at) - buf);
        if (memcmp(buf + i, t, k) == 0) return static_cast<long>(i);
        span = i;
    }
    return -1;
}

long sstring::rfind(const char* t) const { return rfind(t, len); }

long sstring::rfind(char c) const {
    char t[2] = {c, '\0'};
    return rfind(t, len);
}

sstring sstring::substr(unsigned long start, unsigned long count) const {
    if (start > len) start = len;
    if (count > len - start) count = len - start;
    return sstring(buf + start, count);
}

sstring sstring::substr(unsigned long start) const {
    if (start > len) start = len;
    return sstring(buf + start);
}

void sstring::setChar(unsigned long i, char c) {
    if (i < len) buf[i] = c;
}

void sstring::ConvertToLowercase() {
    for (unsigned long i = 0; i < len; i++) buf[i] = LowerAscii(buf[i]);
}

void sstring::ConvertToUppercase() {
    for (unsigned long i = 0; i < len; i++) {
        if (buf[i] >= 'a' && buf[i] <= 'z') buf[i] = static_cast<char>(buf[i] - 'a' + 'A');
    }
}

void sstring::ConvertEscapeSequencesS() {
    ConvertEscapeSequences(buf);
    len = strlen(buf);
}

std::ostream& operator<<(std::ostream& out, const sstring& s) {
    return out.write(s.c_str(), static_cast<std::streamsize>(strlen(s.c_str())));
}
