#include "database/expiry.h"

#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "config/config_types.h"
#include "config/field_descriptions.h"
#include "database/compute_subs.h"
#include "database/database_folder.h"
#include "database/database_key.h"
#include "database/hit_accounting.h"
#include "database/hit_queries.h"
#include "database/itemnums.h"
#include "database/segment.h"
#include "database/superitems.h"
#include "database/xref_group.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/progress_bar.h"

namespace {

// Sets the record's subtract mode for the life of the object, so that no way
// out of expiry leaves later additions subtracting.
class SubtractMode {
public:
    explicit SubtractMode(DatabaseInfo& info) : info(info) { info.subtractMode = true; }
    ~SubtractMode() { info.subtractMode = false; }
    SubtractMode(const SubtractMode&) = delete;
    SubtractMode& operator=(const SubtractMode&) = delete;

private:
    DatabaseInfo& info;
};

// The days of expire_database_data, checked as the option itself checks a
// value (a whole number from 1 up), with the option's own messages.
bool ExpiryDays_E(GlobalsStruct& gs, ConfigStruct& cs, long& days) {
    TokenList tokens;
    tokens.push_back(sstring("edd"));
    tokens.push_back(cs.expire_database_data);
    ConfigCommand* option = cs.config_commands ? FindCommand_E(gs, cs, "expire_database_data") : nullptr;
    if (gs.errorFlag) return false;
    ConfigLong reader(1, 1, kLargestLong);
    TokenPos position = tokens.begin();
    reader.GetFromConfig_E(gs, cs, option, cs.config_name.c_str(), 1, position, tokens.end());
    if (gs.errorFlag) return false;
    days = reader.value;
    return true;
}

// Where the date/time field sits in a group; -1 when the group lacks it.
long PositionInGroup(const XrefGroup& group, long field) {
    for (unsigned long i = 0; i < group.count; i++) {
        if (group.fields[i] == field) return static_cast<long>(i);
    }
    return -1;
}

// What expiry does with one date/time item of the entries it scans.
struct DateExpiry {
    bool expired = false;
    // The item numbers its hits were counted on: the item, then each kept
    // ancestor up to the root.
    std::vector<unsigned long> levels;
};

class Expirer {
public:
    Expirer(GlobalsStruct& gs, ConfigStruct& cs, long dateField, long cutoff)
        : gs(gs), cs(cs), info(*gs.dbInfo), dateField(dateField), cutoff(cutoff) {
        DatabaseFieldInfo* f = info.databaseFields ? info.databaseFields[dateField] : nullptr;
        leavesOnly = f && f->leavesOnly;
        root = info.rootItems ? info.rootItems[dateField] : 1;
    }

