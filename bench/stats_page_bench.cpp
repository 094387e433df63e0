// A statistics page rendered in-process from a kept benchmark database: the
// page table (view 1) and the host table (view 3) with default options.
// Skipped unless QUORVEL_BENCH_DB names a folder that bench/db_build.sh kept
// (QUORVEL_BENCH_KEEP): it holds c.cfg, which reads that folder's log and
// database, and becomes the configuration c of the folder's QuorvelInfo. Reports the hit queries each page makes.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/floor_services.h"
#include "app/program.h"
#include "database/hit_queries.h"
#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"

namespace {

// One request on a fresh record pair, its page going to a string.
void RenderPage(const std::string& query, std::ostringstream& page) {
    std::vector<std::string> args = {"quorvel", query};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    GlobalsStruct* gs = new GlobalsStruct;
    ConfigStruct* cs = new ConfigStruct(*gs);
    gs->config = cs;
    topGS = gs;
    topCS = cs;
    gs->outputStream = &page;
    mainCore_E(*gs, *cs, static_cast<int>(args.size()), argv.data());
    FinishRun(gs, cs);
}

void BM_StatsPage(benchmark::State& state, const char* view) {
    const char* kept = getenv("QUORVEL_BENCH_DB");
    if (!kept || !*kept) {
        state.SkipWithError("set QUORVEL_BENCH_DB to a folder kept by bench/db_build.sh (QUORVEL_BENCH_KEEP)");
        return;
    }
    // The run's QuorvelInfo folder goes beside the kept database.
    if (chdir(kept) != 0) {
        state.SkipWithError("QUORVEL_BENCH_DB is not a folder");
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories("QuorvelInfo/Configs", ec);
    std::filesystem::copy_file("c.cfg", "QuorvelInfo/Configs/c", std::filesystem::copy_options::overwrite_existing, ec);
    InstallFloorServices();
    InitializeTrueGlobals();
    std::string query = std::string("rfcf+c+cm+vs+asv+") + view;
    unsigned long queries = 0, bytes = 0;
    for (auto _ : state) {
        std::ostringstream page;
        unsigned long before = HitQueriesMade();
        RenderPage(query, page);
        queries = HitQueriesMade() - before;
        bytes = page.str().size();
        if (page.str().find("</html>") == std::string::npos) {
            state.SkipWithError("the page did not complete");
            return;
        }
    }
    state.counters["hit_queries"] = static_cast<double>(queries);
    state.counters["page_bytes"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(BM_StatsPage, page_table, "1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StatsPage, host_table, "3")->Unit(benchmark::kMillisecond);

}  // namespace
