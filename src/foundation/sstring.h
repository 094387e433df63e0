// The program's own string type: an owned, NUL-terminated heap buffer plus a
// stored length. Every change of size makes a fresh block (an assignment of the
// same size writes over the block it has); there is no sharing.
#ifndef QUORVEL_FOUNDATION_SSTRING_H
#define QUORVEL_FOUNDATION_SSTRING_H

#include <ostream>

class sstring {
public:
    sstring();
    sstring(const char* text);
    sstring(const char* text, unsigned long n);
    sstring(char c);
    sstring(const sstring& other);
    ~sstring();

    sstring& operator=(const sstring& other);
    // As assigning sstring(text), without the temporary.
    sstring& operator=(const char* text);

    // += replaces the content and hands back a copy (never a reference).
    sstring operator+=(const sstring& right);
    sstring operator+=(const char* right);
    sstring operator+=(char right);

    long find(char c) const;
    long find(const char* t) const;
    long find(const char* t, unsigned long start) const;
    long find(const sstring& t) const;
    long rfind(const char* t, unsigned long start) const;
    long rfind(const char* t) const;
    long rfind(char c) const;

    sstring substr(unsigned long start, unsigned long count) const;
    sstring substr(unsigned long start) const;

    const char* c_str() const { return buf; }
    unsigned long length() const { return len; }
    // Reads past the stored length give NUL.
    char operator[](unsigned long i) const { return i < len ? buf[i] : '\0'; }
    // Writes past the stored length do nothing.
    void setChar(unsigned long i, char c);

    void ConvertToLowercase();
    void ConvertToUppercase();
    void ConvertEscapeSequencesS();

private:
    friend sstring operator+(const sstring& left, const sstring& right);
    friend sstring operator+(const sstring& left, const char* right);
    friend sstring operator+(const sstring& left, char right);
    // Takes ownership of a block already holding n text bytes and a NUL.
    struct AdoptBlock {};
    sstring(char* block, unsigned long n, AdoptBlock) : buf(block), len(n) {}
    void swapWith(sstring& other);

    char* buf;
    unsigned long len;
};

sstring operator+(const sstring& left, const sstring& right);
sstring operator+(const sstring& left, const char* right);
sstring operator+(const sstring& left, char right);

bool operator==(const sstring& a, const sstring& b);
bool operator==(const sstring& a, const char* b);
bool operator!=(const sstring& a, const sstring& b);
bool operator!=(const sstring& a, const char* b);
bool operator<(const sstring& a, const sstring& b);

std::ostream& operator<<(std::ostream& out, const sstring& s);

#endif
