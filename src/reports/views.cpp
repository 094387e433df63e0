/*
 * Decides which statistics views a page offers, which one is active, and how the menu of them is
 * written. A view is known by its expanded label, so the active view is found by comparing text.
 * ComputeViewMenuLabels_E builds the list, and a view number is a place in it counted from 1; when
 * hits are counted, the field tables come first, so field f is view f + 1. SelectActiveView_E
 * settles the active view and the viewed field from the request, and the menu and the
 * chronological tests then read that result.
 */
#include "reports/views.h"

#include <cstdlib>
#include <cstring>

#include "config/field_descriptions.h"
#include "config/field_names.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/page_buffer.h"
#include "foundation/page_output.h"
#include "reports/field_limit.h"
#include "reports/html_images.h"
#include "reports/item_labels.h"
#include "reports/navigation.h"
#include "reports/page_header_footer.h"
#include "reports/page_descriptor.h"

namespace {

// May be negative when the database has no field in that role, so the result is tested before it
// is used as an index.
long SpecialField(GlobalsStruct& gs, SpecialDatabaseField role) { return gs.specialDatabaseFieldNumbers[role]; }

long NumFields(GlobalsStruct& gs) { return gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0; }

// With no database open the field count is 0, so every number is refused.
bool HasField(GlobalsStruct& gs, long field) { return field >= 0 && field < NumFields(gs); }

// The lowest kept level of the date/time field (0: nothing suppressed).
long DateTimeSuppressLevel(GlobalsStruct& gs) {
    // Needs an open database with a date/time field: callers test HasField first, or this would
    // index with a number that names no field.
    return gs.dbInfo->databaseFields[SpecialField(gs, kSpecialDbDateTime)]->lowestUnsuppressedLevel;
}

// A failed label expansion counts as no match, so false may also mean an error; gs.errorFlag tells
// the two apart.
bool ActiveViewIsOneOf_E(GlobalsStruct& gs, ConfigStruct& cs, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (ActiveViewIs_E(gs, cs, key)) return true;
    }
    return false;
}

bool ChronViewLabel_E(GlobalsStruct& gs, ConfigStruct& cs) {
    return ActiveViewIsOneOf_E(gs, cs,
                               {"{AVERAGE_DAYS_OF_WEEK_LABEL}", "{DAYS_OF_WEEK_COMPUTED_LABEL}",
                                "{AVERAGE_HOURS_OF_DAY_LABEL}", "{HOURS_OF_DAY_COMPUTED_LABEL}",
                                "{ALL_HITS_INDIVIDUALLY_LABEL}", "{DATE_GRAPH_LABEL}"});
}

bool ViewedFieldIsDerivedTime(GlobalsStruct& gs, ConfigStruct& cs) {
    for (SpecialDatabaseField role : {kSpecialDbDayOfWeek, kSpecialDbHourOfDay, kSpecialDbWeekOfYear,
                                      kSpecialDbDayOfYear}) {
        // The test for a negative number keeps a role the database lacks from matching a viewed
        // field that is itself negative.
        if (SpecialField(gs, role) >= 0 && cs.stats_page_field == SpecialField(gs, role)) return true;
    }
    return false;
}

// Whether the request's own words or form named one of the options.
bool RequestNamesOption(GlobalsStruct& gs, std::initializer_list<const char*> names) {
    // Form variables are tested by name. Argument words must match whole once their dashes are
    // gone: "--asv" names "asv", but "asv2" does not. The first word is skipped.
    for (const char* name : names) {
        if (gs.cgiVariables.count(sstring(name)) > 0) return true;
        for (size_t i = 1; i < gs.splitArgs.size(); i++) {
            // A console word may come with its leading dashes.
            const char* word = gs.splitArgs[i].c_str();
            while (*word == '-') word++;
            if (strcmp(word, name) == 0) return true;
        }
    }
    return false;
}

// The label is added only when its expansion succeeded, so the list holds no text from a failed
// one.
void AddLabel_E(GlobalsStruct& gs, ConfigStruct& cs, std::vector<sstring>* labels, const char* key) {
    const char* label = ProcessDocPage_E(gs, cs, key);
    if (!gs.errorFlag) labels->push_back(sstring(label));
}

