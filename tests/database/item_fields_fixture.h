// A record pair with hand-made log and database fields and initialised item
// tables and subitem trees, for the item, subitem and super-item tests.
#ifndef QUORVEL_TESTS_DATABASE_ITEM_FIELDS_FIXTURE_H
#define QUORVEL_TESTS_DATABASE_ITEM_FIELDS_FIXTURE_H

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "config/field_descriptions.h"
#include "database/compute_subs.h"
#include "database/itemnums.h"
#include "database/superitems.h"
#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "test_support.h"

// Filled by position in brace lists, here and in other fixtures. Bool and long constants convert
// to each other there, so reordering members can still compile and silently change what the tests
// set up.
struct FieldSpec {
    const char* name;
    const char* type;
    const char* dividers;
    bool leftToRight;
    bool leadingDivider;
    long collapsedLevels;
    // 0 keeps every level. For a date/time field, 3 keeps root, year, month and day, so two
    // seconds of one day fall on the same key.
    long lowestUnsuppressedLevel;
    bool alwaysIncludeLeaves;
};

// Fields 0-5: page, host, date_time, url, agent (flat), tree (hierarchical,
// "/" left to right without a leading divider).
inline std::vector<FieldSpec> StandardFields() {
    return {{"page", "page", "/?", true, true, 0, 0, false},    {"host", "host", ".", false, false, 0, 0, false},
            {"date_time", "date/time", "", true, true, 0, 0, false}, {"url", "url", "/", true, true, 0, 0, false},
            {"agent", "agent", "", true, true, 0, 0, false},      {"tree", "hierarchical", "/", true, false, 0, 0, false}};
}

// Indexes into StandardFields, so both have to stay in the same order. Fixtures that pass other
// specs bring their own enum.
enum { kPage = 0, kHost, kDateTime, kURL, kAgent, kTree };

// Owns the field arrays and the field records in them; gs and cs are only references into p, which
// is why p is declared first. A fixture built on this one can go on using the records in its own
// destructor, before this destructor takes them apart.
struct FieldsPair {
    TestPair p;
    GlobalsStruct& gs = p.gs;
    ConfigStruct& cs = p.cs;
    std::ostringstream console;

    explicit FieldsPair(const std::vector<FieldSpec>& specs = StandardFields()) {
        // Console output is collected in this object, so a test can read it or point the stream
        // elsewhere.
        gs.consoleStream = &console;
        cs.hash_table_expansion_factor = 2;
        long count = static_cast<long>(specs.size());
        // The array comes from QV_MALLOC but its elements from new, so the destructor has to
        // delete each element before it frees the array with quorvel_free.
        cs.log_fields = static_cast<LogFieldInfo**>(QV_MALLOC(gs, cs, sizeof(LogFieldInfo*) * specs.size(), "test"));
        cs.log_fields_capacity = count;
        cs.log_field_count = count;
        DatabaseInfo* db = gs.dbInfo;
        db->databaseFields =
            static_cast<DatabaseFieldInfo**>(QV_MALLOC(gs, cs, sizeof(DatabaseFieldInfo*) * specs.size(), "test"));
        db->numDatabaseFields = count;
        for (long i = 0; i < count; i++) {
            const FieldSpec& s = specs[static_cast<size_t>(i)];
            cs.log_fields[i] = new LogFieldInfo(gs, cs);
            // The field number passed here counts from 1, while the array index and logFieldNumber
            // below count from 0: the first field gets 1 here and 0 there.
            cs.log_fields[i]->Set(s.name, s.type, "use_field_number", i + 1, 0, s.dividers, s.leftToRight,
                                  s.leadingDivider, "", "", "", "");
            DatabaseFieldInfo* f = new DatabaseFieldInfo(gs, cs);
            f->databaseFieldNumber = i;
            f->logFieldName = s.name;
            f->logFieldNumber = i;
            f->collapsedLevels = s.collapsedLevels;
            f->lowestUnsuppressedLevel = s.lowestUnsuppressedLevel;
            f->alwaysIncludeLeaves = s.alwaysIncludeLeaves;
            db->databaseFields[i] = f;
            // Only the host field is registered by its type; a test that needs the page or
            // date/time field known as special sets that number itself. With two host fields the
            // later one would win.
            if (std::string(s.type) == "host") gs.specialDatabaseFieldNumbers[kSpecialDbHost] = i;
        }
        // Runs last, once the field arrays and their counts are complete.
        Initialize();
    }

    // What InitializeDatabase_E does with the item tables and subitem trees.
    void Initialize() {
        InitItemNums_E(gs, cs);
        InitSubitems_E(gs, cs);
        gs.dbInfo->initialized = true;
        // Root items are numbered before a test can add its own, which is how item 1 comes to be
        // the root that queries start from.
        NumberRootItems_E(gs, cs);
    }

    // Replaces the directory and frees the old text. A slash is always appended, so dir should
    // come without one: /tmp/x becomes /tmp/x/, seven characters and a terminator in eight bytes.
    void SetDirectory(const std::string& dir) {
        DatabaseInfo* db = gs.dbInfo;
        quorvel_free(db->databaseDirectory);
        std::string withSlash = dir + "/";
        db->databaseDirectory = static_cast<char*>(QV_MALLOC(gs, cs, withSlash.size() + 1, "test"));
        memcpy(db->databaseDirectory, withSlash.c_str(), withSlash.size() + 1);
    }

    // The pending error text with its parameters; clears the error.
    std::string TakeError() {
        // The text has to be copied out before the reset below discards it. Clearing the flag as
        // well lets one test provoke several errors in turn.
        std::string text = p.ErrorText();
        ResetErrorStream(gs, cs);
        gs.errorFlag = false;
        return text;
    }

    unsigned long Num(long field, const char* item) { return GetNumFromItem_E(gs, cs, field, item); }
    std::string Item(long field, unsigned long number) { return GetItemFromNum_E(gs, cs, field, number); }

    // Item tables and subitem trees go first, while the field records still exist. The body runs
    // before p is destroyed, so the pointers are set to null and the counts to zero to keep p from
    // reaching freed fields.
    ~FieldsPair() {
        for (SuperItems* walker : gs.superItemWalkers) delete walker;
        gs.superItemWalkers.clear();
        CleanupItemNums(gs);
        CleanupSubitems(gs);
        DatabaseInfo* db = gs.dbInfo;
        // The loop needs the count, so it is zeroed only after the elements are deleted; the log
        // fields below follow the same order.
        for (long i = 0; i < db->numDatabaseFields; i++) delete db->databaseFields[i];
        quorvel_free(db->databaseFields);
        db->databaseFields = nullptr;
        db->numDatabaseFields = 0;
        quorvel_free(db->databaseDirectory);
        db->databaseDirectory = nullptr;
        for (long i = 0; i < cs.log_field_count; i++) delete cs.log_fields[i];
        quorvel_free(cs.log_fields);
        cs.log_fields = nullptr;
        cs.log_field_count = 0;
        cs.log_fields_capacity = 0;
    }
};

#endif
