#include "database/segment_workers.h"

#include <sched.h>

#include <atomic>
#include <condition_variable>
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

SegmentWorkers::SegmentWorkers() = default;
SegmentWorkers::~SegmentWorkers() = default;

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
    if (records.size() < workers) records.resize(workers);
    for (std::size_t w = 0; w < workers; w++) PrepareWorkerRecord(records[w], gs, cs);

    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable changed;
    std::size_t running = 0;
    std::size_t finished = 0;
    // Per worker, the task that failed (count when none).
    std::vector<std::size_t> failedTask(workers, count);

    DatabaseInfo* info = gs.dbInfo;
    if (info) info->workersRunning = true;
    std::vector<std::thread> threads;
    threads.reserve(workers);
    auto work = [&](std::size_t w) {
        GlobalsStruct& record = *records[w];
        for (;;) {
            if (stop) break;
            std::size_t i = next++;
            if (i >= count) break;
            task(record, i);
            std::lock_guard<std::mutex> hold(lock);
            if (record.errorFlag) {
                failedTask[w] = i;
                stop = true;
            } else {
                finished++;
            }
            changed.notify_one();
            if (record.errorFlag) break;
        }
        std::lock_guard<std::mutex> hold(lock);
        running--;
        changed.notify_one();
    };
    for (std::size_t w = 0; w < workers; w++) {
        std::lock_guard<std::mutex> hold(lock);
        try {
            threads.emplace_back(work, w);
        } catch (const std::system_error&) {
            // No more threads to be had: those made do the work.
            break;
        }
        running++;
    }
    if (threads.empty()) {
        // Not even one: the calling thread does it all.
        if (info) info->workersRunning = false;
        for (std::size_t w = 0; w < workers; w++) records[w]->dbInfo = nullptr;
        runHere();
        return;
    }
    {
        std::unique_lock<std::mutex> hold(lock);
        std::size_t shown = 0;
        while (running > 0) {
            changed.wait(hold);
            if (progress && finished != shown && !gs.errorFlag) {
                shown = finished;
                hold.unlock();
                progress();
                if (gs.errorFlag) stop = true;
                hold.lock();
            }
        }
    }
    for (std::thread& thread : threads) thread.join();
    if (info) info->workersRunning = false;
    // A record may outlive the run's database record.
    for (std::size_t w = 0; w < workers; w++) records[w]->dbInfo = nullptr;

    std::size_t first = workers;
    for (std::size_t w = 0; w < workers; w++)
        if (failedTask[w] < count && (first == workers || failedTask[w] < failedTask[first])) first = w;
    if (first < workers) TakeOverWorkerError(gs, cs, *records[first]);
}