// The online menu: a form posting the chosen label back through the page's
// temporary configuration.
void WriteViewMenuForm_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                         const std::vector<sstring>& labels) {
    AddToCGIPage_E(gs, cs, "<center>\n<form action=", gs.programName.c_str(), " method=POST>\n");
    if (gs.errorFlag) return;
    bool atTop = cs.place_view_menu_at_top;
    sstring arrow = GenerateHTMLImageString_E(gs, cs, atTop ? "downarrow.gif" : "uparrow.gif", atTop ? 9 : 12, 12,
                                              false);
    if (gs.errorFlag) return;
    GeneratePageLink_E(gs, cs, page, page, cs.stats_page_field, atTop ? "pvmat+f" : "pvmat+t", true, arrow.c_str());
    if (gs.errorFlag) return;
    // Names the temporary configuration in the form, so that the posted request reads the state of
    // this page back. The name is escaped because it stands inside a quoted attribute.
    AddToCGIPage_E(gs, cs, "<input type=hidden name=rfcf value=\"", HTMLEscape(gs.tempConfigFilename).c_str(),
                   "\">\n");
    if (gs.errorFlag) return;
    WriteProofField_E(gs, cs);
    if (gs.errorFlag) return;
    // The field name asv is one that SelectActiveView_E looks for to learn that the request chose
    // a view itself; the changeview button below is another sign of it.
    AddToCGIPage_E(gs, cs, "<select name=asv>\n");
    for (const sstring& label : labels) {
        if (gs.errorFlag) return;
        AddViewMenuItem_E(gs, cs, label);
    }
    AddToCGIPage_E(gs, cs, "</select>\n");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "<input type=submit value=\"{CHANGE_VIEW_BUTTON}\" name=changeview>\n");
    if (gs.errorFlag) return;
    if (!cs.disable_all_computed_views) {
        AddToCGIPageProcessed_E(gs, cs, "<br><font size=-1>{COMPUTED_WARNING}</font>\n");
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</form>\n", "</center>\n");
}

// The offline menu: links to the static pages of each view, only on the
// report's unlimited pages.
void WriteViewMenuLinks_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                          const std::vector<sstring>& labels) {
    if (!cs.omit_cross_reference_links_offline) return;
    // One limited field is enough to leave the menu out.
    for (long i = 0; i < page.numFields; i++) {
        if (page.GetFieldLimit(i)->IsLimited_E()) return;
    }
    AddToCGIPage_E(gs, cs, "<table align=center><tr>\n");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "<td valign=center><font size=+1><b>{CHANGE_VIEW_LABEL}:</b></font></td>\n");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<td width=3 bgcolor=#000000><font size=-3>&nbsp;</font></td>\n", "<td>\n");
    for (size_t k = 0; k < labels.size(); k++) {
        if (gs.errorFlag) return;
        sstring label, link;
        bool unusedFlag = false, hasLink = false;
        // A control link: every view of the page is offered, whatever the click depth.
        MakeLabelAndLink_E(gs, cs, page, page, static_cast<long>(k), sstring(), sstring(), true, label, link,
                           unusedFlag, hasLink);
        if (gs.errorFlag) return;
        // The active view is bold but keeps its link if it has one; a view without a link is still
        // listed, as plain text.
        bool active = labels[k] == cs.active_statistics_view;
        if (hasLink) AddToCGIPage_E(gs, cs, "<a href=", link.c_str(), ">");
        if (active) AddToCGIPage_E(gs, cs, "<b>");
        AddToCGIPage_E(gs, cs, HTMLEscape(labels[k]).c_str());
        if (active) AddToCGIPage_E(gs, cs, "</b>");
        if (hasLink) AddToCGIPage_E(gs, cs, "</a>");
        AddToCGIPage_E(gs, cs, "<br>\n");
    }
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</td></tr></table>\n");
}

}  // namespace

