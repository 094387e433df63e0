/*
 * Collects page text in a growing heap block and diverts output to it through
 * gs.currentPageBuffer. Each BufferedOutput remembers the pointer it replaced, so nested ones must
 * end in reverse order.
 */
#include "foundation/page_buffer.h"

#include <cstring>

#include "foundation/allocator.h"
#include "foundation/globals_struct.h"

static char emptyPageText[1] = {'\0'};

PageBuffer::PageBuffer(GlobalsStruct& gs, ConfigStruct& cs, unsigned long capacity)
    : gs(&gs), cs(&cs), text(nullptr), capacity(0), length(0) {
    text = static_cast<char*>(QV_MALLOC(gs, cs, capacity, "allocating page buffer"));
    // After a failed allocation capacity stays 0, and the next non-empty append tries again.
    if (text) {
        this->capacity = capacity;
        text[0] = '\0';
    }
}

PageBuffer::~PageBuffer() { quorvel_free(text); }

void PageBuffer::AddString_E(const char* s) {
    unsigned long n = strlen(s);
    if (n == 0) return;
    unsigned long needed = capacity;
    // Doubling 0 would loop forever.
    if (needed == 0) needed = 1;
    while (length + n + 1 > needed) needed *= 2;
    if (needed != capacity) {
        char* grown = static_cast<char*>(QV_REALLOC(*gs, *cs, text, needed, "reallocating page buffer"));
        // The new piece is dropped; text, length and capacity stay as they were.
        if (!grown) return;
        if (!text) grown[0] = '\0';
        text = grown;
        capacity = needed;
    }
    memcpy(text + length, s, n + 1);
    length += n;
}

char* PageBuffer::GetString() { return text ? text : emptyPageText; }

BufferedOutput::BufferedOutput(GlobalsStruct& gs, ConfigStruct& cs)
    : gs(gs), buffer(new PageBuffer(gs, cs, 10000)), previous(gs.currentPageBuffer) {
    gs.currentPageBuffer = buffer.get();
}

// The destructor calls this again after an early call; Text() still works in between.
void BufferedOutput::Restore() { gs.currentPageBuffer = previous; }
