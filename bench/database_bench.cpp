// Hash additions: the cost of one addition to a database key, straight into a
// table in memory and through the write buffers of a group of disk segments
// (cache files and consolidations included), and one lookup through access
// chunks. Each log line makes some 250-400 additions, so the additions per
// second divided by 300 is the line rate the table alone allows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "database/database_folder.h"
#include "database/read_cache.h"
#include "database/segment.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/globals_struct.h"
#include "foundation/temp_string.h"

namespace {

struct DbBenchPair {
    DbBenchPair() : cs(gs) {
        gs.config = &cs;
        InitTempString_E(gs, cs);
        cs.count_hits = true;
        cs.count_bandwidth = true;
        cs.hash_table_surplus_factor = 1;
        cs.hash_table_expansion_factor = 2;
        cs.max_open_files = 1;
        cs.database_file_permissions = 0644;
        DatabaseInfo& info = *gs.dbInfo;
        info.num_database_segments = 100;
        info.database_access_chunk_size = 1024;
        info.starting_database_write_buffer_size = 1048576;
        info.database_write_buffer_size = 10485760;
        info.database_disk_write_buffer_size = 52428800;
        info.numXrefGroups = 1;
        char pattern[] = "/tmp/quorvel-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        folder = made ? made : "/tmp";
    }
    ~DbBenchPair() {
        DeleteAllSegments(gs.dbInfo);
        std::error_code ec;
        if (folder != "/tmp") std::filesystem::remove_all(folder, ec);
        CleanupTempString(gs);
    }
    void MakeSegments(long groups, long perGroup, unsigned char fields) {
        DatabaseInfo& info = *gs.dbInfo;
        info.segments = new Database**[groups];
        info.segmentGroups = groups;
        info.segmentsPerGroup = perGroup;
        info.numXrefGroups = groups;
        info.num_database_segments = perGroup;
        for (long g = 0; g < groups; g++) {
            info.segments[g] = new Database*[perGroup];
            for (long s = 0; s < perGroup; s++) {
                std::string file = folder + "/g" + std::to_string(g) + "db" + std::to_string(s);
                info.segments[g][s] = new Segment(gs, cs, s, fields, file.c_str());
            }
        }
    }
    GlobalsStruct gs;
    ConfigStruct cs;
    std::string folder;
};

// A stream of keys of four fields drawn from a pool of `distinct` keys, the
// first ones far more often than the rest (as roots, common pages and recent
// days are in a log). Stored flat, four items per key, as a caller holds the
// items of one log entry.
class KeyStream {
public:
    KeyStream(long count, unsigned long distinct) : key(4) {
        unsigned long seed = 7;
        auto next = [&seed]() {
            seed = seed * 6364136223846793005ul + 1442695040888963407ul;
            return static_cast<double>(seed >> 11) / 9007199254740992.0;
        };
        std::vector<unsigned long> pool;
        const unsigned long limits[4] = {50000, 400, 60, 24};
        for (unsigned long i = 0; i < distinct; i++) {
            for (int f = 0; f < 4; f++) {
                double u = next();
                pool.push_back(1 + static_cast<unsigned long>(u * u * static_cast<double>(limits[f])));
            }
        }
        for (long i = 0; i < count; i++) {
            double u = next();
            unsigned long at = static_cast<unsigned long>(u * u * u * static_cast<double>(distinct)) * 4;
            items.insert(items.end(), pool.begin() + static_cast<long>(at), pool.begin() + static_cast<long>(at) + 4);
        }
    }
    size_t size() const { return items.size() / 4; }
    // The i-th key, in the one reused key object.
    const DBId& operator[](size_t i) {
        for (int f = 0; f < 4; f++) key.items[f] = items[i * 4 + f];
        return key;
    }

private:
    std::vector<unsigned long> items;
    DBId key;
};

void BM_DatabaseAddHitInMemory(benchmark::State& state) {
    DbBenchPair p;
    ReadCache table(p.gs, p.cs, 4);
    KeyStream keys(1 << 20, static_cast<unsigned long>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        table.AddHit_E(p.gs, p.cs, keys[i], 1, 1234);
        if (++i == keys.size()) i = 0;
    }
    if (p.gs.errorFlag) state.SkipWithError("database error");
    state.SetItemsProcessed(state.iterations());
    state.counters["entries"] = static_cast<double>(table.NumEntries());
}
BENCHMARK(BM_DatabaseAddHitInMemory)->Arg(100)->Arg(10000)->Arg(1000000);

void BM_DatabaseAddHitBuffered(benchmark::State& state) {
    DbBenchPair p;
    p.MakeSegments(1, 100, 4);
    KeyStream keys(1 << 20, static_cast<unsigned long>(state.range(0)));
    std::vector<Segment*> segmentOf;
    for (size_t k = 0; k < keys.size(); k++)
        segmentOf.push_back(SegmentAt(*p.gs.dbInfo, 0, static_cast<long>(GetDBNumFromID(p.gs, p.cs, keys[k]))));
    size_t i = 0;
    for (auto _ : state) {
        segmentOf[i]->AddBufferedHit_E(p.gs, p.cs, keys[i], 1, 1234);
        if (++i == keys.size()) i = 0;
    }
    if (p.gs.errorFlag) state.SkipWithError("database error");
    state.SetItemsProcessed(state.iterations());
    // After the timed loop: not part of the figure.
    WriteDatabases_E(p.gs, p.cs, false);
}
BENCHMARK(BM_DatabaseAddHitBuffered)->Arg(10000)->Arg(1000000);

// The same additions as runs of records, each segment's together, as hit
// accounting makes a batch: one iteration is a batch of 65,536 records.
void BM_DatabaseAddRecordsBuffered(benchmark::State& state) {
    DbBenchPair p;
    p.MakeSegments(1, 100, 4);
    KeyStream keys(1 << 16, static_cast<unsigned long>(state.range(0)));
    const size_t stride = kRecordHead + 4;
    std::vector<std::vector<std::uint32_t>> runs(100);
    const double bytes = 1234;
    std::uint32_t head[kRecordHead];
    memcpy(head, &bytes, sizeof bytes);
    for (size_t k = 0; k < keys.size(); k++) {
        const DBId& key = keys[k];
        std::vector<std::uint32_t>& run = runs[GetDBNumFromID(p.gs, p.cs, key)];
        run.insert(run.end(), head, head + kRecordHead);
        for (int f = 0; f < 4; f++) run.push_back(static_cast<std::uint32_t>(key.items[f]));
    }
    for (auto _ : state) {
        for (long s = 0; s < 100; s++)
            SegmentAt(*p.gs.dbInfo, 0, s)->AddBufferedRecords_E(p.gs, p.cs, runs[s].data(), runs[s].size() / stride, stride);
    }
    if (p.gs.errorFlag) state.SkipWithError("database error");
    state.SetItemsProcessed(state.iterations() * keys.size());
    WriteDatabases_E(p.gs, p.cs, false);
}
BENCHMARK(BM_DatabaseAddRecordsBuffered)->Arg(10000)->Arg(1000000);

// Writing every segment at the end of a run: buffers, cache files and segments merged.
void BM_DatabaseWriteDatabases(benchmark::State& state) {
    std::unique_ptr<DbBenchPair> p;
    KeyStream keys(300000, 1000000);
    for (auto _ : state) {
        state.PauseTiming();
        p.reset();
        p = std::make_unique<DbBenchPair>();
        p->MakeSegments(1, 100, 4);
        for (size_t k = 0; k < keys.size(); k++) {
            const DBId& key = keys[k];
            SegmentAt(*p->gs.dbInfo, 0, static_cast<long>(GetDBNumFromID(p->gs, p->cs, key)))
                ->AddBufferedHit_E(p->gs, p->cs, key, 1, 1234);
        }
        state.ResumeTiming();
        WriteDatabases_E(p->gs, p->cs, false);
        if (p->gs.errorFlag) state.SkipWithError("database error");
    }
    state.SetItemsProcessed(state.iterations() * 300000);
}
BENCHMARK(BM_DatabaseWriteDatabases)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DatabaseGetHitsThroughChunks(benchmark::State& state) {
    DbBenchPair p;
    p.MakeSegments(1, 1, 4);
    Segment* segment = SegmentAt(*p.gs.dbInfo, 0, 0);
    KeyStream keys(200000, 1000000);
    for (size_t k = 0; k < keys.size(); k++) segment->AddHit_E(p.gs, p.cs, keys[k], 1, 1234);
    segment->Purge_E(p.gs, p.cs, true);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(segment->GetHits_E(p.gs, p.cs, keys[i]));
        if (++i == keys.size()) i = 0;
    }
    if (p.gs.errorFlag) state.SkipWithError("database error");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DatabaseGetHitsThroughChunks);

}  // namespace