// Appends to the list without clearing it, so callers pass an empty one. The order is part of the
// result: view numbers index this list, and moving an entry changes what an existing number means.
// Labels of views that are switched off are left out, which shifts the numbers after them.
void ComputeViewMenuLabels_E(GlobalsStruct& gs, ConfigStruct& cs, std::vector<sstring>* labels) {
    // The offline switch counts only when the page is not online; the general one counts in both
    // cases. The individual views below have the same pair of switches.
    bool computedOff =
        cs.disable_all_computed_views || (!gs.online && cs.disable_all_computed_views_offline);
    long fields = NumFields(gs);
    if (cs.count_hits) {
        for (long f = 0; f < fields; f++) {
            sstring label = TableViewLabel_E(gs, cs, f);
            if (gs.errorFlag) return;
            labels->push_back(label);
        }
    }
    bool dateTime = HasField(gs, SpecialField(gs, kSpecialDbDateTime));
    if (dateTime) AddLabel_E(gs, cs, labels, "{DATE_GRAPH_LABEL}");
    // The level is read only when the field exists; 0 otherwise, which has no effect because the
    // tests below also ask for dateTime.
    long suppress = dateTime ? DateTimeSuppressLevel(gs) : 0;
    // Weekdays need level 0 or above 2, and hours of the day level 0 or above 3. With a lowest
    // kept level of 3 the two weekday views are offered and the two hour views are not; with 4 all
    // four are, and with 1 or 2 none.
    if (cs.count_hits && dateTime && !computedOff && (suppress == 0 || suppress > 2)) {
        AddLabel_E(gs, cs, labels, "{DAYS_OF_WEEK_COMPUTED_LABEL}");
        AddLabel_E(gs, cs, labels, "{AVERAGE_DAYS_OF_WEEK_LABEL}");
    }
    if (cs.count_hits && dateTime && !computedOff && (suppress == 0 || suppress > 3)) {
        AddLabel_E(gs, cs, labels, "{HOURS_OF_DAY_COMPUTED_LABEL}");
        AddLabel_E(gs, cs, labels, "{AVERAGE_HOURS_OF_DAY_LABEL}");
    }
    // Offered only when search terms have no field of their own; with such a field, its table is
    // already among the field tables when hits are counted.
    if (HasField(gs, SpecialField(gs, kSpecialDbURL)) && !HasField(gs, SpecialField(gs, kSpecialDbSearchTerms)) &&
        !computedOff)
        AddLabel_E(gs, cs, labels, "{SEARCH_TERMS_LABEL}");
    if (!cs.disable_individual_hits_view && !(!gs.online && cs.disable_individual_hits_view_offline) && !computedOff)
        AddLabel_E(gs, cs, labels, "{ALL_HITS_INDIVIDUALLY_LABEL}");
    if (!cs.disable_session_info_view && !(!gs.online && cs.disable_session_info_view_offline) && !computedOff)
        AddLabel_E(gs, cs, labels, "{SESSION_STATISTICS_LABEL}");
    if (!cs.disable_all_views_view && !(!gs.online && cs.disable_all_views_view_offline) && !computedOff)
        AddLabel_E(gs, cs, labels, "{ALL_VIEWS_LABEL}");
    if (dateTime) AddLabel_E(gs, cs, labels, "{CALENDAR_VIEW_LABEL}");
    AddLabel_E(gs, cs, labels, "{OVERVIEW_LABEL}");
}

sstring TableViewLabel_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    // A view number above the field count names another view, never a field.
    if (!HasField(gs, field)) {
        // Shown as field + 1 because view numbers count from 1 while fields count from 0.
        FailWith(gs, cs, "{ERROR_VIEW_NUMBER}", {LongToString_E(gs, cs, field + 1)});
        return sstring();
    }
    sstring name = GetFieldNameFromDBFieldNum_E(gs, cs, field);
    if (gs.errorFlag) return sstring();
    // A field can have a label of its own: a field named "page" uses VIEW_LABEL_FOR_FIELD_page if
    // that variable is defined, and the generic label otherwise.
    sstring key = sstring("VIEW_LABEL_FOR_FIELD_") + name;
    bool own = VariableDefined_E(gs, cs, key);
    if (gs.errorFlag) return sstring();
    if (own) return sstring(ProcessDocPage_E(gs, cs, sstring("{") + key + "}"));
    // The generic label takes the field's name from this variable, so it has to be set before the
    // label is expanded.
    SetLanguageModuleLocalVariable_E(gs, cs, "FIELD", name);
    if (gs.errorFlag) return sstring();
    return sstring(ProcessDocPage_E(gs, cs, "{VIEW_LABEL_FOR_GENERIC_FIELD}"));
}

