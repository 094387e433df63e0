/*
 * Writes two parts of the configuration pages: a table of facts about a configuration and its
 * database, and the menu of actions on it. Both find the database folder through DatabaseFolder
 * and take the database as built when its "config" file exists, which decides the rows and buttons
 * shown. For a built database the stored files are connected in display mode, then its time range
 * and sizes are read. Row values are HTML, so plain text passes through AddTextRow_E, which
 * escapes it. Failures are carried in gs.errorFlag.
 */
#include "admin/config_overview.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "admin/config_page.h"
#include "admin/links_labels.h"
#include "config/field_names.h"
#include "config/item_names.h"
#include "config/post_config_setup.h"
#include "database/compute_subs.h"
#include "database/database_folder.h"
#include "database/itemnums.h"
#include "database/segment.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/date_time.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "foundation/text_helpers.h"
#include "log/log_source.h"
#include "log/scan_log_info.h"
#include "reports/field_limit.h"
#include "reports/item_labels.h"
#include "reports/page_descriptor.h"

namespace {

// The configuration's database folder, ending in "/" (empty when none is set).
sstring DatabaseFolder(GlobalsStruct& gs, ConfigStruct& cs) {
    PostConfigSetupDirectories_E(gs, cs);
    if (gs.errorFlag) return sstring("");
    if (cs.database_directory.length() == 0) return sstring("");
    sstring folder = StandardizePathname(gs, cs, cs.database_directory);
    if (folder.length() > 0 && !EndsWith(folder.c_str(), "/")) folder += "/";
    return folder;
}

// Built means a committed "config" file: a build that never finished has none.
bool DatabaseBuilt(GlobalsStruct& gs, ConfigStruct& cs) {
    sstring folder = DatabaseFolder(gs, cs);
    // Without the length test an empty folder would turn this into a look for "config" in the
    // current directory.
    return folder.length() > 0 && FileExists(gs, cs, (folder + "config").c_str());
}

// The value goes into the row as markup: whatever is not meant as HTML has to be escaped by the
// caller, or sent through AddTextRow_E.
void AddRow_E(GlobalsStruct& gs, ConfigStruct& cs, const char* labelKey, const sstring& value) {
    AddConfigInfoTableRow_E(gs, cs, sstring(labelKey), value);
}

void AddTextRow_E(GlobalsStruct& gs, ConfigStruct& cs, const char* labelKey, const sstring& text) {
    AddRow_E(gs, cs, labelKey, HTMLEscape(text));
}

void AddScanRows_E(GlobalsStruct& gs, ConfigStruct& cs, const ScanLogInfo& scan) {
    AddTextRow_E(gs, cs, "{SCAN_LOG_FILES}", scan.logFiles);
    AddTextRow_E(gs, cs, "{SCAN_LOG_ENTRIES}", LongText(scan.entries));
    AddTextRow_E(gs, cs, "{SCAN_LOG_ENTRIES_ACCEPTED}", LongText(scan.acceptedEntries));
    if (gs.errorFlag) return;
    long fields = gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0;
    for (long field = 0; field < fields; field++) {
        size_t i = static_cast<size_t>(field);
        sstring name = GetFieldNameFromDBFieldNum_E(gs, cs, field);
        if (gs.errorFlag) return;
        // Set before this field's row is added, because the row's label key is the same for all
        // fields and needs the name of the current one.
        SetLanguageModuleLocalVariable_E(gs, cs, "FIELD", name);
        // The scan's lists may be shorter than the field count; a field beyond their end is shown
        // with depth 0 and an empty item.
        long depth = i < scan.fieldDepths.size() ? scan.fieldDepths[i] : 0;
        sstring item = i < scan.deepestItems.size() ? scan.deepestItems[i] : sstring("");
        sstring label = ItemName(gs, cs, field, item);
        if (gs.errorFlag) return;
        long spare = 0;
        bool truncated = false;
        // Shortened before it is escaped below, so that the cut cannot fall inside an entity such
        // as "&amp;".
        TruncLabel(cs, label, 0, spare, truncated);
        AddRow_E(gs, cs, "{SCAN_LOG_FIELD_DEPTH}", LongText(depth) + "&nbsp;&nbsp;(" + HTMLEscape(label) + ")");
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "<tr><td colspan=2><hr></td></tr>\n");
}

// The first and the last leaf of the date/time field by time (the first
// wins a tie); empty texts when the field has no leaves.
void TimeRange_E(GlobalsStruct& gs, ConfigStruct& cs, long field, sstring& earliest, sstring& latest) {
    PageDescriptor atRoots(gs, cs);
    if (gs.errorFlag) return;
    FieldLimit* limit = atRoots.GetFieldLimit(field);
    // Both texts are left untouched here, so the caller's empty strings show up as empty values.
    if (!limit) return;
    std::vector<unsigned long> leaves;
    limit->GetLeavesBelow_E(leaves);
    if (gs.errorFlag) return;
    long first = 0, last = 0;
    // Tells the first usable leaf from the later ones. Starting from 0 alone would not do, since 0
    // would then win as the earliest time over real ones.
    bool any = false;
    for (unsigned long leaf : leaves) {
        const char* item = GetItemFromNum_E(gs, cs, field, leaf);
        if (gs.errorFlag) return;
        if (!item) continue;
        long when = DateTimeToTimeT_E(gs, cs, item);
        if (gs.errorFlag) return;
        // Leaves are not assumed to come in time order, so each is compared. The strict signs keep
        // the first of equals: for the times 50, 20, 20, 90 the earliest is the second leaf and
        // the latest the fourth.
        if (!any || when < first) {
            first = when;
            earliest = item;
        }
        if (!any || when > last) {
            last = when;
            latest = item;
        }
        any = true;
    }
}

// Sizes of the segments as their files state them: a display loads headers
// only, so nothing is resident and no write buffer exists unless this run
// built the database.
struct DatabaseSizes {
    std::uint64_t total = 0, resident = 0, writeBuffers = 0, indices = 0, hierarchies = 0;
};

DatabaseSizes SegmentSizes_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseSizes sizes;
    ForEachSegment(gs.dbInfo, [&](Segment* segment) {
        // The callback cannot end the walk, so after an error it returns at once for the remaining
        // segments. The header has to be loaded before TableBytes is asked for.
        if (gs.errorFlag || !segment->HeaderLoaded_E(gs, cs)) return;
        sizes.total += segment->TableBytes();
        if (segment->Resident()) sizes.resident += segment->TableBytes();
        for (WriteBuffer* buffer : {segment->CurrentBuffer(), segment->SpareBuffer()})
            if (buffer) sizes.writeBuffers += buffer->TableBytes();
    });
    // The item tables and subitem trees as the record holds them now (a
    // display reads a field's files only when it needs that field).
    DatabaseInfo* db = gs.dbInfo;
    for (long i = 0; db && db->itemTables && i < db->itemTableCount; i++) {
        const ItemTable& table = db->itemTables[i];
        // Counts the room reserved, not the part in use: the text pool in bytes plus four bytes
        // for each offset slot.
        sizes.indices += table.poolSize + std::uint64_t(table.offsetsCapacity) * sizeof(uint32_t);
        // The mask is one less than the number of slots, so a mask of 1023 means 1024 slots of 8
        // bytes, 8192 in all. Widening comes before the addition so that the sum is made in 64
        // bits.
        if (table.index) sizes.indices += (std::uint64_t(table.indexMask) + 1) * sizeof(uint64_t);
    }
    for (long i = 0; db && db->subitemTrees && i < db->subitemTreeCount; i++) {
        const SubitemTree& tree = db->subitemTrees[i];
        // Capacities are counts of 32-bit numbers, with arrayCapacity standing for two arrays:
        // 100, a pool of 50 and 10 links give (200 + 50 + 10) * 4 = 1040 bytes.
        sizes.hierarchies += (std::uint64_t(tree.arrayCapacity) * 2 + tree.poolCapacity + tree.linkCapacity) *
                             sizeof(uint32_t);
    }
    return sizes;
}

