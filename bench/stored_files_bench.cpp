// Reading a field's stored items and subitems files, on one page field of
// 200,001 items (the root, 2,000 folders under it, 99 pages in each): what a
// statistics page asks of a field it shows, answered from the checked pieces
// of the files that hold the answers (64 texts by number, 16 numbers by
// text, 16 child lists), and the two files read whole, as a run that counts
// hits reads them. Each iteration starts from a record that has read
// nothing; making it and freeing it are not timed.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "config/field_descriptions.h"
#include "database/compute_subs.h"
#include "database/itemnums.h"
#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/globals_struct.h"
#include "foundation/temp_string.h"

namespace {

const unsigned long kFolders = 2000, kPages = 99;

// A record pair with one database field, "page", over folder.
struct PageFieldPair {
    explicit PageFieldPair(const std::string& folder) : cs(gs) {
        gs.config = &cs;
        InitTempString_E(gs, cs);
        cs.hash_table_expansion_factor = 2;
        cs.database_file_permissions = 0644;
        cs.log_fields = static_cast<LogFieldInfo**>(QV_MALLOC(gs, cs, sizeof(LogFieldInfo*), "bench"));
        cs.log_fields_capacity = 1;
        cs.log_field_count = 1;
        cs.log_fields[0] = new LogFieldInfo(gs, cs);
        cs.log_fields[0]->Set("page", "page", "use_field_number", 1, 0, "/?", true, true, "", "", "", "");
        DatabaseInfo* db = gs.dbInfo;
        db->databaseFields = static_cast<DatabaseFieldInfo**>(QV_MALLOC(gs, cs, sizeof(DatabaseFieldInfo*), "bench"));
        db->numDatabaseFields = 1;
        DatabaseFieldInfo* field = new DatabaseFieldInfo(gs, cs);
        field->databaseFieldNumber = 0;
        field->logFieldName = "page";
        field->logFieldNumber = 0;
        db->databaseFields[0] = field;
        std::string withSlash = folder + "/";
        db->databaseDirectory = static_cast<char*>(QV_MALLOC(gs, cs, withSlash.size() + 1, "bench"));
        memcpy(db->databaseDirectory, withSlash.c_str(), withSlash.size() + 1);
        InitItemNums_E(gs, cs);
        InitSubitems_E(gs, cs);
        db->initialized = true;
        NumberRootItems_E(gs, cs);
    }
    ~PageFieldPair() {
        CleanupItemNums(gs);
        CleanupSubitems(gs);
        DatabaseInfo* db = gs.dbInfo;
        delete db->databaseFields[0];
        quorvel_free(db->databaseFields);
        db->databaseFields = nullptr;
        db->numDatabaseFields = 0;
        quorvel_free(db->databaseDirectory);
        db->databaseDirectory = nullptr;
        delete cs.log_fields[0];
        quorvel_free(cs.log_fields);
        cs.log_fields = nullptr;
        cs.log_field_count = 0;
        cs.log_fields_capacity = 0;
        CleanupTempString(gs);
    }
    // As a record that connected to its database: no file read yet.
    void ReadNothingYet() {
        gs.dbInfo->itemsFileUnread.assign(1, true);
        gs.dbInfo->subitemsFileUnread.assign(1, true);
    }
    GlobalsStruct gs;
    ConfigStruct cs;
};

std::string PageText(unsigned long folder, unsigned long page) {
    std::string text = "/a-folder-of-the-site-" + std::to_string(folder) + "/";
    return page == 0 ? text : text + "page-number-" + std::to_string(page) + ".html";
}

// The field's files, written once per process into a folder removed at exit.
const std::string& StoredFolder() {
    static std::string folder;
    if (!folder.empty()) return folder;
    char pattern[] = "/tmp/quorvel-bench-stored-XXXXXX";
    const char* made = mkdtemp(pattern);
    folder = made ? made : "";
    if (folder.empty()) return folder;
    static struct Remover {
        ~Remover() {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    } remover;
    PageFieldPair p(folder);
    for (unsigned long f = 0; f < kFolders; f++) {
        unsigned long parent = GetNumFromItem_E(p.gs, p.cs, 0, PageText(f, 0).c_str());
        AddSubitem_E(p.gs, p.cs, 0, 1, parent);
        for (unsigned long page = 1; page <= kPages; page++)
            AddSubitem_E(p.gs, p.cs, 0, parent, GetNumFromItem_E(p.gs, p.cs, 0, PageText(f, page).c_str()));
    }
    if (!WriteItemsFile_E(p.gs, p.cs, 0, (folder + "/all_pages").c_str()) ||
        !WriteSubitemsFile_E(p.gs, p.cs, 0, (folder + "/subpages").c_str()) || p.gs.errorFlag)
        folder = "";
    return folder;
}

void BM_StoredFieldAnswersFromPieces(benchmark::State& state) {
    const std::string& folder = StoredFolder();
    if (folder.empty()) {
        state.SkipWithError("cannot write the stored files");
        return;
    }
    const unsigned long items = 1 + kFolders * (kPages + 1);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<PageFieldPair> p(new PageFieldPair(folder));
        p->ReadNothingYet();
        state.ResumeTiming();
        for (unsigned long i = 0; i < 64; i++)
            benchmark::DoNotOptimize(GetItemFromNum_E(p->gs, p->cs, 0, 1 + (i * 7919 * 391) % items));
        bool allFound = true;
        for (unsigned long i = 0; i < 16; i++) {
            std::string text = PageText((i * 131) % kFolders, (i * 17) % (kPages + 1));
            allFound = FindItemNum_E(p->gs, p->cs, 0, text.c_str()) != 0 && allFound;
        }
        for (unsigned long i = 0; i < 16; i++)
            benchmark::DoNotOptimize(TrueSubitems_E(p->gs, p->cs, 0, 2 + ((i * 977) % kFolders) * (kPages + 1)));
        state.PauseTiming();
        if (p->gs.errorFlag || !allFound || !p->gs.dbInfo->itemsFileUnread[0] || !p->gs.dbInfo->subitemsFileUnread[0]) {
            state.SkipWithError("the files were refused, lacked a text or were read whole");
            return;
        }
        p.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoredFieldAnswersFromPieces)->Unit(benchmark::kMicrosecond);

void BM_StoredFieldReadWhole(benchmark::State& state) {
    const std::string& folder = StoredFolder();
    if (folder.empty()) {
        state.SkipWithError("cannot write the stored files");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<PageFieldPair> p(new PageFieldPair(folder));
        state.ResumeTiming();
        ReadItemsFile_E(p->gs, p->cs, 0);
        ReadSubitemsFile_E(p->gs, p->cs, 0);
        state.PauseTiming();
        if (p->gs.errorFlag || NumItems(p->gs, 0) != 1 + kFolders * (kPages + 1)) {
            state.SkipWithError("the files were refused");
            return;
        }
        p.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoredFieldReadWhole)->Unit(benchmark::kMillisecond);

}  // namespace
