/*
 * Produces item labels for statistics tables and the links from one statistics page to another.
 * GenerateHTMLLabel_E drives a cell: MakeLabelAndLink_E decides on label and link, RedirectLink_E
 * may replace the link, and then icons, the shortened name and a weekday or domain description go
 * out in that order. Online links are queries that carry the page's limits; offline links come
 * from ReportPageLink, and making one also registers its page in the shared StaticPages queue.
 * Failures are reported through gs.errorFlag, which callers test before they use a result.
 */
#include "reports/item_labels.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "config/field_descriptions.h"
#include "config/field_names.h"
#include "config/item_names.h"
#include "database/hit_queries.h"
#include "database/itemnums.h"
#include "database/superitems.h"
#include "database/xref_group.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/date_time.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"
#include "log/domain_names.h"
#include "reports/field_limit.h"
#include "reports/html_images.h"
#include "reports/page_descriptor.h"
#include "reports/report_paths.h"
#include "reports/static_page_queue.h"

namespace {

long NumDatabaseFields(const GlobalsStruct& gs) { return gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0; }

bool DatabaseConnected(const GlobalsStruct& gs) {
    return gs.dbInfo && gs.dbInfo->initialized && gs.dbInfo->numDatabaseFields > 0;
}

long SpecialField(const GlobalsStruct& gs, SpecialDatabaseField role) { return gs.specialDatabaseFieldNumbers[role]; }

// Character i of a text, NUL past its end.
char CharAt(const sstring& text, unsigned long i) { return i < text.length() ? text[i] : '\0'; }

// The link as the page's own query: the quoted program re-entry through the
// page's configuration file, then the page's limits and the 1-based view.
sstring OnlineLink(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& target, long view,
                   const sstring& extraOptionText) {
    std::string query = std::string(gs.programName.c_str()) + "?rfcf+%22" + cs.read_from_config_file.c_str() + "%22";
    if (DatabaseConnected(gs)) {
        query += "+spbn+";
        // One limit goes out per database field, in field order, so its place between the commas
        // tells which field it belongs to. View 2 is sent as 3.
        long fields = NumDatabaseFields(gs);
        for (long i = 0; i < fields; i++) {
            if (i) query += ',';
            query += target.GetFieldLimit(i)->GetLimitAsNumbers_E().c_str();
            if (gs.errorFlag) return sstring();
        }
        query += "+" + std::to_string(view + 1);
    }
    if (extraOptionText.length() > 0) query += std::string("+") + extraOptionText.c_str();
    // Spaces first, as every option value travels; then nothing can leave the
    // double-quoted attribute the link is written into.
    sstring escaped = EscapeLinkTarget(EscapeSpaces(sstring(query.c_str(), query.size())));
    return sstring("\"") + escaped + "\"";
}

// Whether an offline link to the item of a bottom-level field is left out
// (items that have no page below them in a static report).
bool LeafWithheld_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& current, const PageDescriptor& target,
                    long view, bool controlLink, sstring& label) {
    FieldLimit& limit = *target.GetFieldLimit(view);
    // The label is filled in before the first rule that can withhold the link, so a withheld item
    // still has its name to show. Errors answer true, which makes the caller stop without a link.
    sstring text = limit.GetLimitAsString_E();
    if (gs.errorFlag) return true;
    label = limit.GetLimitAsLabel_E();
    if (gs.errorFlag) return true;
    if (text == "{empty}" || text == "{no referrer specified}") return true;
    // Control links skip the rules by field type and level below; the two placeholder texts above
    // still withhold them.
    if (controlLink) return false;

    LogFieldInfo* logField = GetLogFieldInfoFromDBFieldNum_E(gs, cs, view);
    if (gs.errorFlag || !logField) return true;
    long type = logField->GetLogFieldType_E();
    bool limited = limit.IsLimited_E();
    // CharAt gives NUL for a divider the field lacks. The tests below rule NUL out first, so a
    // missing divider cannot match the end of an empty text.
    char divider1 = CharAt(logField->dividers, 0);
    char divider2 = CharAt(logField->dividers, 1);
    if (limited && (type == kTypeAgent || type == kTypeSize || type == kTypeInteger || type == kTypeFlat)) return true;
    if (target == current && view == cs.stats_page_field) return true;
    // A page path that ends in a divider stands for a group and keeps its link: with / as divider,
    // /docs/ passes and /docs/a.html is withheld.
    if (limited && (type == kTypePage || type == kTypeHierarchical)) {
        char last = text.length() ? text[text.length() - 1] : '\0';
        if (last == '\0' || (last != divider1 && last != divider2)) return true;
    }
    // Fields read from right to left carry the divider in front: with a dot as divider, .com
    // passes this test and a text starting with a letter is withheld.
    if (limited && (type == kTypeHost || type == kTypeHierarchical) && !logField->leftToRight) {
        char first = CharAt(text, 0);
        if (first == '\0' || (first != divider1 && first != divider2)) return true;
    }
    // A text of exactly 19 characters has NUL at index 19, so it is withheld; 18 characters or
    // fewer pass this test, and so does a longer text with an underscore there.
    if (type == kTypeDateTime && text.length() > 18 && CharAt(text, 19) != '_') return true;

    // Items at or below the field's lowest kept level have no page below them.
    const char* item = AddTempString_E(gs, cs, text.c_str());
    if (gs.errorFlag) return true;
    std::unique_ptr<SuperItems> walker(GetSuperItems_E(gs, cs, view, item, false, false));
    if (gs.errorFlag || !walker) return true;
    DatabaseFieldInfo* info = gs.dbInfo->databaseFields[view];
    // A lowestUnsuppressedLevel of 0 switches this rule off, and so does alwaysIncludeLeaves. With
    // 3, an item at level 3 or deeper is withheld and one at level 2 keeps its link.
    return info->lowestUnsuppressedLevel != 0 && !info->alwaysIncludeLeaves &&
           walker->GetCurrentSuperItemLevel() >= info->lowestUnsuppressedLevel;
}