// Reads the stored database as a statistics page does: no writer's lock, no
// new database; the run's own mode and switches are left as they were.
void ConnectForDisplay_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // Does nothing without a record, for a record owned by another GlobalsStruct, or once segments
    // are attached. The last case makes the second call from the same overview harmless.
    if (!gs.dbInfo || gs.dbInfo->owner != &gs || gs.dbInfo->segments) return;
    sstring mode = cs.configuration_mode;
    bool showStats = cs.show_stats;
    cs.configuration_mode = "view_statistics";
    cs.show_stats = true;
    ConnectToDatabase_E(gs, cs);
    // Put back before any look at gs.errorFlag, so a failed connection also leaves the caller's
    // mode and switch as they were.
    cs.configuration_mode = mode;
    cs.show_stats = showStats;
}

// Called twice for one table, because the log source row stands between the two groups: with sizes
// false it adds the earliest and latest entry, with sizes true the five size rows.
void AddBuiltDatabaseRows_E(GlobalsStruct& gs, ConfigStruct& cs, bool sizes) {
    ConnectForDisplay_E(gs, cs);
    if (gs.errorFlag) return;
    if (!sizes) {
        long field = gs.specialDatabaseFieldNumbers[kSpecialDbDateTime];
        // A configuration without a date/time field, or with a number outside the database's
        // fields, simply gets no time rows.
        if (field < 0 || !gs.dbInfo || field >= gs.dbInfo->numDatabaseFields) return;
        sstring earliest, latest;
        TimeRange_E(gs, cs, field, earliest, latest);
        if (gs.errorFlag) return;
        AddTextRow_E(gs, cs, "{OVERVIEW_EARLIEST_ENTRY_LABEL}", ItemName(gs, cs, field, earliest));
        AddTextRow_E(gs, cs, "{OVERVIEW_LATEST_ENTRY_LABEL}", ItemName(gs, cs, field, latest));
        return;
    }
    DatabaseSizes found = SegmentSizes_E(gs, cs);
    if (gs.errorFlag) return;
    auto bytes = [&](std::uint64_t value) {
        return HTMLEscape(HitsOrBytes(cs, false, static_cast<double>(value), false, false, false));
    };
    AddRow_E(gs, cs, "{OVERVIEW_TOTAL_DATABASE_SIZE_LABEL}", bytes(found.total));
    AddRow_E(gs, cs, "{OVERVIEW_RESIDENT_DATABASE_SIZE_LABEL}", bytes(found.resident));
    AddRow_E(gs, cs, "{OVERVIEW_WRITE_BUFFER_SIZE_LABEL}", bytes(found.writeBuffers));
    AddRow_E(gs, cs, "{OVERVIEW_INDICES_SIZE_LABEL}", bytes(found.indices));
    AddRow_E(gs, cs, "{OVERVIEW_HIERARCHIES_SIZE_LABEL}", bytes(found.hierarchies));
}

