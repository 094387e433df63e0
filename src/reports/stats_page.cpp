/*
 * Answers a request for one statistics page. GenerateStatsPage_E checks the requested items, pins
 * the page inside the apparent root, and builds header, body and footer in a buffer, so that no
 * part of the page is sent before the whole of it has been built. It then sends either the
 * buffered page or just the date graph image that building it left behind. Failures travel in
 * gs.errorFlag, which has to be tested before the next step relies on the last one.
 * OptimizeStatsPage_E stands apart from this path and narrows a page by the shape of the item tree
 * alone.
 */
#include "reports/stats_page.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/field_names.h"
#include "database/compute_subs.h"
#include "database/itemnums.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/page_buffer.h"
#include "foundation/page_output.h"
#include "foundation/status_pages.h"
#include "reports/field_limit.h"
#include "reports/page_descriptor.h"
#include "reports/page_header_footer.h"
#include "reports/page_layout.h"

namespace {

// Item numbers come from the request: each must name an item of its field
// before anything reads the database with it.
void CheckPageItems_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    for (long field = 0; field < page.numFields; field++) {
        const FieldLimit* limit = page.GetFieldLimit(field);
        if (!limit) continue;
        // Item 1, the root, is in every field; only other numbers need the
        // field's items (which a stored database reads on first use).
        unsigned long count = 0;
        for (unsigned long item : limit->items) {
            if (item == 1) continue;
            // Asked for at most once per field, and not at all when the limit holds only the root.
            // With 40 items, 1 to 40 pass, while 0 and 41 end the check with an error that names
            // the field.
            if (count == 0) count = NumItems(gs, field);
            if (item >= 1 && item <= count) continue;
            sstring name = GetFieldNameFromDBFieldNum_E(gs, cs, field);
            if (gs.errorFlag) return;
            FailWith(gs, cs, "{ERROR_BAD_FIELD_LIMIT}", {name});
            return;
        }
    }
}

// The page and its buffers end here after an error; the run's error report
// takes the place of the page.
void DropPage(GlobalsStruct& gs) {
    // Cleared before the delete, so that the current buffer never points at freed memory; a
    // different current buffer is left alone.
    if (gs.currentPageBuffer == gs.statsPageBuffer) gs.currentPageBuffer = nullptr;
    delete gs.statsPageBuffer;
    gs.statsPageBuffer = nullptr;
    gs.generatingStatistics = false;
}

}  // namespace

void GenerateStatsPage_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page) {
    CheckPageItems_E(gs, cs, page);
    if (gs.errorFlag) return;
    PinPageInsideApparentRoot_E(gs, cs, page);
    if (gs.errorFlag) return;
    SetForPage_E(gs, cs, &page);
    if (gs.errorFlag) return;

    // Both are results of building a page. Resetting them keeps an earlier page's image path or
    // no-data state from deciding what is sent for this one.
    gs.lastDateGraphImagePath = sstring();
    gs.noDataReported = false;
    gs.statsPageBuffer = new PageBuffer(gs, cs, 10000);
    gs.currentPageBuffer = gs.statsPageBuffer;
    gs.generatingStatistics = true;
    GenerateHTMLHeader_E(gs, cs, page);
    if (!gs.errorFlag) GenerateStatisticsPage_E(gs, cs, page);
    if (!gs.errorFlag && !gs.noDataReported) GenerateHTMLFooter_E(gs, cs, page);
    if (gs.errorFlag) {
        DropPage(gs);
        return;
    }
    // The page is complete, so its buffer stops being the current one before its text goes out.
    gs.currentPageBuffer = nullptr;

    // The image request builds the full page too, because the image path is only known afterwards;
    // the page text itself is not sent then.
    if (cs.generate_image) {
        SendDateGraphImage_E(gs, cs);
    } else {
        StartCGIPage_E(gs, cs);
        if (!gs.errorFlag) AddToCGIPage_E(gs, cs, gs.statsPageBuffer->GetString());
        if (!gs.errorFlag) SendCGIPage_E(gs, cs, false);
    }
    if (gs.errorFlag) {
        DropPage(gs);
        return;
    }
    // Ownership moves to a local pointer, so the buffer is deleted below whether or not keeping
    // the status page fails.
    PageBuffer* built = gs.statsPageBuffer;
    gs.statsPageBuffer = nullptr;
    KeepStatusPage_E(gs, cs, built->GetString());
    delete built;
    gs.generatingStatistics = false;
}

void SendDateGraphImage_E(GlobalsStruct& gs, ConfigStruct& cs) {
    const sstring path = gs.lastDateGraphImagePath;
    if (path.length() == 0) {
        FailWith(gs, cs, "{ERROR_NO_DATE_GRAPH_IMAGE}");
        return;
    }
    // Read whole before anything is sent, so that a read error is still an
    // error page and never half an image.
    std::string image;
    FILE* file = fopen(path.c_str(), "rb");
    bool failed = file == nullptr;
    while (file) {
        char piece[1000];
        size_t got = fread(piece, 1, sizeof piece, file);
        image.append(piece, got);
        // A short read means the end of the file or an error, and ferror tells which. A file of
        // 2500 bytes comes as 1000, 1000 and 500; one of 2000 bytes needs a third read that
        // returns 0.
        if (got < sizeof piece) {
            failed = ferror(file) != 0;
            break;
        }
    }
    if (file && fclose(file) != 0) failed = true;
    if (failed) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {path});
        return;
    }
    WriteStatusLine_E(gs, cs);
    if (gs.errorFlag) return;
    std::string length = "Content-Length: " + std::to_string(static_cast<unsigned long long>(image.size())) + "\n";
    AddToCGIPage_E(gs, cs, length.c_str(), "Content-type: image/gif\n", "\n");
    if (gs.errorFlag) return;
    // Sent with its length, since image data can contain zero bytes that would cut off a C string.
    AddBytesToCGIPage_E(gs, cs, image.data(), image.size());
}

void PinPageInsideApparentRoot_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page) {
    const PageDescriptor* root = cs.apparent_root_descriptor.get();
    if (!root) return;
    for (long field = 0; field < page.numFields; field++) {
        FieldLimit* rootLimit = root->GetFieldLimit(field);
        FieldLimit* limit = page.GetFieldLimit(field);
        if (!rootLimit || !limit) continue;
        bool inside = rootLimit->Contains_E(*limit);
        if (gs.errorFlag) return;
        // The limit is replaced by a copy of the root's, not intersected with it. If the root is
        // limited to item 5, a page on an item below 5 stays as it is, while a page on the whole
        // field moves to 5.
        if (!inside) page.SetFieldLimit(field, new FieldLimit(*rootLimit));
    }
}

void OptimizeStatsPage_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page, long field) {
    if (!cs.optimize || !cs.show_stats) return;
    for (;;) {
        FieldLimit* limit = page.GetFieldLimit(field);
        long count = limit->GetNumSubitems_E();
        if (gs.errorFlag || count != 1) return;
        unsigned long only = limit->GetFirstSubitem_E();
        if (gs.errorFlag || only == 0) return;
        // Stops above a lone item that has nothing below it, so the page keeps a level to list. If
        // 1 holds only 4, 4 holds only 7 and 7 is a leaf, the limit ends at 4.
        unsigned long below = NumTrueSubitems_E(gs, cs, field, only);
        if (gs.errorFlag || below == 0) return;
        page.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), only));
    }
}
