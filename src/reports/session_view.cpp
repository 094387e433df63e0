#include "reports/session_view.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "database/hit_queries.h"
#include "database/itemnums.h"
#include "database/xref_group.h"
#include "foundation/config_struct.h"
#include "foundation/connection.h"
#include "foundation/date_time.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/page_buffer.h"
#include "foundation/page_output.h"
#include "foundation/progress_bar.h"
#include "foundation/text_helpers.h"
#include "reports/field_limit.h"
#include "reports/page_descriptor.h"
#include "reports/sort_orders.h"
#include "reports/table_columns.h"

namespace {

// Hits further apart than this start a new session.
const int64_t kSessionGapSeconds = 3600;

// What the walk has found so far, and the session being built.
struct SessionInfo {
    long hostField = -1;
    long dateField = -1;
    bool showHits = false;
    bool showBytes = false;

    // A hierarchy too coarse for sessions ends the whole walk with a hint.
    bool stop = false;
    bool shallowHostFound = false;
    sstring shallowHost;
    bool shallowDateFound = false;

    int64_t hosts = 0;
    int64_t sessions = 0;
    int64_t totalDuration = 0;
    double totalHits = 0;
    double totalBytes = 0;

    sstring currentHost;
    // A flag rather than a sentinel time, so a hit at time 0 counts.
    bool sessionHasHit = false;
    double sessionHits = 0;
    double sessionBytes = 0;
    int64_t sessionStart = 0;
    int64_t sessionEnd = 0;
    int64_t lastHitTime = 0;

    int64_t rowsWritten = 0;
    int64_t collapsedSessions = 0;
    double collapsedHits = 0;
    double collapsedBytes = 0;
};

void AddCountCells(GlobalsStruct& gs, ConfigStruct& cs, const SessionInfo& info, double hits, double bytes,
                   double factor) {
    if (info.showHits) AddToCGIPage_E(gs, cs, CountCell(cs, true, hits, factor, false).c_str());
    if (info.showBytes) AddToCGIPage_E(gs, cs, CountCell(cs, false, bytes, factor, false).c_str());
}

void ResetSession(SessionInfo& info) {
    info.sessionHasHit = false;
    info.sessionHits = 0;
    info.sessionBytes = 0;
    info.sessionStart = 0;
    info.sessionEnd = 0;
    info.lastHitTime = 0;
}

sstring TimeText(int64_t t) {
    char text[kDateTimeItemSize];
    TimeToDateTimeItem(static_cast<time_t>(t), text);
    return sstring(text);
}

// Ends the session being built: counts it and writes its row, or adds it to
// the other sessions once the table is full. A session without a hit is no session.
void GenerateSessionTableRow_E(GlobalsStruct& gs, ConfigStruct& cs, SessionInfo& info) {
    if (gs.errorFlag || !info.sessionHasHit) return;
    info.sessions++;
    info.totalHits += info.sessionHits;
    info.totalBytes += info.sessionBytes;
    DoAdvanceProgressBar_E(gs, cs, cs.count_hits ? info.totalHits : info.totalBytes);
    if (gs.errorFlag) return;
    int64_t duration = info.sessionEnd - info.sessionStart;
    info.totalDuration += duration;

    // Up to max_hits_table_rows + 1 rows, as this table always showed.
    if (info.rowsWritten > cs.max_hits_table_rows) {
        info.collapsedHits += info.sessionHits;
        info.collapsedBytes += info.sessionBytes;
        info.collapsedSessions++;
    } else {
        sstring durationText = DurationFromSeconds_E(gs, cs, static_cast<unsigned long>(duration));
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "<tr><td bgcolor=#f0f0f0>\n", HTMLEscape(info.currentHost).c_str(), "</td>\n");
        AddToCGIPage_E(gs, cs, "<td align=right bgcolor=#f0f0f0>", TimeText(info.sessionStart).c_str(), "</td>\n");
        AddToCGIPage_E(gs, cs, "<td align=right bgcolor=#f0f0f0>", TimeText(info.sessionEnd).c_str(), "</td>\n");
        AddToCGIPage_E(gs, cs, "<td bgcolor=#f0f0f0>", durationText.c_str(), "</td>\n");
        AddCountCells(gs, cs, info, info.sessionHits, info.sessionBytes, 0.95);
        AddToCGIPage_E(gs, cs, "</tr>\n");
        info.rowsWritten++;
    }
    ResetSession(info);
}

