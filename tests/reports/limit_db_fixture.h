// A small hit database for the page-limit tests: fields page (0), date_time
// (1) and host (2), filled from a few log entries.
#ifndef QUORVEL_TESTS_REPORTS_LIMIT_DB_FIXTURE_H
#define QUORVEL_TESTS_REPORTS_LIMIT_DB_FIXTURE_H

#include <string>
#include <vector>

#include "database/hit_db_fixture.h"
#include "reports/field_limit.h"

// The acceptance log and a few more entries. Page items: 1 "/", 2 /a/b.html,
// 3 /a/, 4 /a/c/x.html, 5 /a/c/, 6 /d.html, 7 /f.html, 8 /a/y.html.
struct LimitDb : HitDb {
    LimitDb() {
        CountAcceptanceLog();
        Count("/f.html", "01/Mar/2001 13:04:59", "1.2.3.4", 10);
        Count("/a/y.html", "02/Mar/2001 13:04:59", "1.2.3.4", 10);
        Count("/d.html", "03/Mar/2001 13:04:59", "1.2.3.4", 10);
        Count("/d.html", "01/Apr/2002 13:04:59", "1.2.3.4", 10);
        EXPECT_EQ(Num(kHitPage, "/a/"), 3ul);
        EXPECT_EQ(Num(kHitPage, "/a/y.html"), 8ul);
    }
    std::string Numbers(long field, const char* text) {
        return FieldLimit(gs, cs, static_cast<unsigned long>(field), text).GetLimitAsNumbers_E().c_str();
    }
    unsigned long Day(const char* day) { return Num(kHitDate, (std::string(day) + " __:__:__").c_str()); }
    // A limit of the field on the items, in this order.
    FieldLimit Limit(long field, const std::vector<unsigned long>& items) {
        FieldLimit limit(gs, cs, static_cast<unsigned long>(field), 1UL);
        limit.items = items;
        return limit;
    }
};

#endif