// Whether every subitem of the page's limit on field is without hits and bytes
// (an item without subitems counts as empty).
bool PageEmpty_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& target, long field) {
    // The walk needs a FieldLimit of its own, because the limit on this field in probe is replaced
    // on each pass.
    FieldLimit subitems(*target.GetFieldLimit(field));
    PageDescriptor probe(target);
    for (unsigned long item = subitems.GetFirstSubitem_E(); item != 0 && !gs.errorFlag;
         item = subitems.GetNextSubitem_E()) {
        probe.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), item));
        HitsInfo hits = Hits_E(gs, cs, PageQuery_E(probe));
        if (gs.errorFlag) return false;
        if (hits.hits != 0 || hits.bytes != 0) return false;
    }
    return !gs.errorFlag;
}

// The item text of the single item enclosing the page's limit on field.
sstring EnclosingItemText_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field) {
    unsigned long item = page.GetFieldLimit(field)->GetSingleEnclosingItemNum_E();
    if (gs.errorFlag || item == 0) return sstring();
    const char* text = GetItemFromNum_E(gs, cs, field, item);
    return text && !gs.errorFlag ? sstring(text) : sstring();
}

// The arrow icon that opens the item's own address in another window; only
// for addresses of the web or ftp.
void WriteGoIcon_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& target) {
    if (!IsAllowedOffsiteURL(target.c_str())) return;
    sstring href = EscapeLinkTarget(target);
    AddToCGIPage_E(gs, cs, "<a href=\"", href.c_str(), "\" target=\"quorvel_go\">");
    if (gs.errorFlag) return;
    GenerateHTMLImage_E(gs, cs, "go.gif", 14, 12, false);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</a>");
}

