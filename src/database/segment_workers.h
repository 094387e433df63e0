// Database workers: threads that work on segments at the same time, each
// segment on one thread only. Hit accounting hands them a batch of entries
// to lay out, then its additions a segment at a time, and the final write of
// the database its segments. A worker runs with a record of its own, so that an error stays
// with it until every worker has stopped; the run's record then takes over
// the error of the lowest-numbered failed task, the one a single thread
// meets first. The threads are made on first need and kept, idle, for later
// calls until Stop (or the object's end) joins them: whoever holds the
// workers stops them when its run's work on the segments is over.
#ifndef QUORVEL_DATABASE_SEGMENT_WORKERS_H
#define QUORVEL_DATABASE_SEGMENT_WORKERS_H

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

struct GlobalsStruct;
struct ConfigStruct;

// The most workers a run uses.
const unsigned kMaxDatabaseWorkers = 16;

// Workers a run uses: the cores it may run on, at most kMaxDatabaseWorkers. The
// test hook QUORVEL_TEST_DATABASE_WORKERS sets another count; 1 keeps all
// work on the calling thread.
unsigned DatabaseWorkerCount();

// Makes record (when null) a record for work off the calling thread: it
// shares gs's database record and configuration and keeps its errors to
// itself; any error it held is dropped.
void PrepareWorkerRecord(std::unique_ptr<GlobalsStruct>& record, GlobalsStruct& gs, ConfigStruct& cs);
// gs takes over the error record holds, if any, unless gs has one already.
void TakeOverWorkerError(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct& record);

class SegmentWorkers {
public:
    // A task works on its own segments only, through the record it is given.
    using Task = std::function<void(GlobalsStruct& record, std::size_t task)>;

    SegmentWorkers();
    ~SegmentWorkers();
    SegmentWorkers(const SegmentWorkers&) = delete;
    SegmentWorkers& operator=(const SegmentWorkers&) = delete;

    // Runs task(record, i) for i = 0 .. count-1. With one worker, or while
    // the run traces database work, the tasks run in order on the calling
    // thread with gs itself and stop at the first error. Otherwise they are
    // spread over the workers (lower numbers start first); after an error
    // no further task starts, and the lowest-numbered failed task's error
    // becomes gs's. While tasks run, progress (when given) is called on the
    // calling thread after tasks finish; it may set gs's error flag, which
    // stops the tasks not yet started.
    void Run_E(GlobalsStruct& gs, ConfigStruct& cs, std::size_t count, const Task& task,
               const std::function<void()>& progress = {});

    // Joins the threads; a later Run_E makes them again.
    void Stop();

private:
    struct Pool;
    std::unique_ptr<Pool> pool;
    // The workers' records, made on first use and kept for later calls.
    std::vector<std::unique_ptr<GlobalsStruct>> records;
};

#endif
