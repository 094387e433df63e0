// A growable text that captures a page instead of sending it.
#ifndef QUORVEL_FOUNDATION_PAGE_BUFFER_H
#define QUORVEL_FOUNDATION_PAGE_BUFFER_H

struct GlobalsStruct;
struct ConfigStruct;

class PageBuffer {
public:
    PageBuffer(GlobalsStruct& gs, ConfigStruct& cs, unsigned long capacity);
    ~PageBuffer();
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    void AddString_E(const char* s);
    // The stored text; valid until the next append.
    char* GetString();
    unsigned long Length() const { return length; }
    unsigned long Capacity() const { return capacity; }

private:
    GlobalsStruct* gs;
    ConfigStruct* cs;
    char* text;
    unsigned long capacity;
    unsigned long length;
};

#endif
