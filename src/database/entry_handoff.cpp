/*
 * Moves batches in a circle between two threads: the reading thread fills one without locking,
 * Submit queues it, and Work consumes it and returns it to the spares for refilling. The lock
 * guards the queue, the spares and closing; one condition variable serves both the wait for room
 * and the wait for work.
 */
#include "database/entry_handoff.h"

#include <cstring>
#include <system_error>
#include <utility>

namespace {

// Entries per batch: enough that a hand-off costs next to nothing per
// entry, few enough that the numbering starts soon and little is copied.
const std::size_t kBatchEntries = 1024;
// Full batches the queue holds before the reading waits.
const std::size_t kWaitingBatches = 4;

}  // namespace

void EntryHandoff::Batch::Values(std::size_t entry, std::size_t fields, const char** values) const {
    // The offsets lie entry after entry: with 3 fields, entry 2 starts at index 6.
    const std::size_t* start = starts.data() + entry * fields;
    for (std::size_t f = 0; f < fields; f++) values[f] = text.data() + start[f];
}

EntryHandoff::EntryHandoff(Consumer consume) : consume(std::move(consume)) {}

EntryHandoff::~EntryHandoff() { Finish(); }

bool EntryHandoff::Start() {
    if (Running()) return true;
    closing = false;
    failed = false;
    try {
        thread = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void EntryHandoff::AddValue(const char* value) {
    // An offset is kept, not a pointer, since growing the text may move it.
    filling.starts.push_back(filling.text.size());
    filling.text.insert(filling.text.end(), value, value + strlen(value) + 1);
}

bool EntryHandoff::EndEntry(double bytes) {
    filling.bytes.push_back(bytes);
    if (filling.Entries() >= kBatchEntries) Submit();
    return !failed;
}

void EntryHandoff::Abandon() {
    failed = true;
    Finish();
}

void EntryHandoff::Submit() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return waiting.size() < kWaitingBatches; });
    waiting.push_back(std::move(filling));
    if (spare.empty()) {
        filling = Batch();
    } else {
        filling = std::move(spare.back());
        spare.pop_back();
    }
    // A spare still holds its old entries; clearing drops them but keeps the memory.
    filling.text.clear();
    filling.starts.clear();
    filling.bytes.clear();
    changed.notify_all();
}

void EntryHandoff::Finish() {
    if (!Running()) return;
    if (filling.Entries() > 0) Submit();
    {
        std::lock_guard<std::mutex> hold(lock);
        closing = true;
    }
    changed.notify_all();
    thread.join();
    // The memory goes back for what follows the read.
    filling = Batch();
    spare = std::vector<Batch>();
}

void EntryHandoff::Work() {
    for (;;) {
        Batch batch;
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return !waiting.empty() || closing; });
            // Closing alone does not end the thread: batches still queued are taken first.
            if (waiting.empty()) return;
            batch = std::move(waiting.front());
            waiting.erase(waiting.begin());
        }
        changed.notify_all();
        // The consumer runs unlocked, so reading can go on. After a failure batches are still
        // taken off the queue, or a Submit waiting for room would never wake.
        if (!failed && !consume(batch)) failed = true;
        std::lock_guard<std::mutex> hold(lock);
        spare.push_back(std::move(batch));
    }
}