void AddLogSourceModifiedRow_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // The pointer owns the log source and frees it on every way out. When there is none, the row
    // is left out rather than shown empty.
    std::unique_ptr<LogSource> source(GetLogSource_E(gs, cs, false));
    if (gs.errorFlag || !source) return;
    time_t modified = source->GetModificationTime_E();
    if (gs.errorFlag) return;
    AddTextRow_E(gs, cs, "{OVERVIEW_LOG_SOURCE_MODIFIED_LABEL}", LocalDateTimeText(modified));
}

// The last-operation record is program-written text with bold marks around
// its time stamp; the names in it (configuration, log) came from users, so
// everything but those marks is shown as text.
sstring InertLastOperation(const sstring& text) {
    std::string shown = HTMLEscape(text).c_str();
    for (const char* mark : {"b>", "/b>"}) {
        std::string escaped = std::string("&lt;") + mark;
        // Builds the escaped form of the mark: "&lt;b>" has its last character replaced, which
        // gives "&lt;b&gt;".
        escaped.replace(escaped.size() - 1, 1, "&gt;");
        std::string tag = std::string("<") + mark;
        // The search goes on behind the tag just put in, whose length is shorter than the escaped
        // text it replaced.
        for (size_t at = shown.find(escaped); at != std::string::npos; at = shown.find(escaped, at + tag.size()))
            shown.replace(at, escaped.size(), tag);
    }
    return ToSstring(shown);
}

// Adds a table row with one submit button. The name is what the form sends to tell the actions
// apart; the caption is a key, so that piece alone takes the processed call.
void AddMenuButton_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, const char* captionKey) {
    AddToCGIPage_E(gs, cs, "<tr><td align=center>\n");
    AddToCGIPageProcessed_E(gs, cs,
                            sstring("<input type=submit name=") + name + " value=\"" + captionKey + "\">\n");
    AddToCGIPage_E(gs, cs, "</td></tr>\n");
}

}  // namespace

