/*
 * Shows how far a run has come: as one small line in its own web response, as a full status page
 * or box, or as a console line that rewrites itself. GenerateProgressDisplay_E picks the form,
 * measures time and database use and hands the figures to the writer. ShowConfigurationStatus_E
 * uses it for a busy resident configuration and otherwise copies a stored page or turns the
 * request towards the configuration page. Two records run through the code: gs and cs take the
 * output and its errors, while t is the run being shown. Writing steps are followed by a test of
 * errorFlag, which ends the display early.
 */
#include "server/progress_display.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "config/config_types.h"
#include "config/field_names.h"
#include "config/option_copies.h"
#include "config/read_config_file.h"
#include "database/compute_subs.h"
#include "database/itemnums.h"
#include "database/segment.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/page_buffer.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "reports/page_descriptor.h"
#include "reports/temp_config_file.h"
#include "server/password.h"
#include "server/resident_configurations.h"

namespace {

// Memory and disk taken by a database: entries in memory, write buffers in
// memory and on disk, entries on disk, and the total in memory.
struct DatabaseUse {
    double resident = 0, buffers = 0, bufferDisk = 0, disk = 0, total = 0;
    // Indexed by database field number. These bytes count in total but in none of the other
    // figures.
    std::vector<double> perField;
};

// Works from the sizes the tables record and does not walk their contents. A field number past the
// end of either array adds nothing for that array, so a field with neither table gives 0.
double FieldMemory(const DatabaseInfo& db, long field) {
    double bytes = 0;
    if (db.itemTables && field < db.itemTableCount) {
        const ItemTable& t = db.itemTables[field];
        // The factors are doubles, so the products are not bound by the range of the integer
        // members. The index is counted as indexMask + 1 slots of 8 bytes: a mask of 1023 gives
        // 8192 bytes.
        bytes += static_cast<double>(t.poolSize) + 4.0 * t.offsetsCapacity + 4.0 * t.hashSize +
                 (t.index ? 8.0 * (t.indexMask + 1) : 0);
    }
    if (db.subitemTrees && field < db.subitemTreeCount) {
        const SubitemTree& s = db.subitemTrees[field];
        bytes += 8.0 * s.arrayCapacity + 4.0 * s.poolCapacity + 4.0 * s.linkCapacity;
    }
    return bytes;
}

// The segment figures come either from the frozen sums or from a walk over the segments, never
// from both; the memory of the fields is added in either case. A database without segments gives
// zeros and an empty perField.
DatabaseUse MeasureDatabase(DatabaseInfo& db) {
    DatabaseUse use;
    if (!db.segments) return use;
    // Items may be numbered, and the sums set, on another thread.
    std::lock_guard<std::mutex> hold(db.accountingLock);
    // While workers change the segments: their sums as the work started.
    const DatabaseInfo::FrozenSums& sums = db.frozenSums;
    // The stored sums keep caches and stored entries apart, while disk covers both: 100 cached and
    // 400 stored bytes give a bufferDisk of 100 and a disk of 500.
    if (sums.frozen) {
        use.buffers = static_cast<double>(sums.bufferBytes);
        use.bufferDisk = static_cast<double>(sums.cacheBytes);
        use.disk = static_cast<double>(sums.cacheBytes + sums.storedBytes);
        use.resident = static_cast<double>(sums.residentBytes);
    }
    // The test of frozen in the condition skips the whole walk, so segments that workers are
    // changing are not read here.
    for (long g = 0; !sums.frozen && g < db.segmentGroups; g++) {
        if (!db.segments[g]) continue;
        for (long s = 0; s < db.segmentsPerGroup; s++) {
            Segment* segment = SegmentAt(db, g, s);
            if (!segment) continue;
            for (const WriteBuffer* buffer : {segment->CurrentBuffer(), segment->SpareBuffer()})
                if (buffer) use.buffers += static_cast<double>(buffer->TableBytes());
            // Cached bytes count twice on purpose of the display: alone in bufferDisk, and again
            // as part of disk.
            double cached = static_cast<double>(segment->Caches().Bytes());
            use.bufferDisk += cached;
            use.disk += cached;
            // A segment's table counts once, in memory when it is resident and on disk otherwise.
            if (segment->Resident())
                use.resident += static_cast<double>(segment->TableBytes());
            else
                use.disk += static_cast<double>(segment->TableBytes());
        }
    }
    // Only memory goes into the total; disk and bufferDisk stay out. The loop below adds the
    // fields.
    use.total = use.resident + use.buffers;
    for (long f = 0; f < db.numDatabaseFields; f++) {
        use.perField.push_back(FieldMemory(db, f));
        use.total += use.perField.back();
    }
    return use;
}

// Elapsed seconds of the target's work: from the operation's start, or from
// the bar's start when no operation set one.
long Elapsed(const ProgressState& p, time_t now) {
    time_t from = p.startTime != 0 ? p.startTime : p.barStartTime;
    return static_cast<long>(now - from);
}

// Projects the whole duration from the share done and takes off the time spent, counted from the
// bar's start and not the operation's. After 30 seconds at 25 of 100 the whole is 30 * 100 / 25 =
// 120, so 90 remain. At value 0 there is no rate to project from, and the answer is 0. Without a
// positive maximum the result means nothing, so callers show it only when maximum is above 0.
long Remaining(const ProgressState& p, double value, time_t now) {
    if (value == 0) return 0;
    double s = static_cast<double>(now - p.barStartTime);
    return static_cast<long>(std::trunc(s * p.maximum / value) - s);
}

// Rounds down, so 99.9 of 100 is still 99 and 2 of 3 is 66. The maximum must not be 0; callers
// test it first.
long Percent(double value, double maximum) { return static_cast<long>(std::trunc(100.0 * value / maximum)); }

// Sets three language variables whose names end in prefix: 3725 seconds with ELAPSED give
// HOURS_ELAPSED 1, MINUTES_ELAPSED 2 and SECONDS_ELAPSED 5. Hours are not wrapped into days.
// Callers set them just before they write the text that shows the time.
void SetTimeLocals_E(GlobalsStruct& gs, ConfigStruct& cs, const char* prefix, long seconds) {
    const char* parts[] = {"HOURS_", "MINUTES_", "SECONDS_"};
    long values[] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
    for (int i = 0; i < 3; i++) {
        SetLanguageModuleLocalVariable_E(gs, cs, (sstring(parts[i]) + prefix).c_str(), LongText(values[i]));
        if (gs.errorFlag) return;
    }
}

// A line of a web run's own progress. The head opens the response's first
// line only; the first line is padded for browsers that wait for a
// kilobyte or more before they show anything, later ones show at once.
void WebLine_E(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct* t, double value) {
    bool first = gs.progressLines == 0;
    // A response whose page has already been sent gets no head, even for its first line.
    if (first && !gs.pageSent)
        AddToCGIPage_E(gs, cs, "<html><head><title>Quorvel</title></head><body bgcolor=#ffffff>\n");
    if (gs.errorFlag) return;
    sstring id = NewProgressLineId(gs);
    AddToCGIPage_E(gs, cs, "<font id=", id.c_str(), " size=-2 color=#000000>", HTMLEscape(t->progress.title).c_str(),
                   ": ");
    if (gs.errorFlag) return;
    // Without a maximum there is no share to compute, so the line only says that work goes on.
    if (t->progress.maximum > 0) {
        AddToCGIPage_E(gs, cs, LongText(Percent(value, t->progress.maximum)).c_str());
        if (!gs.errorFlag) AddToCGIPageProcessed_E(gs, cs, "{PERCENT_DONE}");
    } else {
        AddToCGIPage_E(gs, cs, "processing...");
    }
    if (!gs.errorFlag) AddToCGIPage_E(gs, cs, "<br></font>\n");
    if (!gs.errorFlag && first) FlushCGIPage_E(gs, cs);
}

// Rewrites the line in place: it writes as many backspaces as the last line had characters, then
// the new line, and keeps the new length for the next call. That length lives in gs and not in t,
// because it describes what stands on gs's console.
void ConsoleLine(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct* t, double value, long elapsed, long remaining,
                 const DatabaseUse& use) {
    std::ostream* out = OutputStreamWithVerbose(gs, cs, -1);
    if (!out) return;
    sstring memory = HitsOrBytes(cs, false, use.total, true, false, true);
    sstring disk = HitsOrBytes(cs, false, use.disk, true, false, true);
    // Without a maximum no time can be projected; the -1 makes ConsoleProgressLine print question
    // marks instead.
    std::string line = ConsoleProgressLine(t->progress.title.c_str(), value, t->progress.maximum,
                                           t->progress.entriesProcessed, elapsed,
                                           t->progress.maximum > 0 ? remaining : -1, memory.c_str(), disk.c_str());
    // A line of 60 characters gets 19 blanks, which cover the end of a longer line written before
    // it. Lines past 79 characters are not cut. The padding has to be part of the length stored
    // below, or the next call would go back too few characters.
    if (line.size() < 79) line.append(79 - line.size(), ' ');
    *out << std::string(gs.progress.consoleLineLength, '\b') << line;
    // The line ends without a line feed, so it could otherwise stay in the stream's buffer unseen.
    out->flush();
    gs.progress.consoleLineLength = line.size();
}

// Builds the address that the status page reloads from. For an idle target it is only that of the
// status configuration file, which leads away from the status display. For a busy one it adds the
// target's page id after "__id_", the prefix that ShowConfigurationStatus_E tests for, and carries
// the viewer's choice of details as t or f. The file name in gs.progress must be set by then;
// GenerateProgressDisplay_E sees to that.
sstring StatusURL(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct* t, bool inUse, bool admin) {
    sstring url = gs.programName + "?rfcf+%22" + EscapeSpaces(gs.progress.statusConfigFile) + "%22";
    if (!inUse) return url;
    url += sstring("+scs+__id_") + t->statusPageId + "+sapi+" + (cs.show_advanced_progress_info ? "t" : "f");
    if (admin) url += "+iso+admin";
    return url;
}

// The label must bring the opening tags of the row up to the value's cell, since only the closing
// ones are added here. The label goes through the call that expands names in braces; the value is
// written as it stands.
void Row_E(GlobalsStruct& gs, ConfigStruct& cs, const char* label, const sstring& value) {
    AddToCGIPageProcessed_E(gs, cs, label);
    if (!gs.errorFlag) AddToCGIPage_E(gs, cs, value.c_str(), "</td></tr>\n");
}

// The details table of a full display.
void Details_E(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct* t, bool embedded, bool inUse,
               bool scan, long elapsed, long remaining, const DatabaseUse& use) {
    AddToCGIPage_E(gs, cs, "<hr>\n", "<table border=0 cellpadding=10><tr><td>\n", "<center>\n", "<table border=0>\n");
    if (gs.errorFlag) return;
    const ProgressState& p = t->progress;
    // Counts, speed and times describe work under way, so an idle configuration shows only the
    // database figures.
    if (inUse) {
        Row_E(gs, cs, "<tr><td>{LOG_ENTRIES_PROCESSED_LABEL}: </td><td>", LongText(p.entriesProcessed));
        if (!gs.errorFlag && !embedded)
            Row_E(gs, cs, "<tr><td>{LOG_ENTRIES_ACCEPTED_LABEL}: </td><td>", LongText(t->acceptedEntries));
        if (gs.errorFlag) return;
        SetTimeLocals_E(gs, cs, "ELAPSED", elapsed);
        if (!gs.errorFlag)
            AddToCGIPageProcessed_E(gs, cs, "<tr><td>{TIME_ELAPSED_LABEL}: </td><td>{TIME_ELAPSED}</td></tr>\n");
        if (!gs.errorFlag)
            SetLanguageModuleLocalVariable_E(gs, cs, "ENTRIES_PER_SECOND",
                                             LongText(EntriesPerSecond(p.entriesProcessed, elapsed)));
        if (!gs.errorFlag)
            AddToCGIPageProcessed_E(
                gs, cs, "<tr><td>{PROCESSING_SPEED_LABEL}: </td><td> {ENTRIES_PER_SECOND_VALUE}</td></tr>\n");
        if (gs.errorFlag) return;
        // The projection divides the work by its maximum, so the row is left out when none is
        // known.
        if (p.maximum > 0) {
            SetTimeLocals_E(gs, cs, "REMAINING", remaining);
            if (!gs.errorFlag)
                AddToCGIPageProcessed_E(
                    gs, cs, "<tr><td>{ESTIMATED_TIME_REMAINING_LABEL}: </td><td>{TIME_REMAINING}</td></tr>\n");
            if (gs.errorFlag) return;
        }
    }
    auto bytes = [&](double n) { return HitsOrBytes(cs, false, n, true, false, false); };
    // The embedded box gives one total, and the full page splits it up. A scan gets no breakdown:
    // GenerateProgressDisplay_E does not measure a database for it, so all figures in use would be
    // 0.
    if (embedded) {
        Row_E(gs, cs, "<tr><td>{MEMORY_USED_BY_DATABASE}:</td><td>", bytes(use.total));
    } else if (!scan) {
        Row_E(gs, cs, "<tr><td>{DISK_USED_BY_ENTRIES}:</td><td>", bytes(use.disk));
        if (!gs.errorFlag) Row_E(gs, cs, "<tr><td>{MEMORY_USED_BY_RESIDENT_ENTRIES}:</td><td>", bytes(use.resident));
        // The write buffer rows appear only for a database that has such a buffer configured.
        if (!gs.errorFlag && t->dbInfo && t->dbInfo->database_disk_write_buffer_size > 0) {
            Row_E(gs, cs, "<tr><td>{MEMORY_USED_BY_WRITE_BUFFER}:</td><td>", bytes(use.buffers));
            if (!gs.errorFlag) Row_E(gs, cs, "<tr><td>{DISK_USED_BY_WRITE_BUFFER}:</td><td>", bytes(use.bufferDisk));
        }
        for (size_t f = 0; f < use.perField.size() && !gs.errorFlag; f++) {
            // The field numbers belong to the target's database, so the lookup runs on the
            // target's record. A failure is flagged there, which is why t's errorFlag is tested
            // here and not that of gs.
            sstring name = GetFieldNameFromDBFieldNum_E(*t, *t->config, static_cast<long>(f));
            if (t->errorFlag) return;
            SetLanguageModuleLocalVariable_E(gs, cs, "FIELD_NAME", name);
            if (!gs.errorFlag) AddToCGIPageProcessed_E(gs, cs, "<tr><td>{MEMORY_USED_BY_FIELD_NAMES}:</td>");
            if (!gs.errorFlag) AddToCGIPage_E(gs, cs, "<td>", bytes(use.perField[f]).c_str(), "</td></tr>\n");
        }
    }
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</table>\n");
    if (!gs.errorFlag && embedded) {
        // The link names the configuration instead of a page id, so it does not depend on one
        // run's page.
        sstring link = gs.programName + "?scs+%22" + EscapeSpaces(t->config->config_name) + "%22+iso+admin";
        AddToCGIPage_E(gs, cs, "<center><a href=\"", HTMLEscape(link).c_str(), "\">");
        if (!gs.errorFlag) AddToCGIPageProcessed_E(gs, cs, "{MORE_INFORMATION}</a></center><p>\n");
        if (!gs.errorFlag) AddToCGIPage_E(gs, cs, "</center>\n");
    }
    if (!gs.errorFlag) AddToCGIPage_E(gs, cs, "</td></tr></table>\n");
}

// A whole status display: a page that may reload itself, or a box inside
// the administration page.
void FullDisplay_E(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct* t, double value, bool embedded, bool refresh,
                   bool admin, long elapsed, long remaining, const DatabaseUse& use) {
    ConfigStruct& tcs = *t->config;
    const ProgressState& p = t->progress;
    // Read once, so that heading, bar, details and reload agree with each other even if the run
    // ends while the page is written.
    const bool inUse = t->GetActivelyInUse();
    const bool scan = tcs.internal_scratch_option == "scanlog";
    SetLanguageModuleLocalVariable_E(gs, cs, "CONFIGURATION_STATUS_CONFIGNAME", tcs.config_name);
    if (gs.errorFlag) return;
    sstring url, meta;
    // A busy run's page reloads after the target's interval. Once the target is idle the wait is
    // 0, and StatusURL gives the short address, so the browser leaves the status page at once. An
    // administration display without refresh gets no address, and so neither the reload tag nor
    // the link near the end.
    if (refresh || (!inUse && !admin)) {
        url = StatusURL(gs, cs, t, inUse, admin);
        sstring wait = refresh && inUse ? LongText(tcs.progress_page_interval) : sstring("0");
        meta = sstring("<meta http-equiv=\"Refresh\" content=\"") + wait + "; URL=" + HTMLEscape(url) + "\">\n";
    }
    if (!embedded) {
        AddToCGIPage_E(gs, cs, "<html><head>\n", meta.c_str());
        if (!gs.errorFlag) AddToCGIPageProcessed_E(gs, cs, "<title>{CONFIGURATION_STATUS_TITLE}");
        if (!gs.errorFlag && p.maximum > 0)
            AddToCGIPage_E(gs, cs, ": ", LongText(Percent(value, p.maximum)).c_str(), "%");
        if (!gs.errorFlag) AddToCGIPage_E(gs, cs, "</title></head><body bgcolor=#ffffff>\n");
        if (!gs.errorFlag && !admin) {
            const char* state = gs.generatingStatistics ? "<center>{STATS_PAGE_BEING_COMPUTED}</center><p>\n"
                                : scan                  ? "<center>{LOG_BEING_SCANNED}</center><p>\n"
                                                        : "<center>{LOG_BEING_PROCESSED}</center><p>\n";
            AddToCGIPageProcessed_E(gs, cs, state);
        }
        if (!gs.errorFlag)
            AddToCGIPage_E(gs, cs, "<center>\n", "<table cellpadding=0 border=1>\n", "<tr><td bgcolor=#ffffff>\n");
    }
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<table border=0 width=100%><tr><td align=center bgcolor=#d0d0ff>\n");
    if (!gs.errorFlag) AddToCGIPageProcessed_E(gs, cs, "<b>{CONFIGURATION_STATUS}</b></td></tr></table>\n");
    if (!gs.errorFlag) AddToCGIPage_E(gs, cs, "<table border=0 cellpadding=10 width=100%><tr><td>\n");
    if (gs.errorFlag) return;
    if (inUse) {
        AddToCGIPage_E(gs, cs, "<center><b>", HTMLEscape(p.title).c_str(), "</b></center><p>\n");
        if (!gs.errorFlag && p.maximum > 0) {
            // The bar is two cells that together are 300 wide: 45 of 120 gives 112.5, cut to 112,
            // and leaves 188. GenerateProgressDisplay_E has already capped value at the maximum,
            // so the second width does not fall below 0.
            long w = static_cast<long>(std::trunc(300.0 * value / p.maximum));
            sstring done = LongText(w), left = LongText(300 - w);
            AddToCGIPage_E(gs, cs, "<center>\n", "<table cellspacing=0 cellpadding=0 border=1><tr><td>\n",
                           "<table cellspacing=0 cellpadding=0 border=0><tr>\n");
            if (!gs.errorFlag)
                AddToCGIPage_E(gs, cs, ("<td bgcolor=#404040 width=" + done + " height=10><spacer type=block width=" +
                                        done + " height=10></td>")
                                           .c_str());
            if (!gs.errorFlag)
                AddToCGIPage_E(gs, cs, ("<td bgcolor=#c0c0f0 width=" + left + " height=10><spacer type=block width=" +
                                        left + " height=10></td>\n")
                                           .c_str());
            if (!gs.errorFlag)
                AddToCGIPage_E(gs, cs, "</tr></table>\n", "</td></tr></table>\n", "</center><p>\n");
        }
    } else {
        AddToCGIPageProcessed_E(gs, cs, "<center>{CONFIGURATION_IDLE}</center>\n");
    }
    if (!gs.errorFlag) AddToCGIPage_E(gs, cs, "</td></tr></table>\n");
    if (gs.errorFlag) return;
    // The turn-down comes from a function pointer in floorServices; where none is set, the page
    // simply has no such link.
    if (refresh && !gs.generatingStatistics && floorServices.turnDownAnnotation_E) {
        // Details on or off; the link reopens the status of the same configuration.
        AddToCGIPage_E(gs, cs, "&nbsp;\n");
        const char* label = ProcessDocPageForPage_E(gs, cs, "{DETAILS_LABEL}");
        if (gs.errorFlag) return;
        PageDescriptor allRoots(gs, cs);
        cs.read_from_config_file = gs.progress.statusConfigFile;
        sstring extra = sstring("+scs+%22") + EscapeSpaces(tcs.config_name) + "%22";
        floorServices.turnDownAnnotation_E(gs, cs, allRoots, false, "sapi", cs.show_advanced_progress_info, extra,
                                           label);
        if (gs.errorFlag) return;
    }
    // Carries the viewer's choice of details over to the run shown. The setting is read into the
    // target's configuration with the target's record, so an error is flagged in t. Once both
    // agree, later displays skip this step.
    if (tcs.show_advanced_progress_info != cs.show_advanced_progress_info) {
        sstring text = OptionSetting("show_advanced_progress_info", cs.show_advanced_progress_info ? "t" : "f");
        ReadConfigString_E(*t, tcs, text, "(turning on sapi)", true, false, false, false);
        if (t->errorFlag) return;
        tcs.show_advanced_progress_info = cs.show_advanced_progress_info;
    }
    if (cs.show_advanced_progress_info && !gs.generatingStatistics) {
        Details_E(gs, cs, t, embedded, inUse, scan, elapsed, remaining, use);
        if (gs.errorFlag) return;
    }
    if (!embedded) AddToCGIPage_E(gs, cs, "</td></tr></table>\n");
    if (!gs.errorFlag) AddToCGIPage_E(gs, cs, "</center><br>\n");
    if (!gs.errorFlag && !admin) AddToCGIPageProcessed_E(gs, cs, "<p><center>{BUILD_TOO_SLOW}</center>\n");
    // The address is filled only when the page reloads or the viewer is to be led on, so the link
    // appears in just those cases. It gives the reader a way to reload by hand.
    if (!gs.errorFlag && url.length() > 0) {
        AddToCGIPage_E(gs, cs, "<center>\n");
        if (!gs.errorFlag) AddToCGIPageProcessed_E(gs, cs, "{REFRESH_LINK_START}");
        if (!gs.errorFlag) AddToCGIPage_E(gs, cs, HTMLEscape(url).c_str());
        if (!gs.errorFlag) AddToCGIPageProcessed_E(gs, cs, "{REFRESH_LINK_END}");
        if (!gs.errorFlag) AddToCGIPage_E(gs, cs, "</center><br>\n");
    }
    if (gs.errorFlag) return;
    if (!embedded) {
        AddToCGIPage_E(gs, cs, "</body>\n");
        // Repeats the reload tag in a second head after the body. It is never empty here, because
        // refresh alone is enough to fill it above.
        if (!gs.errorFlag && refresh && inUse) AddToCGIPage_E(gs, cs, "<head>\n", meta.c_str(), "</head>\n");
        if (!gs.errorFlag) CloseCGIPage_E(gs, cs);
    }
    // Reached only when the whole display was written without an error in gs.
    if (!gs.errorFlag) gs.progressPageClosed = true;
}

}  // namespace

