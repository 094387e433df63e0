// Foundation hot paths: the per-line pool cycle of the log reader and sstring
// comparisons and searches.
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/number_format.h"
#include "foundation/sstring.h"
#include "foundation/temp_string.h"

namespace {

struct BenchPair {
    BenchPair() : cs(gs) {
        gs.config = &cs;
        InitTempString_E(gs, cs);
    }
    ~BenchPair() { CleanupTempString(gs); }
    GlobalsStruct gs;
    ConfigStruct cs;
};

// One log line's worth of pooled texts: a rewind, about 20 short texts and a number.
void LineCycle(BenchPair& p, const std::vector<std::string>& pieces, long n) {
    ResetTempString(p.gs);
    for (const std::string& piece : pieces) benchmark::DoNotOptimize(AddTempString_E(p.gs, p.cs, piece.c_str()));
    benchmark::DoNotOptimize(LongToString_E(p.gs, p.cs, n));
}

void BM_TempStringLineCycle(benchmark::State& state) {
    BenchPair p;
    std::vector<std::string> pieces;
    for (int i = 0; i < 20; i++) pieces.push_back(std::string(5 + (i * 37) % 56, static_cast<char>('a' + i)));

    // Warm-up: the first cycles may still settle the pool.
    for (long i = 0; i < 1000; i++) LineCycle(p, pieces, i);

    unsigned long poolsTaken = 0;
    long cycles = 0;
    for (auto _ : state) {
        LineCycle(p, pieces, cycles);
        // Each new pool retires the one before it, and the rewind at the start
        // of the cycle emptied the retired list.
        poolsTaken += p.gs.retiredTempStringPools.size();
        cycles++;
    }
    if (p.gs.errorFlag) state.SkipWithError("error flag set during the cycle");
    state.counters["pools_per_1000_cycles"] = cycles ? 1000.0 * static_cast<double>(poolsTaken) / cycles : 0;
    state.SetItemsProcessed(cycles);
}
BENCHMARK(BM_TempStringLineCycle);

std::vector<sstring> MakeTexts(long minLength, long maxLength, int count) {
    std::vector<sstring> texts;
    srand(12345);
    for (int i = 0; i < count; i++) {
        long n = minLength + rand() % (maxLength - minLength + 1);
        std::string t;
        // Shared prefixes make the comparisons walk into the text.
        t = "/pages/section/";
        while (static_cast<long>(t.size()) < n) t += static_cast<char>('a' + rand() % 26);
        t.resize(static_cast<size_t>(n));
        texts.push_back(sstring(t.c_str()));
    }
    return texts;
}

void BM_SstringCompare(benchmark::State& state) {
    std::vector<sstring> texts = MakeTexts(state.range(0), state.range(1), 256);
    size_t i = 0;
    for (auto _ : state) {
        const sstring& a = texts[i & 255];
        const sstring& b = texts[(i + 1) & 255];
        benchmark::DoNotOptimize(a < b);
        benchmark::DoNotOptimize(a == b);
        benchmark::DoNotOptimize(a == b.c_str());
        i++;
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations()) * 3);
}
BENCHMARK(BM_SstringCompare)->Args({10, 20})->Args({50, 100})->Args({100, 200});

void BM_SstringFind(benchmark::State& state) {
    std::vector<sstring> texts = MakeTexts(state.range(0), state.range(1), 256);
    size_t i = 0;
    for (auto _ : state) {
        const sstring& t = texts[i & 255];
        benchmark::DoNotOptimize(t.find('?'));
        benchmark::DoNotOptimize(t.find("zq"));
        benchmark::DoNotOptimize(t.find("/", 1));
        benchmark::DoNotOptimize(t.rfind("/"));
        i++;
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations()) * 4);
}
BENCHMARK(BM_SstringFind)->Args({10, 20})->Args({50, 100})->Args({100, 200});

}  // namespace