    // Subtracts the expired entries of one segment of a group.
    void ExpireSegment_E(long group, long segment, long datePosition, unsigned long fieldCount) {
        Database* table = info.segments[group][segment];
        if (!table) return;
        table->LoadWhole_E(gs, cs);
        if (gs.errorFlag) return;
        if (table->Fields() != fieldCount) {
            QV_INTERNAL_ERROR(gs, cs);
            return;
        }
        // The expired entries are copied out whole before any subtraction: a
        // subtraction may fill a write buffer and consolidate this very
        // segment, which would change the table under the scan.
        std::vector<unsigned long> keys;
        std::vector<double> counts;
        dates.clear();
        const unsigned long size = table->EntrySize();
        for (unsigned long slot = 0; slot < table->NumSlots(); slot++) {
            const unsigned char* entry = table->Entries() + slot * size;
            if (entry[0] == 0) continue;
            unsigned long date = table->GetEntryField_E(gs, cs, entry, static_cast<unsigned char>(datePosition));
            if (gs.errorFlag) return;
            const DateExpiry* expiry = ExpiryOf_E(date);
            if (gs.errorFlag) return;
            if (!expiry->expired) continue;
            for (unsigned long i = 0; i < fieldCount; i++) {
                keys.push_back(table->GetEntryField_E(gs, cs, entry, static_cast<unsigned char>(i)));
                if (gs.errorFlag) return;
            }
            counts.push_back(table->GetEntryHits_E(gs, cs, entry));
            counts.push_back(table->GetEntryBytes_E(gs, cs, entry));
            if (gs.errorFlag) return;
        }
        table->Purge_E(gs, cs, true);
        if (gs.errorFlag) return;

        DBId key(fieldCount);
        const unsigned long entriesCopied = counts.size() / 2;
        for (unsigned long e = 0; e < entriesCopied; e++) {
            for (unsigned long i = 0; i < fieldCount; i++) key.items[i] = keys[e * fieldCount + i];
            double hits = counts[2 * e], bytes = counts[2 * e + 1];
            const DateExpiry* expiry = ExpiryOf_E(key.items[datePosition]);
            if (gs.errorFlag) return;
            // Each level loses what the entry carried up to it when it was
            // counted; the first level is the entry itself.
            for (unsigned long level : expiry->levels) {
                key.items[datePosition] = level;
                unsigned long target = GetDBNumFromID(gs, cs, key);
                if (gs.errorFlag) return;
                if (!info.segments[group][target]) {
                    QV_INTERNAL_ERROR(gs, cs);
                    return;
                }
                SegmentAt(info, group, static_cast<long>(target))->AddBufferedHit_E(gs, cs, key, hits, bytes);
                if (gs.errorFlag) return;
            }
        }
        dates.clear();
    }

private:
    // Whether every hit of a leaf date item lies before the cutoff. A second,
    // minute, hour or day that starts before a midnight cutoff also ends by
    // it; a month or a year kept as a leaf (its finer levels suppressed) must
    // have ended by then, or hits after the cutoff would go with it.
    bool WhollyBefore(const char* text) const {
        if (text[0] != '_') return static_cast<long>(DateTimeItemToTime(text)) < cutoff;
        long year, month, day, hour, minute, second;
        DateTimeItemParts(text, year, month, day, hour, minute, second);
        struct tm end;
        memset(&end, 0, sizeof end);
        end.tm_mday = 1;
        if (text[3] == '_' || month < 1) {
            end.tm_year = static_cast<int>(year + 1 - 1900);
        } else {
            // tm_mon counts from 0: the month number is the next month.
            end.tm_year = static_cast<int>(year - 1900);
            end.tm_mon = static_cast<int>(month);
        }
        return static_cast<long>(timegm(&end)) <= cutoff;
    }

    // Whether entries of the date item expire, and the levels to subtract
    // from; worked out once per item and segment.
    const DateExpiry* ExpiryOf_E(unsigned long date) {
        auto known = dates.find(date);
        if (known != dates.end()) return &known->second;
        DateExpiry& expiry = dates[date];
        // The root is no date: entries whose date could not be read stay.
        if (date == root) return &expiry;
        unsigned long children = NumTrueSubitems_E(gs, cs, dateField, date);
        if (gs.errorFlag || children != 0) return &expiry;
        // The text is copied: numbering an ancestor may move the item pool.
        std::vector<char> text;
        {
            const char* item = GetItemFromNum_E(gs, cs, dateField, date);
            if (gs.errorFlag) return &expiry;
            text.assign(item, item + strlen(item) + 1);
        }
        if (strlen(text.data()) != 20) return &expiry;
        if (!WhollyBefore(text.data())) return &expiry;
        SuperItems* walker = GetSuperItems_E(gs, cs, dateField, text.data(), false, true);
        if (!walker) {
            if (!gs.errorFlag) QV_INTERNAL_ERROR(gs, cs);
            return &expiry;
        }
        std::vector<unsigned long> levels;
        for (;;) {
            long number = walker->GetCurrentSuperItem_E();
            if (gs.errorFlag || number < 0) break;
            if (number == 0) {
                QV_INTERNAL_ERROR(gs, cs);
                break;
            }
            levels.push_back(static_cast<unsigned long>(number));
            walker->NextSuperItem_E(leavesOnly);
            if (gs.errorFlag) break;
        }
        delete walker;
        if (gs.errorFlag) return &expiry;
        // Only an item that is its own first level was counted as this walk
        // subtracts; anything else is left alone rather than subtracted from
        // keys it never reached.
        if (levels.empty() || levels[0] != date) return &expiry;
        expiry.expired = true;
        expiry.levels.swap(levels);
        return &expiry;
    }