// What the walk knows of one date/time leaf: its place in time order, its
// time, and whether it is coarser than a minute.
struct DateLeaf {
    bool known = false;
    bool shallow = false;
    std::array<long, 6> order = {};
    int64_t time = 0;
};

// Looks the leaf up once; false after an error.
bool LearnDateLeaf_E(GlobalsStruct& gs, ConfigStruct& cs, long dateField, unsigned long item, DateLeaf& leaf) {
    if (leaf.known) return true;
    const char* text = GetItemFromNum_E(gs, cs, dateField, item);
    if (gs.errorFlag) return false;
    leaf.known = true;
    // The first digit of the minutes: a leaf without it is coarser than a minute.
    if (std::strlen(text) < 16 || text[15] == '_') {
        leaf.shallow = true;
        return true;
    }
    std::array<long, 6>& k = leaf.order;
    GetYearMonthDayHourMinSec_E(gs, cs, text, k[0], k[1], k[2], k[3], k[4], k[5]);
    if (gs.errorFlag) return false;
    leaf.time = DateTimeToTimeT_E(gs, cs, text);
    return !gs.errorFlag;
}

// Adds one hit time of the current host, ending the session before it when
// the gap is too long.
void AddHitToSession_E(GlobalsStruct& gs, ConfigStruct& cs, SessionInfo& info, int64_t t, const HitsInfo& counts) {
    if (info.sessionHasHit && t - info.lastHitTime > kSessionGapSeconds) {
        GenerateSessionTableRow_E(gs, cs, info);
        if (gs.errorFlag) return;
    }
    if (!info.sessionHasHit) {
        info.sessionStart = t;
        info.sessionEnd = t;
        info.sessionHasHit = true;
    }
    if (t < info.sessionStart) info.sessionStart = t;
    if (t > info.sessionEnd) info.sessionEnd = t;
    info.lastHitTime = t;
    info.sessionHits += counts.hits;
    info.sessionBytes += counts.bytes;
}

// Whether a limit is one item without subitems: the walk reaches it
// without asking for its hits.
bool SingleLeaf_E(GlobalsStruct& gs, const FieldLimit& limit, unsigned long& item) {
    if (limit.items.size() != 1) return false;
    FieldLimit copy(limit);
    if (copy.GetFirstSubitem_E() != 0 || gs.errorFlag) return false;
    item = limit.items[0];
    return true;
}