// Hours grow past two digits instead of wrapping: 3661 seconds give 01:01:01 and 360000 give
// 100:00:00, so callers cannot count on a fixed width.
std::string ElapsedText(long seconds) {
    char text[64];
    snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// Whole division, so 500 entries in 3 seconds give 166. Taking anything below 2 as 1 also keeps an
// elapsed time of 0 from dividing by zero.
long EntriesPerSecond(long entries, long elapsedSeconds) { return entries / (elapsedSeconds > 1 ? elapsedSeconds : 1); }

// Writes the line with an empty bar first and then fills the cells by position. The part before
// the bar must therefore stay two characters wide: one for the title and one for the bracket.
std::string ConsoleProgressLine(const char* title, double value, double maximum, long entries, long elapsed,
                                long remaining, const char* memory, const char* disk) {
    std::string pct = maximum > 0 ? std::to_string(Percent(value, maximum)) : "??";
    // A one-digit share gets a blank in front, so the text behind it does not shift between 9 and
    // 10.
    if (pct.size() == 1) pct = " " + pct;
    // A missing or empty title still takes up its character, which keeps the cells in place.
    std::string line(1, title && *title ? *title : ' ');
    line += "[" + std::string(20, ' ') + "]" + pct + "% " + std::to_string(entries) + "lns E" + ElapsedText(elapsed) +
            " R" + (remaining >= 0 ? ElapsedText(remaining) : std::string("??:??:??")) + " " + memory + "/" + disk;
    if (maximum > 0) {
        // One cell stands for a twentieth of the maximum. With 37 of 100, x is 7.4 and n is 7:
        // characters 2 to 8 become '#', and the 0.4 left over puts a '-' into character 9.
        double x = 20.0 * value / maximum;
        long n = static_cast<long>(std::floor(x));
        // The cells are characters 2 to 21, after the title's and the "[".
        for (long i = 2; i <= n + 1 && i <= 21; i++) line[static_cast<size_t>(i)] = '#';
        // A full bar has n = 20, and the next cell would be character 22, the closing bracket. The
        // bound keeps the partial mark off it.
        if (n >= 0 && n + 2 <= 21) {
            if (x - n > 2.0 / 3.0)
                line[static_cast<size_t>(n + 2)] = '=';
            else if (x - n > 1.0 / 3.0)
                line[static_cast<size_t>(n + 2)] = '-';
        }
    }
    return line;
}

// Output goes to gs even when the figures are those of another run, as when a status request looks
// at a resident configuration. The plain web line is decided first, then whether a console display
// is wanted at all; only then are the time and the database measured.
void GenerateProgressDisplay_E(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct* target, double value,
                               bool embedded, bool refresh, bool admin) {
    // Without a target the run shows itself.
    GlobalsStruct* t = target ? target : &gs;
    ConfigStruct& tcs = t->config ? *t->config : cs;
    // Pages are never pushed: a run's own progress is a line added to its
    // response.
    if (gs.webMode && !embedded && !refresh && !admin) {
        WebLine_E(gs, cs, t, value);
        return;
    }
    if (!gs.webMode && !tcs.use_progress_bar) return;
    // Keeps the bar within its width and the projected time from turning negative: 120 of 100
    // becomes 100, and Remaining then gives 0. A negative maximum caps nothing.
    if (t->progress.maximum >= 0 && value > t->progress.maximum) value = t->progress.maximum;
    // The name is made once and kept in gs, because both the reload address and the details link
    // carry it. It has to exist before FullDisplay_E builds either.
    if (gs.webMode && gs.progress.statusConfigFile.length() == 0) {
        gs.progress.statusConfigFile = GetTempConfigFilename_E(gs, cs, ConfigurationName(gs, cs));
        if (gs.errorFlag) return;
    }
    // Both times are taken from the same moment, so they fit together on the display.
    time_t now = time(nullptr);
    long elapsed = Elapsed(t->progress, now);
    long remaining = Remaining(t->progress, value, now);
    DatabaseUse use;
    // For a scan, or without segments, use keeps its zeros.
    if (!(tcs.internal_scratch_option == "scanlog") && t->dbInfo && t->dbInfo->segments)
        use = MeasureDatabase(*t->dbInfo);
    if (gs.webMode)
        FullDisplay_E(gs, cs, t, value, embedded, refresh, admin, elapsed, remaining, use);
    else
        ConsoleLine(gs, cs, t, value, elapsed, remaining, use);
}

// Works on whichever record it is given. Here it marks a run as cancelled, and with kNoErrorExit
// it ends a request that has already been answered.
void ForceError(GlobalsStruct& gs, ConfigStruct& cs, const char* message) {
    *gs.errorStream << message;
    MarkError(gs, cs);
}

// A page id is answered with a copy of the stored page, and a busy resident configuration with a
// fresh display. For an idle one no page is written here: the settings of the request are changed
// so that the configuration page or the main menu comes next. A name that is not resident is an
// error.
void ShowConfigurationStatus_E(GlobalsStruct& gs, ConfigStruct& cs) {
    GlobalsStruct* master = gs.master;
    // The stored status pages are asked of the master record, so a run without one, or the master
    // itself, cannot answer.
    if (!master || master == &gs) {
        FailWith(gs, cs, "{ERROR_PROCESS_CGI}");
        return;
    }
    const sstring& value = cs.show_configuration_status;
    if (StartsWith(value, "__id_")) {
        StartCGIPage_E(gs, cs);
        if (gs.errorFlag) return;
        // The 5 is the length of the prefix: "__id_42" asks for page "42". An id without a page
        // adds nothing, and the answer is sent all the same.
        PageBuffer* page = master->GetStatusPageBuffer(value.substr(5));
        if (page) AddToCGIPage_E(gs, cs, page->GetString());
        if (gs.errorFlag) return;
        SendCGIPage_E(gs, cs, false);
        if (gs.errorFlag) return;
        // The answer is out; marking an error keeps the rest of the request from going on.
        ForceError(gs, cs, kNoErrorExit);
        return;
    }
    GlobalsStruct* resident = GetResidentConfigByName(gs, value);
    if (!resident) {
        // The name comes from a link, which may be older than the server's memory.
        FailWith(gs, cs, "{ERROR_NO_RESIDENT_CONFIGURATION}", {value});
        return;
    }
    if (resident->GetActivelyInUse()) {
        StartCGIPage_E(gs, cs);
        if (gs.errorFlag) return;
        // With refresh set and admin not, the page reloads itself for as long as the configuration
        // is busy.
        GenerateProgressDisplay_E(gs, cs, resident, resident->progress.value, false, true, false);
        if (gs.errorFlag) return;
        SendCGIPage_E(gs, cs, false);
        return;
    }
    // After a save this returns without writing or changing anything; a scan goes on, because its
    // findings still have to be shown.
    if (resident->saveClicked && !(cs.internal_scratch_option == "scanlog")) return;
    const char* label = "(internal config; switching to configpage)";
    // The empty show_configuration_status takes the status request itself out of the settings,
    // which would otherwise still ask for this display.
    sstring toConfigPage = OptionSetting("interview", "configpage") + OptionSetting("interview_page", "configpage") +
                           OptionSetting("active_category", "overview") +
                           OptionSetting("show_configuration_status", "");
    // A configuration page shows what only the administrator may see: another
    // machine goes on to the main menu, which asks for the password.
    bool exempt = IsPasswordExempt(gs, cs);
    if (gs.errorFlag) return;
    if (!gs.passwordGiven && !exempt) {
        // Only the status request is cleared on this path. The resident configuration's file is
        // not read, so nothing of it reaches the request before the password has been given.
        ReadConfigString_E(gs, cs, OptionSetting("show_configuration_status", ""), label, true, false, false, false);
        if (!gs.errorFlag) CopyConfigToGlobals_E(gs, cs);
        return;
    }
    // The page is that of the resident configuration, read from its file.
    ReadRequestConfigFile_E(gs, cs, value);
    if (gs.errorFlag) return;
    // Noted before the settings are read, because for a scan they clear this very option, while
    // the last step still needs to know.
    bool scan = cs.internal_scratch_option == "scanlog";
    if (scan) toConfigPage += OptionSetting("internal_scratch_option", "");
    ReadConfigString_E(gs, cs, toConfigPage, label, true, false, false, false);
    if (gs.errorFlag) return;
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    // The dispatcher shows the configuration page with what the scan found.
    if (scan) gs.scanLogInfo = resident->scanLogInfo;
}

// Marks the error in the target's record first and then answers through gs; it does not wait for
// the run to stop. A missing target, or one without a configuration, is not marked, but the
// browser gets the same page.
void CancelProcessing_E(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct* target) {
    if (target && target->config) ForceError(*target, *target->config, "Cancelled thread");
    StartCGIPage_E(gs, cs);
    const char* const pieces[] = {"<html><head><title>Cancelled</title></head>\n",
                                  "<body bgcolor=#ffffff>\n",
                                  "<center>\n",
                                  "<br><br><br><font size=+2>Operation Cancelled</font>\n",
                                  "<br><br>Please click your browser's Back button several times,\n",
                                  "to go back past the progress page(s) and return\n",
                                  "to the page where you started this operation.</br>\n",
                                  "</body>\n"};
    // The test stands before each piece, so a failure of StartCGIPage_E is caught as well.
    for (const char* piece : pieces) {
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, piece);
    }
    if (gs.errorFlag) return;
    SendCGIPage_E(gs, cs, false);
    if (gs.errorFlag) return;
    // Ends this request after its answer; the target was already marked above with a message of
    // its own.
    ForceError(gs, cs, kNoErrorExit);
}
