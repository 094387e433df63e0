// A statistics page rendered in-process from a kept benchmark database: the
// page table (view 1), the host table (view 3), the individual hits and the
// sessions of all days, with default options.
// Skipped unless QUORVEL_BENCH_DB names a folder that bench/db_build.sh kept
// (QUORVEL_BENCH_KEEP): it holds c.cfg, which reads that folder's log and
// database, and becomes the configuration c of the folder's QuorvelInfo. Reports the hit queries each page makes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// One request on a fresh record pair, answered as a CGI request is: the page
// goes to standard output, here the file page.html of the kept folder.
std::string RenderPage(const std::string& query) {
    std::vector<std::string> args = {"quorvel", query};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int file = open("page.html", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved < 0 || file < 0) return "";
    dup2(file, STDOUT_FILENO);
    close(file);
    GlobalsStruct* gs = new GlobalsStruct;
    ConfigStruct* cs = new ConfigStruct(*gs);
    gs->config = cs;
    topGS = gs;
    topCS = cs;
    gs->webMode = true;
    mainCore_E(*gs, *cs, static_cast<int>(args.size()), argv.data());
    FinishRun(gs, cs);
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::ifstream in("page.html");
    std::ostringstream page;
    page << in.rdbuf();
    return page.str();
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
        unsigned long before = HitQueriesMade();
        std::string page = RenderPage(query);
        queries = HitQueriesMade() - before;
        bytes = page.size();
        if (page.find("</html>") == std::string::npos) {
            state.SkipWithError("the page did not complete");
            return;
        }
    }
    state.counters["hit_queries"] = static_cast<double>(queries);
    state.counters["page_bytes"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(BM_StatsPage, page_table, "1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StatsPage, host_table, "3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StatsPage, individual_hits, "all%20hits%20individually%20(computed)")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StatsPage, sessions, "session%20statistics%20(computed)")->Unit(benchmark::kMillisecond);

}  // namespace