// The hosts below the page's host limit in the order of the host tree, each
// with its hits in time order cut into sessions. The hits of every host and
// date/time leaf come from the cross-reference group at once (probes of its
// sums under a narrow limit, else one pass), never a query per host and date.
void ComputeSessions_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, const HitQuery& query,
                       SessionInfo& info) {
    FieldLimit hostLimit(*page.GetFieldLimit(info.hostField));
    FieldLimit dateLimit(*page.GetFieldLimit(info.dateField));

    // A limit that is a single leaf is reached whatever its hits: a domain
    // as the host, or a date coarser than a minute, ends the walk at once.
    unsigned long onlyHost = 0, onlyDate = 0;
    const bool singleHost = SingleLeaf_E(gs, hostLimit, onlyHost);
    if (gs.errorFlag) return;
    const bool singleDate = SingleLeaf_E(gs, dateLimit, onlyDate);
    if (gs.errorFlag) return;
    bool dateLimitShallow = false;
    if (singleDate) {
        DateLeaf leaf;
        if (!LearnDateLeaf_E(gs, cs, info.dateField, onlyDate, leaf)) return;
        dateLimitShallow = leaf.shallow;
    }

    // Grouped by host in the host tree's order.
    std::vector<PairHits> pairs;
    PairHits_E(gs, cs, query, info.hostField, info.dateField, pairs);
    if (gs.errorFlag) return;
    if (singleHost && pairs.empty()) {
        // The one host is walked even without hits.
        PairHits none;
        none.a = onlyHost;
        pairs.push_back(none);
    }

    // Only the dates of the pairs are learnt, each kept once: a day of a
    // long log holds few. placeOf gives each date leaf its place in leaves
    // (0: the date 0 of a host without hits), in the order of the item
    // numbers, so that a host's dates lie near each other as they come.
    unsigned long lastDate = 0;
    for (const PairHits& pair : pairs) lastDate = std::max(lastDate, pair.b);
    std::vector<uint32_t> placeOf(lastDate + 1, 0);
    for (const PairHits& pair : pairs) placeOf[pair.b] = 1;
    placeOf[0] = 0;
    uint32_t learnt = 0;
    for (uint32_t& place : placeOf)
        if (place != 0) place = ++learnt;
    std::vector<DateLeaf> leaves(static_cast<size_t>(learnt) + 1);
    for (size_t item = 1; item < placeOf.size(); item++) {
        if (placeOf[item] == 0) continue;
        if (!LearnDateLeaf_E(gs, cs, info.dateField, item, leaves[placeOf[item]])) return;
    }
    auto leafOf = [&](unsigned long item) -> const DateLeaf& { return leaves[placeOf[item]]; };
    // Each host's hits in time order.
    for (size_t i = 0; i < pairs.size();) {
        size_t end = i;
        while (end < pairs.size() && pairs[end].a == pairs[i].a) end++;
        std::sort(pairs.begin() + static_cast<std::ptrdiff_t>(i), pairs.begin() + static_cast<std::ptrdiff_t>(end),
                  [&](const PairHits& x, const PairHits& y) {
                      const DateLeaf& dx = leafOf(x.b);
                      const DateLeaf& dy = leafOf(y.b);
                      if (dx.order != dy.order) return dx.order < dy.order;
                      return x.b < y.b;
                  });
        i = end;
    }

    // Whether the client has gone is asked every so many hosts.
    const unsigned kHostsBetweenChecks = 256;
    unsigned hostsWalked = 0;
    for (size_t i = 0; i < pairs.size() && !gs.errorFlag;) {
        if (++hostsWalked % kHostsBetweenChecks == 0 && ClientGone_E(gs, cs)) return;
        const unsigned long host = pairs[i].a;
        size_t end = i;
        while (end < pairs.size() && pairs[end].a == host) end++;
        const char* text = GetItemFromNum_E(gs, cs, info.hostField, host);
        if (gs.errorFlag) return;
        // The host hierarchy stops at domains: no single hosts to follow.
        if (text[0] == '.') {
            info.shallowHost = text;
            info.shallowHostFound = true;
            info.stop = true;
            return;
        }
        bool shallowDate = dateLimitShallow;
        for (size_t k = i; k < end && !shallowDate; k++) shallowDate = pairs[k].b != 0 && leafOf(pairs[k].b).shallow;
        if (shallowDate) {
            info.shallowDateFound = true;
            info.stop = true;
            return;
        }
        info.currentHost = text;
        ResetSession(info);
        int64_t sessionsBefore = info.sessions;
        for (size_t k = i; k < end && !gs.errorFlag; k++) {
            if (pairs[k].b == 0) continue;
            AddHitToSession_E(gs, cs, info, leafOf(pairs[k].b).time, pairs[k].counts);
        }
        if (gs.errorFlag) return;
        GenerateSessionTableRow_E(gs, cs, info);
        if (info.sessions > sessionsBefore) info.hosts++;
        i = end;
    }
}