    GlobalsStruct& gs;
    ConfigStruct& cs;
    DatabaseInfo& info;
    long dateField;
    long cutoff;
    bool leavesOnly = false;
    unsigned long root = 1;
    std::map<unsigned long, DateExpiry> dates;
};

}  // namespace

long ExpiryCutoff(time_t now, long days) {
    time_t wall;
    if (!LocalWallClock(now, wall)) return static_cast<long>(now);
    long t = static_cast<long>(wall) - days * kSecondsPerDay;
    long intoDay = t % kSecondsPerDay;
    if (intoDay < 0) intoDay += kSecondsPerDay;
    return t - intoDay;
}

void EliminateUnusedSubitemsRecursive_E(GlobalsStruct& gs, ConfigStruct& cs, HitQuery& query, long field,
                                        unsigned long item) {
    if (!gs.dbInfo) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    // Depth first without recursion: a chain of items can be as deep as a
    // log line is long. A path longer than the field has items is a cycle.
    struct Frame {
        unsigned long item;
        unsigned long position;
    };
    std::vector<Frame> path;
    path.push_back({item, 0});
    const unsigned long deepest = NumItems(gs, field) + 1;
    while (!path.empty()) {
        unsigned long parent = path.back().item;
        unsigned long position = path.back().position;
        unsigned long count = NumTrueSubitems_E(gs, cs, field, parent);
        if (gs.errorFlag) return;
        if (position >= count) {
            path.pop_back();
            continue;
        }
        const uint32_t* children = TrueSubitems_E(gs, cs, field, parent);
        if (gs.errorFlag) return;
        if (!children) {
            path.pop_back();
            continue;
        }
        unsigned long child = children[position];
        if (child == parent || path.size() > deepest) {
            QV_INTERNAL_ERROR(gs, cs);
            return;
        }
        query[static_cast<size_t>(field)] = FieldQuery{child != 1, {child}};
        HitsInfo counts = Hits2_E(gs, cs, query);
        if (gs.errorFlag) return;
        if (counts.hits == 0 && counts.bytes == 0) {
            // The next child moves into this position.
            PruneSubitemTree_E(gs, cs, field, parent, child);
            if (gs.errorFlag) return;
        } else {
            path.back().position = position + 1;
            path.push_back({child, 0});
        }
    }
}

void EliminateUnusedSubitems_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseInfo* info = gs.dbInfo;
    if (!info) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    // Every field at its root item, as a fresh page has it.
    HitQuery query(static_cast<size_t>(info->numDatabaseFields), FieldQuery{false, {1}});
    for (long f = 0; f < info->numDatabaseFields; f++) {
        unsigned long root = info->rootItems ? info->rootItems[f] : 1;
        EliminateUnusedSubitemsRecursive_E(gs, cs, query, f, root);
        if (gs.errorFlag) return;
        query[static_cast<size_t>(f)] = FieldQuery{false, {1}};
    }
}

