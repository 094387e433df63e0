#include "database/segment_workers.h"

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "database/segment_table.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"

unsigned DatabaseWorkerCount() {
    static const unsigned count = [] {
        long wanted = 0;
        if (const char* text = getenv("QUORVEL_TEST_DATABASE_WORKERS")) wanted = strtol(text, nullptr, 10);
        if (wanted <= 0) {
            // The cores this process may run on (a run pinned to one core
            // gets one worker), else the machine's.
            cpu_set_t cores;
            CPU_ZERO(&cores);
            if (sched_getaffinity(0, sizeof cores, &cores) == 0) wanted = CPU_COUNT(&cores);
            if (wanted <= 0) wanted = static_cast<long>(std::thread::hardware_concurrency());
        }
        if (wanted < 1) wanted = 1;
        if (wanted > static_cast<long>(kMaxDatabaseWorkers)) wanted = kMaxDatabaseWorkers;
        return static_cast<unsigned>(wanted);
    }();
    return count;
}

void PrepareWorkerRecord(std::unique_ptr<GlobalsStruct>& record, GlobalsStruct& gs, ConfigStruct& cs) {
    if (!record) {
        record.reset(new GlobalsStruct);
        // It borrows the run's database record instead of its own.
        if (record->dbInfo && record->dbInfo->owner == record.get()) delete record->dbInfo;
        record->dbInfo = nullptr;
        record->detachedErrors = true;
    }
    record->dbInfo = gs.dbInfo;
    record->master = gs.master ? gs.master : &gs;
    record->config = gs.config;
    ResetErrorStream(*record, cs);
    record->languageLocals.clear();
}

void TakeOverWorkerError(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct& record) {
    if (!record.errorFlag || gs.errorFlag) return;
    for (const auto& local : record.languageLocals) SetLanguageModuleLocalVariable_E(gs, cs, local.first, local.second);
    if (gs.errorFlag) return;
    *gs.errorStream << record.errorBuffer;
    MarkError(gs, cs);
}

// The threads, kept between calls (made on first need, joined by Stop), and
// the call they work on. A call is a numbered job: each thread takes part in
// a job when its number is below the job's worker count.
struct SegmentWorkers::Pool {
    std::mutex lock;
    // Threads wait on wake for a job (or for quit); the caller waits on
    // changed for tasks to finish.
    std::condition_variable wake;
    std::condition_variable changed;
    std::vector<std::thread> threads;
    bool quit = false;
    std::uint64_t job = 0;

    // The job: its task and records, how many tasks and threads, and how it
    // stands.
    const Task* task = nullptr;
    std::vector<std::unique_ptr<GlobalsStruct>>* records = nullptr;
    std::size_t count = 0;
    std::size_t workers = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::size_t running = 0;
    std::size_t finished = 0;
    // Per thread, the task that failed (count when none).
    std::vector<std::size_t> failedTask;

    void Work(std::size_t w, std::uint64_t seen) {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [&] { return quit || job != seen; });
            if (quit) return;
            seen = job;
            if (w >= workers) continue;
            hold.unlock();
            GlobalsStruct& record = *(*records)[w];
            for (;;) {
                if (stop) break;
                std::size_t i = next++;
                if (i >= count) break;
                (*task)(record, i);
                std::lock_guard<std::mutex> done(lock);
                if (record.errorFlag) {
                    failedTask[w] = i;
                    stop = true;
                } else {
                    finished++;
                }
                changed.notify_one();
                if (record.errorFlag) break;
            }
            hold.lock();
            running--;
            changed.notify_one();
        }
    }
};

SegmentWorkers::SegmentWorkers() = default;
SegmentWorkers::~SegmentWorkers() { Stop(); }

void SegmentWorkers::Stop() {
    if (!pool) return;
    {
        std::lock_guard<std::mutex> hold(pool->lock);
        pool->quit = true;
    }
    pool->wake.notify_all();
    for (std::thread& thread : pool->threads) thread.join();
    pool.reset();
}

void SegmentWorkers::Run_E(GlobalsStruct& gs, ConfigStruct& cs, std::size_t count, const Task& task,
                           const std::function<void()>& progress) {
    if (count == 0 || gs.errorFlag) return;
    std::size_t workers = DatabaseWorkerCount();
    if (workers > count) workers = count;
    auto runHere = [&] {
        for (std::size_t i = 0; i < count && !gs.errorFlag; i++) {
            task(gs, i);
            if (!gs.errorFlag && progress) progress();
        }
    };
    // Traced work prints as it goes, in order.
    if (workers <= 1 || dbtable::TraceStream(gs, cs, 1)) {
        runHere();
        return;
    }
    if (!pool) pool.reset(new Pool);
    Pool& p = *pool;
    std::unique_lock<std::mutex> hold(p.lock);
    while (p.threads.size() < workers) {
        try {
            p.threads.emplace_back(&Pool::Work, &p, p.threads.size(), p.job);
        } catch (const std::system_error&) {
            // No more threads to be had: those made do the work.
            break;
        }
    }
    if (p.threads.empty()) {
        // Not even one: the calling thread does it all.
        hold.unlock();
        runHere();
        return;
    }
    if (workers > p.threads.size()) workers = p.threads.size();
    if (records.size() < workers) records.resize(workers);
    for (std::size_t w = 0; w < workers; w++) PrepareWorkerRecord(records[w], gs, cs);
    DatabaseInfo* info = gs.dbInfo;
    if (info) info->workersRunning = true;
    p.task = &task;
    p.records = &records;
    p.count = count;
    p.workers = workers;
    p.next = 0;
    p.stop = false;
    p.running = workers;
    p.finished = 0;
    p.failedTask.assign(workers, count);
    p.job++;
    p.wake.notify_all();
    std::size_t shown = 0;
    while (p.running > 0) {
        p.changed.wait(hold);
        if (progress && p.finished != shown && !gs.errorFlag) {
            shown = p.finished;
            hold.unlock();
            progress();
            if (gs.errorFlag) p.stop = true;
            hold.lock();
        }
    }
    hold.unlock();
    if (info) info->workersRunning = false;
    // A record may outlive the run's database record.
    for (std::size_t w = 0; w < workers; w++) records[w]->dbInfo = nullptr;

    std::size_t first = workers;
    for (std::size_t w = 0; w < workers; w++)
        if (p.failedTask[w] < count && (first == workers || p.failedTask[w] < p.failedTask[first])) first = w;
    if (first < workers) TakeOverWorkerError(gs, cs, *records[first]);
}