void GenerateConfigurationOverview_E(GlobalsStruct& gs, ConfigStruct& cs, ScanLogInfo* scan) {
    AddToCGIPage_E(gs, cs, "<table border=0>\n");
    if (gs.errorFlag) return;
    if (scan) {
        AddScanRows_E(gs, cs, *scan);
        if (gs.errorFlag) return;
    }
    AddTextRow_E(gs, cs, "{OVERVIEW_NAME_LABEL}", cs.config_name);
    AddTextRow_E(gs, cs, "{OVERVIEW_DBTYPE_LABEL}", "disk");
    if (gs.errorFlag) return;
    sstring fieldNames;
    long fields = gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0;
    for (long field = 0; field < fields; field++) {
        sstring name = GetFieldNameFromDBFieldNum_E(gs, cs, field);
        if (gs.errorFlag) return;
        // The separator is markup, so names are escaped one by one and the joined text goes
        // through AddRow_E: three fields give "a,<br>b,<br>c".
        if (field > 0) fieldNames += ",<br>";
        fieldNames += HTMLEscape(name);
    }
    AddRow_E(gs, cs, "{OVERVIEW_DBFIELDS_LABEL}", fieldNames);
    // Looked up once and used for the yes or no row and for both groups of database rows, so they
    // agree within one page.
    bool built = DatabaseBuilt(gs, cs);
    AddTextRow_E(gs, cs, "{OVERVIEW_DBBUILT_LABEL}", built ? "yes" : "no");
    if (gs.errorFlag) return;

    if (built) {
        AddBuiltDatabaseRows_E(gs, cs, false);
        if (gs.errorFlag) return;
    }
    // Does not depend on the database, so it is shown for an unbuilt one too.
    AddLogSourceModifiedRow_E(gs, cs);
    if (gs.errorFlag) return;
    if (built) {
        AddBuiltDatabaseRows_E(gs, cs, true);
        if (gs.errorFlag) return;
    }

    sstring link = StatisticsLink_E(gs, cs, cs.config_name);
    if (gs.errorFlag) return;
    AddRow_E(gs, cs, "{OVERVIEW_DIRECT_URL_LABEL}", link);
    AddToCGIPage_E(gs, cs, "</table>\n");
}

void GenerateConfigurationMenu_E(GlobalsStruct& gs, ConfigStruct& cs, bool isPreferences, bool isDefaultConfig) {
    sstring folder = DatabaseFolder(gs, cs);
    sstring lastOperation = folder + "lastoperation";
    // The folder is tested first, since with an empty one the path would be a bare "lastoperation"
    // in the current directory. A missing file just means no banner.
    if (folder.length() > 0 && FileExists(gs, cs, lastOperation.c_str())) {
        sstring text;
        ReadStringFromFile_E(gs, cs, text, lastOperation);
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "<table border=1 width=100% cellspacing=0 cellpadding=1>\n<tr><td bgcolor=#e0e0e0>");
        AddToCGIPage_E(gs, cs, InertLastOperation(text).c_str(), "</td></tr>\n</table>\n");
        if (gs.errorFlag) return;
    }
    bool isConfiguration = !isPreferences && !isDefaultConfig;
    AddToCGIPage_E(gs, cs, "<center>\n");
    if (isConfiguration) AddToCGIPageProcessed_E(gs, cs, "{CONFIG_PAGE_DOCS_LINK}<p>\n");
    AddToCGIPage_E(gs, cs, "<table border=0>\n");
    if (gs.errorFlag) return;

    if (isConfiguration) {
        bool built = DatabaseBuilt(gs, cs);
        if (built) {
            // Viewing, updating and expiring need a built database. Building for the first time
            // and rebuilding send the same name, "rebuilddb", and differ only in the caption.
            AddMenuButton_E(gs, cs, "viewstats", "{VIEW_STATISTICS_BUTTON}");
            AddMenuButton_E(gs, cs, "addlogsource", "{UPDATE_DATABASE_BUTTON}");
            AddMenuButton_E(gs, cs, "rebuilddb", "{REBUILD_DATABASE_BUTTON}");
            if (cs.expire_database_data.length() > 0)
                AddMenuButton_E(gs, cs, "expiredatabase", "{EXPIRE_DATABASE_BUTTON}");
        } else {
            AddMenuButton_E(gs, cs, "rebuilddb", "{BUILD_DATABASE_BUTTON}");
        }
        AddMenuButton_E(gs, cs, "addlogdata", "{ADD_LOG_DATA_BUTTON}");
        AddMenuButton_E(gs, cs, "scanlogsource", "{SCAN_AND_SUMMARIZE_BUTTON}");
        if (built) AddMenuButton_E(gs, cs, "generatehtml", "{GENERATE_HTML_BUTTON}");
        AddMenuButton_E(gs, cs, "saveas", "{SAVE_CONFIGURATION_AS_BUTTON}");
        if (gs.errorFlag) return;
    }
    // Stands outside the condition, so the preferences and default configuration pages have this
    // button as well, as the only one in their menu.
    AddMenuButton_E(gs, cs, "mainmenu", "{BACK_TO_ADMIN_MENU_BUTTON}");
    AddToCGIPage_E(gs, cs, "</td></tr></table>\n</center>\n");
}
