// A growable text that captures a page instead of sending it.
#ifndef QUORVEL_FOUNDATION_PAGE_BUFFER_H
#define QUORVEL_FOUNDATION_PAGE_BUFFER_H

#include <memory>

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

// Page output goes to a buffer of its own while this lives (a page is
// built whole before any of it is sent); the previous output comes back
// however the building ends.
class BufferedOutput {
public:
    BufferedOutput(GlobalsStruct& gs, ConfigStruct& cs);
    ~BufferedOutput() { Restore(); }
    BufferedOutput(const BufferedOutput&) = delete;
    BufferedOutput& operator=(const BufferedOutput&) = delete;
    void Restore();
    const char* Text() { return buffer->GetString(); }

private:
    GlobalsStruct& gs;
    std::unique_ptr<PageBuffer> buffer;
    PageBuffer* previous;
};

#endif