void WriteTableHead_E(GlobalsStruct& gs, ConfigStruct& cs, const SessionInfo& info) {
    AddToCGIPage_E(gs, cs, "<table border=1>\n", "<tr>\n");
    AddToCGIPageProcessed_E(gs, cs, "<td bgcolor=#e0e0e0><b>{HOSTNAME_LABEL}</b></td>\n"
                                    "<td bgcolor=#e0e0e0>{START_LABEL}</td>\n"
                                    "<td bgcolor=#e0e0e0>{END_LABEL}</td>\n"
                                    "<td bgcolor=#e0e0e0>{DURATION_LABEL}</td>\n");
    if (info.showHits) AddToCGIPage_E(gs, cs, CountHeadingCell(cs, true).c_str());
    if (info.showBytes) AddToCGIPage_E(gs, cs, CountHeadingCell(cs, false).c_str());
    AddToCGIPage_E(gs, cs, "</tr>\n");
}

void WriteTableEnd_E(GlobalsStruct& gs, ConfigStruct& cs, const SessionInfo& info) {
    if (info.collapsedSessions > 0) {
        AddToCGIPage_E(gs, cs, "<tr><td bgcolor=#f0f0f0>\n");
        AddToCGIPageProcessed_E(gs, cs, "{OTHER_SESSIONS_LABEL}");
        AddToCGIPage_E(gs, cs, "</td>\n", "<td bgcolor=#f0f0f0></td>\n", "<td bgcolor=#f0f0f0></td>\n",
                       "<td bgcolor=#f0f0f0></td>\n");
        AddCountCells(gs, cs, info, info.collapsedHits, info.collapsedBytes, 0.95);
        AddToCGIPage_E(gs, cs, "</tr>\n");
    }
    sstring total = DurationFromSeconds_E(gs, cs, static_cast<unsigned long>(info.totalDuration));
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<tr><td bgcolor=#e0e0e0>\n");
    AddToCGIPageProcessed_E(gs, cs, "<b bgcolor=#e0e0e0>{TOTAL_LABEL}</b>");
    AddToCGIPage_E(gs, cs, "</td>\n", "<td bgcolor=#e0e0e0></td>\n", "<td bgcolor=#e0e0e0></td>\n");
    AddToCGIPage_E(gs, cs, "<td bgcolor=#e0e0e0><b>", total.c_str(), "</b></td>\n");
    AddCountCells(gs, cs, info, info.totalHits, info.totalBytes, 0.85);
    AddToCGIPage_E(gs, cs, "</tr>\n", "</table><p>\n");
}

void SummaryRow_E(GlobalsStruct& gs, ConfigStruct& cs, const char* label, const sstring& value) {
    AddToCGIPage_E(gs, cs, "<tr>\n");
    AddToCGIPageProcessed_E(gs, cs, sstring("<td bgcolor=#f0f0f0><b>") + label + ":</b></td>\n");
    AddToCGIPage_E(gs, cs, "<td bgcolor=#f0f0f0>", value.c_str(), "</td>\n", "</tr>\n");
}

// Hosts, sessions and averages; an average over no session is "-".
void WriteSummary_E(GlobalsStruct& gs, ConfigStruct& cs, const SessionInfo& info) {
    const bool none = info.sessions == 0;
    const double sessions = static_cast<double>(info.sessions);
    AddToCGIPage_E(gs, cs, "<center>\n", "<table border=0>\n");
    SummaryRow_E(gs, cs, "{TOTAL_UNIQUE_HOSTS_LABEL}", LongText(info.hosts));
    SummaryRow_E(gs, cs, "{TOTAL_SESSIONS_LABEL}", LongText(info.sessions));
    if (cs.count_hits) {
        sstring value = none ? sstring("-") : sstring(DoubleToString_E(gs, cs, info.totalHits / sessions));
        SummaryRow_E(gs, cs, "{AVERAGE_HITS_PER_SESSION_LABEL}", value);
    }
    if (cs.count_bandwidth) {
        sstring value = none ? sstring("-") : HitsOrBytes(cs, false, info.totalBytes / sessions, false, true, true);
        SummaryRow_E(gs, cs, "{AVERAGE_BYTES_PER_SESSION_LABEL}", value);
    }
    sstring average = none ? sstring("-")
                           : DurationFromSeconds_E(gs, cs, static_cast<unsigned long>(info.totalDuration / info.sessions));
    sstring sum = DurationFromSeconds_E(gs, cs, static_cast<unsigned long>(info.totalDuration));
    if (gs.errorFlag) return;
    SummaryRow_E(gs, cs, "{AVERAGE_SESSION_DURATION_LABEL}", average);
    SummaryRow_E(gs, cs, "{SUM_OF_SESSION_DURATIONS_LABEL}", sum);
    AddToCGIPage_E(gs, cs, "</table>\n", "<p><br>\n");
}

