// The log-reading path on a large combined log: block reads, line cutting,
// tokenising, the filters and derived fields of the ApacheExtended default
// configuration, without hit accounting (bench/db_build.sh measures that).
// Reports lines per second and heap allocations per line.
//
// The log is bench_combined.log in the build's bench-data folder (or the file
// named by QUORVEL_BENCH_LOG); when missing it is written by bench/make_log.
// Every file the benchmark makes goes to that folder, never the working one.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/dispatcher.h"
#include "app/floor_services.h"
#include "app/program.h"
#include "config/config_types.h"
#include "config/option_copies.h"
#include "config/read_config_file.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"
#include "log/read_log.h"

// ---- Counting every heap allocation of the process (malloc is interposed;
// operator new, the program's allocator and the C library all come here).

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace {
std::atomic<unsigned long> allocationCount{0};
// The benchmarks run with the services the program hands down at start-up.
const bool floorServicesInstalled = (InstallFloorServices(), true);
}  // namespace

extern "C" void* malloc(size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

extern "C" void free(void* block) { __libc_free(block); }

namespace {

// The shorter read whose count is subtracted, so that set-up is not counted.
const long kShortLines = 100000;

#if !defined(QUORVEL_BENCH_DATA_DIR) || !defined(QUORVEL_BENCH_SOURCE_DIR)
#error "the build names the bench source folder and the folder for benchmark files"
#endif

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The build's folder for benchmark files, made when missing; "" when it cannot be.
std::string DataFolder() {
    std::error_code ec;
    std::filesystem::create_directories(QUORVEL_BENCH_DATA_DIR, ec);
    return ec ? std::string() : std::string(QUORVEL_BENCH_DATA_DIR);
}

// The benchmark log, written once when missing.
std::string BenchLog() {
    const char* named = getenv("QUORVEL_BENCH_LOG");
    std::string path;
    if (named && *named) {
        path = named;
    } else {
        std::string folder = DataFolder();
        if (folder.empty()) return "";
        path = folder + "/bench_combined.log";
    }
    if (!Exists(path)) {
        std::string command = "sh '" QUORVEL_BENCH_SOURCE_DIR "/make_log' '" + path + "'";
        if (system(command.c_str()) != 0 || !Exists(path)) {
            // An interrupted write must not pass for the log next time.
            std::remove(path.c_str());
            return "";
        }
    }
    return path;
}

// The default configuration of the ApacheExtended preset: the one the tests
// read, under its format.
std::string AeConfig() {
    std::ifstream in(QUORVEL_BENCH_SOURCE_DIR "/../tests/data/combined-default.cfg");
    std::stringstream text;
    text << in.rdbuf();
    return "log_file_format ApacheExtended " + text.str();
}

// A file of the data folder named after the log, with the given suffix.
std::string DataFileFor(const std::string& log, const char* suffix) {
    std::string folder = DataFolder();
    if (folder.empty()) return "";
    return folder + "/" + std::filesystem::path(log).filename().string() + suffix;
}

// The whole log under a second name as long as the short log's, so that
// both reads set up exactly alike. Made afresh: an older link may point
// elsewhere or nowhere.
std::string FullLogAlias(const std::string& log) {
    std::string path = DataFileFor(log, ".full");
    if (path.empty()) return "";
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::filesystem::path target = std::filesystem::absolute(log, ec);
    if (!ec) std::filesystem::create_symlink(target, path, ec);
    return ec ? "" : path;
}

// The first lines of the log in a file of their own, written afresh so that
// it always matches the log read.
std::string ShortLog(const std::string& log, long lines) {
    std::string path = DataFileFor(log, ".part");
    if (path.empty()) return "";
    std::ifstream in(log, std::ios::binary);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string line;
    for (long i = 0; i < lines && std::getline(in, line); i++) out << line << '\n';
    out.close();
    return out ? path : "";
}

long CountLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    long lines = 0;
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        for (std::streamsize i = 0; i < in.gcount(); i++) lines += block[static_cast<size_t>(i)] == '\n';
    }
    return lines;
}

std::string Quoted(const std::string& text) { return QuoteOptionValue(sstring(text.c_str()), true).c_str(); }

// The loop and the tokeniser alone: one cheap filter on the last field makes
// every line be cut up to its end.
const char* const kTokensOnlyConfig =
    "log_file_format ApacheExtended "
    "log_filter 1 extended if_a_then_b_else_c browser \"\" equals value x reject \"\" \"\" \"\" "
    "goto_next_filter \"\" \"\" \"\" collapsed \"\" \"\" ";

