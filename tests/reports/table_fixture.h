// A statistics table over a small hit database (page 0, date_time 1, host 2,
// then any further fields; see tests/database/hit_db_fixture.h) with the
// default options and the built-in English texts; the page text is captured.
#ifndef QUORVEL_TESTS_REPORTS_TABLE_FIXTURE_H
#define QUORVEL_TESTS_REPORTS_TABLE_FIXTURE_H

#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/option_copies.h"
#include "config/read_config_file.h"
#include "database/hit_db_fixture.h"
#include "foundation/allocator.h"
#include "foundation/globals_struct.h"
#include "options/config_init.h"
#include "reports/field_limit.h"
#include "reports/page_descriptor.h"
#include "reports/sorted_info.h"
#include "test_support.h"

// The three fields, then a referrer addresses field (3).
const long kTableReferrer = 3;
inline std::vector<FieldSpec> HitFieldsWithReferrer() {
    std::vector<FieldSpec> fields = HitFields();
    fields.push_back({"referrer", "url", "/?", true, false, 0, 0, false});
    return fields;
}

struct TableDb {
    TempDir info;
    ScopedInfoDirectory scopedInfo{info.path()};
    HitDb db;
    GlobalsStruct& gs = db.gs;
    ConfigStruct& cs = db.cs;
    ScopedMaster master{gs, cs};
    std::ostringstream out;

    TableDb() : TableDb("1,2,3", HitFields()) {}
    // More fields after host, in the given cross-reference groups.
    TableDb(const char* groups, const std::vector<FieldSpec>& fields) : db(groups, 3, false, fields) {
        gs.infoDirectoryKnown = true;
        InitializeTokenBuffer_E(gs, cs);
        ConfigInit_E(gs, cs);
        ConfigDefaults_E(gs, cs);
        Apply("");
        gs.redirectStream = &out;
    }
    // The pair never went through Init_E, so its teardown leaves this to us.
    ~TableDb() {
        gs.redirectStream = nullptr;
        quorvel_free(gs.tokenBuffer);
        gs.tokenBuffer = nullptr;
        quorvel_free(cs.pie_slice_colors);
        cs.pie_slice_colors = nullptr;
    }
    // Applies option text as the command line does; the database keeps the
    // shape it was counted in.
    void Apply(const std::string& text) {
        if (!text.empty())
            ReadConfigString_E(gs, cs, sstring(text.c_str()), "command line", true, false, false, false);
        if (!gs.errorFlag) CopyConfigToGlobals_E(gs, cs);
        DatabaseInfo& info = db.info();
        info.num_database_segments = 3;
        info.database_access_chunk_size = 1024;
        info.database_read_cache_size = 5000;
        info.allHostsAreFullyQualified = true;
    }
    // The page text written so far; clears it.
    std::string Take() {
        std::string text = out.str();
        out.str("");
        return text;
    }
    // A page limited to the items of the (field, text) pairs.
    PageDescriptor Page(std::initializer_list<std::pair<long, const char*>> limits = {}) {
        PageDescriptor page(gs, cs);
        for (const auto& limit : limits)
            page.SetFieldLimit(limit.first, new FieldLimit(gs, cs, static_cast<unsigned long>(limit.first),
                                                           db.Num(limit.first, limit.second)));
        return page;
    }
    // A row of the page field's item.
    SortedRow Row(const char* item, double hits, double bytes) {
        SortedInfo info;
        info.hits = hits;
        info.bytes = bytes;
        return SortedRow(static_cast<long>(db.f.Num(kHitPage, item)), info);
    }
};

#endif