// The weekday after a day's label; returns how much wider the label became
// than the column allows for.
long WriteWeekday_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& target, long field,
                    const sstring& rawLabel) {
    // Labels that are not days get no suffix and leave the full 12 characters to the caller's
    // padding.
    if (!IsDayName(rawLabel)) return 12;
    sstring day = EnclosingItemText_E(gs, cs, target, field);
    if (gs.errorFlag) return 0;
    long year = 0, month = 0, date = 0, hour = 0, minute = 0, second = 0;
    GetYearMonthDayHourMinSec_E(gs, cs, day.c_str(), year, month, date, hour, minute, second);
    if (gs.errorFlag) return 0;
    // The name comes from a fixed table, so it is safe to expand as a key.
    sstring key = sstring("{") + DayOfWeek(date, month, year) + "}";
    AddToCGIPage_E(gs, cs, " (");
    if (gs.errorFlag) return 0;
    AddToCGIPageProcessed_E(gs, cs, key);
    if (gs.errorFlag) return 0;
    AddToCGIPage_E(gs, cs, ")");
    return 9 - static_cast<long>(key.length());
}

// The domain description after a host's label; returns the spare width it leaves.
long WriteDomainDescription_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& target, long field) {
    sstring host = EnclosingItemText_E(gs, cs, target, field);
    if (gs.errorFlag) return 0;
    const char* description = GetDomainDescription_E(gs, cs, host.c_str());
    if (gs.errorFlag) return 0;
    // Three characters stand for the space and brackets: no description leaves the maximum plus 3,
    // one of 10 characters leaves the maximum minus 10.
    if (!description) return max_domain_description_length + 3;
    AddToCGIPage_E(gs, cs, " (", HTMLEscape(description).c_str(), ")");
    return max_domain_description_length - static_cast<long>(strlen(description));
}

}  // namespace

void MakeLabelAndLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& from, const PageDescriptor& to,
                        long view, const sstring& extraOptionText, const sstring&, bool controlLink, sstring& label,
                        sstring& link, bool& unusedFlag, bool& hasLink) {
    label = sstring();
    link = sstring();
    unusedFlag = false;
    hasLink = false;
    if (view == -1) return;

    long fields = NumDatabaseFields(gs);
    // Fields the target was made without read as their roots (GetFieldLimit).
    const PageDescriptor& target = to;
    bool tableView = view >= 0 && view < fields;
    bool offline = !gs.online;

    if (offline && !controlLink && view != cs.stats_page_field && cs.omit_cross_reference_links_offline) return;
    // A report's file carries no options: a link that only changes options
    // on the page being written would lead back to that same file.
    if (offline && extraOptionText.length() > 0 && StaticPages(gs).IsBeingWritten(target, view)) return;
    if (offline && cs.omit_leaf_links_offline && tableView &&
        LeafWithheld_E(gs, cs, from, target, view, controlLink, label))
        return;

    hasLink = true;
    // A cutoff of 1 or less costs no query. With 5, an item with 4 hits loses its link and one
    // with 5 passes; control links are exempt.
    if (cs.count_hits && cs.page_hits_link_cutoff > 1) {
        HitsInfo hits = Hits_E(gs, cs, PageQuery_E(target));
        if (gs.errorFlag) return;
        if (!controlLink && hits.hits < static_cast<double>(cs.page_hits_link_cutoff)) {
            // A rarely visited item keeps its name; only the link goes.
            hasLink = false;
            if (tableView) label = target.GetFieldLimit(view)->GetLimitAsLabel_E();
            return;
        }
    }

    const PageToGenerateInfo* queued = nullptr;
    if (offline) {
        StaticPageQueue& queue = StaticPages(gs);
        queued = queue.Find(target, view);
        // A page already in the queue may be linked at any depth. New pages stop at the limit:
        // with generate_html_click_depth 2, they are queued while clickDepth is 0 or 1.
        if (!queued && queue.clickDepth >= cs.generate_html_click_depth) {
            if (tableView) label = target.GetFieldLimit(view)->GetLimitAsLabel_E();
            hasLink = false;
            return;
        }
    }

    if (tableView) {
        label = target.GetFieldLimit(view)->GetLimitAsLabel_E();
        if (gs.errorFlag) return;
        if (cs.omit_empty_page_links) {
            // This costs a hits query per subitem until one has traffic, and it runs for control
            // links too, although they keep their link.
            bool empty = PageEmpty_E(gs, cs, target, view);
            if (gs.errorFlag) return;
            if (empty && !controlLink) {
                hasLink = false;
                return;
            }
        }
    }

    if (!offline) {
        link = OnlineLink(gs, cs, target, view, extraOptionText);
        return;
    }
    StaticPageQueue& queue = StaticPages(gs);
    // Each offline link names a page the queue knows: either Find returned it above or it is added
    // here, one above the current clickDepth.
    if (!queued) queue.Enqueue(target, view, queue.clickDepth + 1, fields);
    link = ReportPageLink(gs, target, view);
}

void RedirectLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& from, const PageDescriptor& to,
                    long field, sstring& link) {
    long fields = NumDatabaseFields(gs);
    if (field < 0 || field >= fields || field >= to.numFields) return;
    // A target with subitems keeps the link the caller passed in, and so does a field outside the
    // database or the target.
    long subitems = to.GetFieldLimit(field)->GetNumSubitems_E();
    if (gs.errorFlag || subitems != 0) return;

    DatabaseInfo& db = *gs.dbInfo;
    for (long g = 0; g < db.numXrefGroups; g++) {
        const XrefGroup& group = *db.xrefGroups[g];
        if (group.count <= 1 || !group.Contains(field)) continue;
        sstring label;
        bool unused = false, hasLink = false;
        // Field 0 is shown under view 1 and any other field under view 0, so the link never leads
        // back to the same field's table. The new label goes to a local, leaving the caller's
        // label alone, and link may come back empty.
        MakeLabelAndLink_E(gs, cs, from, to, field == 0 ? 1 : 0, sstring(), sstring(), false, label, link, unused,
                           hasLink);
        return;
    }
    link = sstring();
}

void GenerateHTMLLabel_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& from, const PageDescriptor& to,
                         long field, long indent, bool goIcons) {
    sstring label, link;
    bool unused = false, hasLink = false;
    MakeLabelAndLink_E(gs, cs, from, to, field, sstring(), sstring(), false, label, link, unused, hasLink);
    if (gs.errorFlag) return;
    RedirectLink_E(gs, cs, from, to, field, link);
    if (gs.errorFlag) return;

    // A URL item is an address already; a page item becomes one by putting server_root in front,
    // so without that root it gets no icon.
    if (goIcons && (field == SpecialField(gs, kSpecialDbURL) ||
                    (field == SpecialField(gs, kSpecialDbPage) && cs.server_root.length() > 0))) {
        sstring item = PageName(to.GetFieldLimit(field)->GetLimitAsString_E());
        if (gs.errorFlag) return;
        WriteGoIcon_E(gs, cs, field == SpecialField(gs, kSpecialDbURL) ? item : cs.server_root + item);
        if (gs.errorFlag) return;
    }

    if (indent < 0) {
        sstring icon = LabelIcon_E(gs, cs, field, label);
        if (gs.errorFlag) return;
        GenerateHTMLImage_E(gs, cs, icon, 14, 12, false);
        if (gs.errorFlag) return;
    }

    // rawLabel keeps the form that WriteWeekday_E tests for a day name, since ItemName and
    // TruncLabel may change label.
    sstring rawLabel = PageName(label);
    label = ItemName(gs, cs, field, rawLabel);
    long spare = 0;
    bool truncated = false;
    TruncLabel(cs, label, 0, spare, truncated);
    sstring shown = HTMLEscape(label);
    // The link text decides rather than hasLink, because RedirectLink_E changes link alone.
    if (link.length() > 0)
        AddToCGIPage_E(gs, cs, "<a href=", link.c_str(), ">", shown.c_str(), "</a>");
    else
        AddToCGIPage_E(gs, cs, shown.c_str());
    if (gs.errorFlag) return;

    if (field == SpecialField(gs, kSpecialDbDateTime) && cs.generate_weekdays) {
        spare += WriteWeekday_E(gs, cs, to, field, rawLabel);
        if (gs.errorFlag) return;
    }
    if (field == SpecialField(gs, kSpecialDbHost) && cs.generate_domain_descriptions) {
        spare += WriteDomainDescription_E(gs, cs, to, field);
        if (gs.errorFlag) return;
    }
    // Dots pad the line where no table aligns the columns. spare can be zero or negative, and a
    // negative count would turn into a huge unsigned string length.
    if (!cs.use_tables && indent < 0 && spare > 0) AddToCGIPage_E(gs, cs, std::string(spare, '.').c_str());
}