void KeepToolbarCounts(GlobalsStruct& gs, int64_t shown, int64_t collapsed) {
    gs.tableCountsKept = true;
    gs.tableRowsWritten = static_cast<long>(shown);
    gs.tableRemainderItems = static_cast<long>(collapsed);
}

}  // namespace

void GenerateSessionStatistics_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    if (gs.errorFlag) return;
    SessionInfo info;
    info.dateField = gs.specialDatabaseFieldNumbers[kSpecialDbDateTime];
    info.hostField = gs.specialDatabaseFieldNumbers[kSpecialDbHost];
    const long pageField = gs.specialDatabaseFieldNumbers[kSpecialDbPage];
    info.showHits = cs.show_num_entries_in_tables && cs.count_hits;
    info.showBytes = cs.show_bandwidth_in_tables && cs.count_bandwidth;

    HitQuery query = PageQuery_E(page);
    if (gs.errorFlag) return;
    XrefGroup* group = nullptr;
    const long count = static_cast<long>(query.size());
    if (info.dateField >= 0 && info.hostField >= 0 && pageField >= 0 && info.dateField < count &&
        info.hostField < count && pageField < count) {
        // The group must hold the three fields and every field the page limits.
        HitQuery required = query;
        required[static_cast<size_t>(info.hostField)].limited = true;
        required[static_cast<size_t>(pageField)].limited = true;
        group = FindXrefGroupForPage(gs, cs, required, static_cast<unsigned long>(info.dateField));
    }
    if (!group) {
        AddToCGIPageProcessed_E(gs, cs, "{INSUFFICIENT_DATABASE_STRUCTURE_FOR_SESSION}<p>");
        return;
    }

    HitsInfo pageCounts = Hits_E(gs, cs, query);
    if (gs.errorFlag) return;
    StartProgressBar(gs, cs, ProcessDocPage_E(gs, cs, "{MSG_COLLECTING_SESSION_INFORMATION}"),
                     static_cast<double>(static_cast<int64_t>(cs.count_hits ? pageCounts.hits : pageCounts.bytes)));
    if (gs.errorFlag) return;

    BufferedOutput table(gs, cs);
    WriteTableHead_E(gs, cs, info);
    if (gs.errorFlag) return;
    ComputeSessions_E(gs, cs, page, query, info);
    if (gs.errorFlag) return;
    if (!info.stop) WriteTableEnd_E(gs, cs, info);
    if (gs.errorFlag) return;
    table.Restore();
    FinishProgressBar_E(gs, cs);
    if (gs.errorFlag) return;

    if (info.shallowHostFound || info.shallowDateFound) {
        if (info.shallowHostFound) {
            SetLanguageModuleLocalVariable_E(gs, cs, "SUMMARY_TABLE_SHALLOW_HOST_HINT_FOUND_HOST", info.shallowHost);
            AddToCGIPageProcessed_E(gs, cs, "{SUMMARY_TABLE_SHALLOW_HOST_HINT}<p>");
        } else {
            AddToCGIPageProcessed_E(gs, cs, "{SUMMARY_TABLE_SHALLOW_DATE_HINT}<p>");
        }
        KeepToolbarCounts(gs, 0, 0);
        return;
    }

    WriteSummary_E(gs, cs, info);
    AddToCGIPage_E(gs, cs, table.Text(), "</center><p>\n");
    KeepToolbarCounts(gs, info.rowsWritten, info.collapsedSessions);
}