// The option has no value attribute, so the browser posts its text as asv. That text must
// therefore stay the exact label the active view is compared with.
void AddViewMenuItem_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& label) {
    // The label is shown as text: a field name in it may come from anywhere.
    AddToCGIPage_E(gs, cs, "<option ", label == cs.active_statistics_view ? "selected " : "", "> ",
                   HTMLEscape(label).c_str(), "\n");
}

// The error flag is tested before the comparison, so the result of a failed expansion is not read.
bool ActiveViewIs_E(GlobalsStruct& gs, ConfigStruct& cs, const char* key) {
    const char* label = ProcessDocPage_E(gs, cs, key);
    return !gs.errorFlag && cs.active_statistics_view == label;
}

// True in every case where IsChronOnlyDisplay_E is, and also for the date/time field itself, whose
// table can be sorted by time or by a measure. The sort bar uses the difference to decide which
// sorts it links.
bool IsChronDisplay_E(GlobalsStruct& gs, ConfigStruct& cs) {
    long dateTime = SpecialField(gs, kSpecialDbDateTime);
    if (dateTime >= 0 && cs.stats_page_field == dateTime) return true;
    return ViewedFieldIsDerivedTime(gs, cs) || ChronViewLabel_E(gs, cs);
}

bool IsChronOnlyDisplay_E(GlobalsStruct& gs, ConfigStruct& cs) {
    return ViewedFieldIsDerivedTime(gs, cs) || ChronViewLabel_E(gs, cs);
}

// Pass the labels as ComputeViewMenuLabels_E listed them: the offline links are made from each
// label's place in the list.
void GenerateViewMenu_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                        const std::vector<sstring>& labels) {
    if (gs.online)
        WriteViewMenuForm_E(gs, cs, page, labels);
    else
        WriteViewMenuLinks_E(gs, cs, page, labels);
}

// A viewNumber of 0 means that no number was given. The steps depend on their order: the initial
// view gets a real label, numbers are turned into labels, and only then is the active view
// compared with the field tables.
void SelectActiveView_E(GlobalsStruct& gs, ConfigStruct& cs, long viewNumber) {
    if (cs.active_statistics_view == "initial")
        cs.active_statistics_view = ProcessDocPage_E(gs, cs, "{CALENDAR_VIEW_LABEL}");
    if (gs.errorFlag) return;
    std::vector<sstring> labels;
    ComputeViewMenuLabels_E(gs, cs, &labels);
    if (gs.errorFlag) return;
    long count = static_cast<long>(labels.size());
    // Also keeps the index viewNumber - 1 used below inside the list.
    if (viewNumber != 0 && (viewNumber < 1 || viewNumber > count)) {
        FailWith(gs, cs, "{ERROR_VIEW_NUMBER}", {LongToString_E(gs, cs, viewNumber)});
        return;
    }
    // Offline pages count as naming their view, so there the viewed field follows the view and not
    // the other way round.
    bool requestNamedView = RequestNamesOption(gs, {"asv", "active_statistics_view"}) ||
                            GetCGIVar(gs, cs, "changeview").length() > 0 || !gs.online;
    // A link's view beyond the tables names its view directly; a view
    // number that names a table set the viewed field, which table views follow.
    if (viewNumber > NumFields(gs) && !requestNamedView) cs.active_statistics_view = labels[viewNumber - 1];
    // The active view may itself be given as a number: "3" becomes the third label. Text without
    // leading digits reads as 0 and is left alone.
    long n = strtol(cs.active_statistics_view.c_str(), nullptr, 10);
    if (n >= 1 && n <= count) cs.active_statistics_view = labels[n - 1];
    for (long f = 0; f < NumFields(gs); f++) {
        sstring label = TableViewLabel_E(gs, cs, f);
        if (gs.errorFlag) return;
        if (!(label == cs.active_statistics_view)) continue;
        // View and viewed field are brought into line here. If the request named the view, the
        // field follows it. Otherwise the view follows the field: with the table of field 2 active
        // and stats_page_field 5, the table of field 5 becomes active.
        if (requestNamedView) {
            cs.stats_page_field = f;
        } else if (HasField(gs, cs.stats_page_field)) {
            cs.active_statistics_view = TableViewLabel_E(gs, cs, cs.stats_page_field);
        }
        // The first field whose label matches decides. When none matches, the active view is not a
        // field table and the viewed field stays as it was.
        return;
    }
}