void TruncLabel(ConfigStruct& cs, sstring& label, long extraLength, long& spareWidth, bool& truncated) {
    long max = cs.max_table_item_length;
    long length = static_cast<long>(label.length());
    long n = extraLength + length;
    spareWidth = max - n;
    truncated = n > max;
    if (!truncated) return;
    // The middle goes; both ends stay, the end counted back from the full width.
    long half = max / 2;
    // For max 20, length 30 and no extra, head is 7, tailStart 20 and tailLength 10, so 7
    // characters, 3 dots and 10 characters make 20. With 5 extra, the tail starts at 25 and the
    // label comes to 15, leaving room for those 5.
    long head = std::max(0L, half - 3);
    // Clamping to the length matters when extraLength is large: with max 20, length 10 and 30
    // extra give a start of 10 and an empty tail.
    long tailStart = std::min(length, std::max(0L, n - half));
    long tailLength = std::min(std::max(0L, half), length - tailStart);
    label = label.substr(0, static_cast<unsigned long>(std::min(head, length))) + "..." +
            label.substr(static_cast<unsigned long>(tailStart), static_cast<unsigned long>(tailLength));
}

void GeneratePathReferenceLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& from,
                                 const PageDescriptor& to, long field) {
    long pageField = SpecialField(gs, kSpecialDbPage);
    long urlField = SpecialField(gs, kSpecialDbURL);
    if (!cs.generate_path_reference_icons || field != pageField || urlField < 0 || cs.server_root.length() == 0)
        return;

    long fields = NumDatabaseFields(gs);
    if (pageField >= fields || urlField >= fields) return;
    sstring page = EnclosingItemText_E(gs, cs, to, pageField);
    if (gs.errorFlag) return;
    sstring url = cs.server_root + page;
    unsigned long found = FindItemNum_E(gs, cs, urlField, url.c_str());
    if (gs.errorFlag) return;
    const sstring& defaultPage = cs.default_page_name;
    // Retries with the default page name replaced: if default_page_name is index.html, an address
    // ending in /docs/index.html is looked up as /docs/{default}.
    if (found == 0 && defaultPage.length() > 0 && EndsWith(url, defaultPage.c_str())) {
        url = url.substr(0, url.length() - defaultPage.length()) + "{default}";
        found = FindItemNum_E(gs, cs, urlField, url.c_str());
        if (gs.errorFlag) return;
    }

    if (found != 0) {
        PageDescriptor target(gs, cs, std::min(to.numFields, fields), to);
        if (gs.errorFlag) return;
        unsigned long root = GetRoot_E(gs, cs, pageField, false);
        if (gs.errorFlag) return;
        // The linked page opens its page field at the root and pins the URL field to the found
        // item; keeping the old page limit would narrow it to the one page.
        target.SetFieldLimit(pageField, new FieldLimit(gs, cs, static_cast<unsigned long>(pageField), root));
        target.SetFieldLimit(urlField, new FieldLimit(gs, cs, static_cast<unsigned long>(urlField), found));
        sstring label, link;
        bool unused = false, hasLink = false;
        MakeLabelAndLink_E(gs, cs, from, target, pageField, sstring(), sstring(), false, label, link, unused, hasLink);
        if (gs.errorFlag) return;
        if (link.length() > 0 && hasLink) {
            AddToCGIPage_E(gs, cs, "<a href=", link.c_str(), ">");
            if (gs.errorFlag) return;
            GenerateHTMLImage_E(gs, cs, "pathurl.gif", 14, 12, false);
            if (gs.errorFlag) return;
            AddToCGIPage_E(gs, cs, "</a>");
            return;
        }
    }
    // The blank image has the size of the icon, so labels of pages with and without a reference
    // stay lined up.
    GenerateHTMLImage_E(gs, cs, "blank.gif", 14, 12, false);
}