// One command-line run reading a log, from its own information directory.
class ReadRun {
public:
    explicit ReadRun(const std::string& log, const std::string& config = AeConfig()) : cs(gs) {
        char pattern[] = "/tmp/quorvel-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        info = made ? made : "/tmp";
        SetQuorvelInfoDirectory(sstring((info + "/").c_str()));
        gs.config = &cs;
        topGS = &gs;
        topCS = &cs;
        Init_E(gs, cs);
        gs.infoDirectoryKnown = true;
        gs.consoleStream = &quiet;
        CopyConfigToGlobals_E(gs, cs);
        std::string options = config + " lp " + Quoted(log);
        ReadConfigString_E(gs, cs, sstring(options.c_str()), "benchmark", true, false, false, false);
        if (!gs.errorFlag) CopyConfigToGlobals_E(gs, cs);
    }
    ~ReadRun() {
        gs.errorFlag = false;
        gs.consoleStream = nullptr;
        Cleanup_E(gs, cs);
        topGS = nullptr;
        topCS = nullptr;
        std::string command = "rm -rf '" + info + "'";
        if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", info.c_str());
    }
    // Reads the whole log as a create run does, counting no hits; the error
    // text, or "".
    std::string Read() {
        ReadLogIntoDatabase_E(gs, cs, false, false);
        if (!gs.errorFlag) return "";
        std::string error = gs.errorBuffer ? gs.errorBuffer : "error";
        ResetErrorStream(gs, cs);
        return error.empty() ? "error" : error;
    }

    GlobalsStruct gs;
    ConfigStruct cs;

private:
    std::string info;
    std::ostream quiet{nullptr};
};

// Allocations of one whole read of the log (set-up included).
unsigned long AllocationsOfRead(const std::string& log, std::string& error) {
    ReadRun run(log);
    unsigned long before = allocationCount.load();
    error = run.Read();
    return allocationCount.load() - before;
}

void BM_ReadLogCombined(benchmark::State& state) {
    std::string log = BenchLog();
    if (log.empty()) {
        state.SkipWithError("could not write the benchmark log");
        return;
    }
    // Heap allocations per line in steady state: the difference between a
    // read of the whole log and a read of its first lines.
    std::string shortLog = ShortLog(log, kShortLines);
    std::string fullLog = FullLogAlias(log);
    if (shortLog.empty() || fullLog.empty()) {
        state.SkipWithError("could not write the short benchmark log");
        return;
    }
    std::string error;
    // The first read of the process also fills process-wide caches.
    AllocationsOfRead(shortLog, error);
    unsigned long shortCount = error.empty() ? AllocationsOfRead(shortLog, error) : 0;
    unsigned long fullCount = error.empty() ? AllocationsOfRead(fullLog, error) : 0;
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const long fullLines = CountLines(log);
    const long shortLines = CountLines(shortLog);
    if (fullLines <= shortLines) {
        state.SkipWithError("the benchmark log is too short");
        return;
    }
    double perLine = (static_cast<double>(fullCount) - static_cast<double>(shortCount)) /
                     static_cast<double>(fullLines - shortLines);

    long lines = 0;
    long accepted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ReadRun* run = new ReadRun(log);
        state.ResumeTiming();
        error = run->Read();
        state.PauseTiming();
        lines += fullLines;
        accepted = run->gs.acceptedEntries;
        delete run;
        state.ResumeTiming();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetItemsProcessed(lines);
    state.counters["lines_per_second"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
    state.counters["allocations_per_line"] = perLine;
    state.counters["allocations_whole_read"] = static_cast<double>(fullCount);
    state.counters["accepted_entries"] = static_cast<double>(accepted);
}
BENCHMARK(BM_ReadLogCombined)->Unit(benchmark::kMillisecond)->Iterations(3);

// For comparison: block reads, line cutting and tokenising every line whole,
// without the default filters and derived fields.
void BM_ReadLogTokensOnly(benchmark::State& state) {
    std::string log = BenchLog();
    if (log.empty()) {
        state.SkipWithError("could not write the benchmark log");
        return;
    }
    const long fullLines = CountLines(log);
    long lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ReadRun* run = new ReadRun(log, kTokensOnlyConfig);
        state.ResumeTiming();
        std::string error = run->Read();
        state.PauseTiming();
        delete run;
        state.ResumeTiming();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        lines += fullLines;
    }
    state.SetItemsProcessed(lines);
    state.counters["lines_per_second"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadLogTokensOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
