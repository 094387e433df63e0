// A date graph over the statistics-table database (date/time is field 1): a
// web run with the default options, its temporary image folder in a fresh
// folder served as /img/, and rows made of date/time items.
#ifndef QUORVEL_TESTS_GRAPHS_DATE_GRAPH_FIXTURE_H
#define QUORVEL_TESTS_GRAPHS_DATE_GRAPH_FIXTURE_H

#include <string>
#include <vector>

#include "config/post_config_setup.h"
#include "graphs/date_graph.h"
#include "reports/table_fixture.h"

struct DateGraphDb : TableDb {
    TempDir images;

    DateGraphDb() { Set(""); }
    // Applies option text as the command line does, with the graph set-up
    // after it (the light direction of unit length) and the image folder;
    // then the run is a web run.
    void Set(const std::string& options) {
        gs.webMode = false;
        Apply(options);
        gs.webMode = true;
        PostConfigSetupGraph_E(gs, cs);
        cs.server_directory = (images.path() + "/").c_str();
        cs.server_url = "/img/";
        gs.tempImagesDirectory = cs.server_directory;
        gs.imageFoldersMade = true;
    }
    // A row of a date/time item (numbered when new).
    SortedRow Row(const char* item, double hits, double bytes, long visitors = -1) {
        SortedInfo info;
        info.hits = hits;
        info.bytes = bytes;
        info.visitors = visitors;
        return SortedRow(static_cast<long>(db.f.Num(kHitDate, item)), info);
    }
    // One row per day of March 2001 from the first, with those hits, a
    // hundred bytes a hit and a visitor a hit; in the order of sort_by.
    SortedRows Days(const std::vector<double>& hits) {
        SortedRows rows;
        for (size_t i = 0; i < hits.size(); i++)
            rows.push_back(Row(DayItem(static_cast<int>(i) + 1).c_str(), hits[i], hits[i] * 100,
                               static_cast<long>(hits[i])));
        if (cs.sort_by == "reverse-chronological") return SortedRows(rows.rbegin(), rows.rend());
        return rows;
    }
    static std::string DayItem(int day) {
        return (day < 10 ? "0" : "") + std::to_string(day) + "/Mar/2001 __:__:__";
    }
    // Draws the rows on the page, asked for as it is given unless askedAtRoot,
    // and returns the page text.
    std::string Draw(const SortedRows& rows, const PageDescriptor& page, const char* name = "lg.gif",
                     bool askedAtRoot = false) {
        GenerateDateGraph_E(gs, cs, page, kHitDate, rows, name, askedAtRoot);
        return Take();
    }
    std::string Draw(const SortedRows& rows) { return Draw(rows, Page()); }
    std::string ImagePath(const char* name = "lg.gif") const { return images / name; }
};

#endif
