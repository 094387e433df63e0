// The hand-off of accepted entries from the thread that reads the log to one
// thread that numbers their items and stages their additions: the reading
// thread copies each entry's field values into a batch, and full batches go
// to the other thread through a short queue, so that reading and numbering
// overlap while every item is still numbered in the order the entries came.
// The queue holds a few batches at most: a reader that gets ahead waits.
#ifndef QUORVEL_DATABASE_ENTRY_HANDOFF_H
#define QUORVEL_DATABASE_ENTRY_HANDOFF_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class EntryHandoff {
public:
    // Entries of one batch: per entry its bytes and the values of its fields.
    class Batch {
    public:
        std::size_t Entries() const { return bytes.size(); }
        double Bytes(std::size_t entry) const { return bytes[entry]; }
        // The values of the entry's fields, one pointer per field.
        void Values(std::size_t entry, std::size_t fields, const char** values) const;

    private:
        friend class EntryHandoff;
        std::vector<char> text;  // every value with its NUL
        std::vector<std::size_t> starts;
        std::vector<double> bytes;
    };
    // Takes one batch on the handing thread; false after an error, which
    // ends the work: later batches are passed over.
    using Consumer = std::function<bool(const Batch&)>;

    explicit EntryHandoff(Consumer consume);
    // Finishes first.
    ~EntryHandoff();
    EntryHandoff(const EntryHandoff&) = delete;
    EntryHandoff& operator=(const EntryHandoff&) = delete;

    // Starts the thread; false when none is to be had.
    bool Start();
    bool Running() const { return thread.joinable(); }
    // Adds an entry: the value of each field in turn (copied at once), then
    // its bytes. EndEntry is false once the consumer failed: the caller is
    // then to finish and take over its error.
    void AddValue(const char* value);
    bool EndEntry(double bytes);
    // Hands over the entries added, waits until every batch is taken and
    // joins the thread.
    void Finish();
    // Finishes, passing over every batch not yet taken.
    void Abandon();

private:
    void Work();
    // Queues the batch being filled (waiting for room) and takes an empty one.
    void Submit();

    const Consumer consume;
    std::thread thread;
    Batch filling;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Batch> waiting;  // in the order they filled
    std::vector<Batch> spare;    // taken, kept for their memory
    bool closing = false;
    std::atomic<bool> failed{false};
};

#endif