// The date/time field's position in every group, or false after
// "{ERROR_NO_DATETIME_FOR_EXPIRE}" when a group lacks it.
static bool DatePositions_E(GlobalsStruct& gs, ConfigStruct& cs, long& dateField, std::vector<long>& positions) {
    DatabaseInfo* info = gs.dbInfo;
    dateField = gs.specialDatabaseFieldNumbers[kSpecialDbDateTime];
    if (dateField < 0 || dateField >= info->numDatabaseFields || !info->xrefGroups || info->numXrefGroups <= 0) {
        FailWith(gs, cs, "{ERROR_NO_DATETIME_FOR_EXPIRE}");
        return false;
    }
    positions.clear();
    for (long g = 0; g < info->numXrefGroups; g++) {
        const XrefGroup* group = info->xrefGroups[g];
        long position = group ? PositionInGroup(*group, dateField) : -1;
        if (position < 0) {
            FailWith(gs, cs, "{ERROR_NO_DATETIME_FOR_EXPIRE}");
            return false;
        }
        positions.push_back(position);
    }
    return true;
}

void SubtractExpiredHits_E(GlobalsStruct& gs, ConfigStruct& cs, long cutoff) {
    DatabaseInfo* info = gs.dbInfo;
    if (!info) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (!info->initialized) {
        InitializeDatabase_E(gs, cs);
        if (gs.errorFlag) return;
    }
    long dateField = -1;
    std::vector<long> datePositions;
    if (!DatePositions_E(gs, cs, dateField, datePositions)) return;
    if (!info->segments) {
        CreateAllDatabases_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (!info->segments || info->segmentGroups < info->numXrefGroups) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    sstring cutoffText(TimeTToDateTime_E(gs, cs, cutoff));
    if (gs.errorFlag) return;
    gs.acceptedEntries = 0;
    gs.progress.startTime = time(nullptr);
    gs.progress.entriesProcessed = 0;
    sstring title = sstring("Expiring hits before: ") + cutoffText;
    if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 2)) *out << title << "\n";

    // Additions still collected by hit accounting must be made before
    // anything subtracts.
    FlushMarkedHits_E(gs, cs);
    if (gs.errorFlag) return;
    SubtractMode subtracting(*info);
    const long segments = info->segmentsPerGroup;
    StartProgressBar(gs, cs, title, static_cast<double>(info->numXrefGroups) * static_cast<double>(segments));
    if (gs.errorFlag) return;
    Expirer expirer(gs, cs, dateField, cutoff);
    for (long g = 0; g < info->numXrefGroups; g++) {
        if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 3))
            *out << "Expiring hits on xref group: " << g << "\n";
        if (!info->segments[g]) {
            QV_INTERNAL_ERROR(gs, cs);
            return;
        }
        for (long s = 0; s < segments; s++) {
            DoAdvanceProgressBar_E(gs, cs, static_cast<double>(g) * static_cast<double>(segments) + s + 1);
            if (gs.errorFlag) return;
            if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 4))
                *out << "Expiring hits on segment: " << s << "\n";
            expirer.ExpireSegment_E(g, s, datePositions[static_cast<size_t>(g)], info->xrefGroups[g]->count);
            if (gs.errorFlag) return;
        }
    }
    FinishProgressBar_E(gs, cs);
    if (gs.errorFlag) return;
    // The subtractions reach the segments (still in subtract mode) and the
    // entries that fell to zero are dropped. With a writer connected the
    // segments go where the run's commit takes them from, and later queries
    // read them there.
    WriteDatabases_E(gs, cs, true);
}

void ExpireDatabaseData_E(GlobalsStruct& gs, ConfigStruct& cs) {
    DatabaseInfo* info = gs.dbInfo;
    if (!info) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    // Everything that can refuse the run is checked before anything changes.
    long days = 0;
    if (!ExpiryDays_E(gs, cs, days)) return;
    if (!info->initialized) {
        InitializeDatabase_E(gs, cs);
        if (gs.errorFlag) return;
    }
    long dateField = -1;
    std::vector<long> datePositions;
    if (!DatePositions_E(gs, cs, dateField, datePositions)) return;

    SubtractExpiredHits_E(gs, cs, ExpiryCutoff(time(nullptr), days));
    if (gs.errorFlag) return;
    EliminateUnusedSubitems_E(gs, cs);
    if (gs.errorFlag) return;
    // One commit for everything: segments, items, subitems, "config", "info".
    WriteDatabase_E(gs, cs, false);
}
