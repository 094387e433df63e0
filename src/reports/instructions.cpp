/*
 * Writes the instructions box above a view: a flip link, then, while show_instructions is set, a
 * bordered table with the text for the active view. GenerateHTMLInstructions_E finds the active
 * view among the menu labels, TableViewField_E turns that position into a database field or -1,
 * and InstructionsText_E picks a language key from the result. Keys stay unexpanded until they are
 * written with AddToCGIPageProcessed_E. Errors travel through gs.errorFlag, so a helper's result
 * counts only after that flag has been tested.
 */
#include "reports/instructions.h"

#include <vector>

#include "config/field_names.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "reports/navigation.h"
#include "reports/page_descriptor.h"
#include "reports/views.h"

namespace {

// The instruction text of each view other than a table, by its label.
const struct {
    const char* label;
    const char* text;
} kViewInstructions[] = {
    {"{DATE_GRAPH_LABEL}", "{VIEW_INSTRUCTIONS_date/time_graph}"},
    {"{DAYS_OF_WEEK_COMPUTED_LABEL}", "{VIEW_INSTRUCTIONS_days_of_week_computed}"},
    {"{AVERAGE_DAYS_OF_WEEK_LABEL}", "{VIEW_INSTRUCTIONS_day_of_week_average}"},
    {"{HOURS_OF_DAY_COMPUTED_LABEL}", "{VIEW_INSTRUCTIONS_hour_of_day_computed}"},
    {"{AVERAGE_HOURS_OF_DAY_LABEL}", "{VIEW_INSTRUCTIONS_hour_of_day_average}"},
    {"{ALL_HITS_INDIVIDUALLY_LABEL}", "{VIEW_INSTRUCTIONS_all_hits_individually}"},
    {"{SESSION_STATISTICS_LABEL}", "{VIEW_INSTRUCTIONS_session}"},
    {"{CALENDAR_VIEW_LABEL}", "{VIEW_INSTRUCTIONS_calendar}"},
    {"{OVERVIEW_LABEL}", "{VIEW_INSTRUCTIONS_overview}"},
    {"{SEARCH_TERMS_LABEL}", "{VIEW_INSTRUCTIONS_search_terms}"},
    {"{ALL_VIEWS_LABEL}", "{VIEW_INSTRUCTIONS_all_views}"},
};

const char* const kUnknownView = "Error: unknown view; no instructions available";

// The flip link of one option of the box (none while the admin floor has not
// handed the writer down).
void TurnDown_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, const char* shortcut, bool value,
                const char* title) {
    if (gs.errorFlag || !floorServices.turnDownAnnotation_E) return;
    // The title is expanded before the link is written, so a failed expansion leaves no half-made
    // link.
    const char* expanded = ProcessDocPageForPage_E(gs, cs, title);
    if (gs.errorFlag) return;
    floorServices.turnDownAnnotation_E(gs, cs, page, false, shortcut, value, sstring(), expanded);
}

// The database field whose table the view at position is, -1 for none. With
// count_hits off the list holds no table views first, so a position counts
// only when its label is that field's table label.
long TableViewField_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<sstring>& labels, long position) {
    long fields = gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0;
    // With count_hits on and 5 fields, position 3 is field 3, while position 5 is the first view
    // that is not a table and gives -1.
    if (position >= fields) return -1;
    if (cs.count_hits) return position;
    sstring tableLabel = TableViewLabel_E(gs, cs, position);
    if (gs.errorFlag) return -1;
    return labels[static_cast<size_t>(position)] == tableLabel ? position : -1;
}

// The language text explaining the active view; empty for a view that no
// label names.
sstring InstructionsText_E(GlobalsStruct& gs, ConfigStruct& cs, long tableField) {
    if (tableField >= 0) {
        sstring name = GetFieldNameFromDBFieldNum_E(gs, cs, tableField);
        if (gs.errorFlag) return sstring();
        sstring key = sstring("VIEW_INSTRUCTIONS_FIELD_") + name;
        // A field with a text of its own wins over the default; for a field named page the key
        // tried is VIEW_INSTRUCTIONS_FIELD_page.
        bool defined = VariableDefined_E(gs, cs, key);
        if (gs.errorFlag) return sstring();
        if (defined) return sstring("{") + key + "}";
        // VIEW_DBFIELD has to be set before returning, because the caller expands the default text
        // afterwards.
        SetLanguageModuleLocalVariable_E(gs, cs, "VIEW_DBFIELD", name);
        return sstring("{VIEW_INSTRUCTIONS_FIELD_default}");
    }
    // Reached when tableField is negative; the first entry whose label matches the active view
    // ends the search.
    for (const auto& entry : kViewInstructions) {
        bool active = ActiveViewIs_E(gs, cs, entry.label);
        if (gs.errorFlag) return sstring();
        if (active) return sstring(entry.text);
    }
    return sstring();
}

}  // namespace

void GenerateHTMLInstructions_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    if (gs.errorFlag) return;
    // The flip link comes before the show_instructions test, so it is offered while the box is
    // hidden too.
    AddToCGIPage_E(gs, cs, "<font size=-1>\n");
    TurnDown_E(gs, cs, page, "si", cs.show_instructions, "{INSTRUCTIONS_TITLE}");
    AddToCGIPage_E(gs, cs, "</font>\n");
    if (gs.errorFlag || !cs.show_instructions) return;
    AddToCGIPage_E(gs, cs, "<table border=1 width=100% cellspacing=0><tr><td bgcolor=#ffffd0>\n", "<font size=-1>\n");
    if (gs.errorFlag) return;

    std::vector<sstring> labels;
    ComputeViewMenuLabels_E(gs, cs, &labels);
    if (gs.errorFlag) return;
    long position = 0;
    // If no label equals the active view, position ends at labels.size(), one past the last label.
    while (position < static_cast<long>(labels.size()) && labels[static_cast<size_t>(position)] != cs.active_statistics_view)
        position++;
    const long tableField = TableViewField_E(gs, cs, labels, position);
    if (gs.errorFlag) return;
    const sstring text = InstructionsText_E(gs, cs, tableField);
    if (gs.errorFlag) return;
    // InstructionsText_E returns empty text without an error for an unnamed view, which is what
    // separates the two outputs here.
    const bool known = text.length() > 0;
    if (known)
        AddToCGIPageProcessed_E(gs, cs, text);
    else
        AddToCGIPage_E(gs, cs, kUnknownView);
    AddToCGIPage_E(gs, cs, "\n");
    if (gs.errorFlag) return;

    if (!cs.show_full_instructions) {
        // A view no label names has no page to show more about.
        if (known) {
            const char* more = ProcessDocPageForPage_E(gs, cs, "{INSTRUCTIONS_MORE_LABEL}");
            if (gs.errorFlag) return;
            // Links back to the same page and view with the sfi option added, the option that the
            // flip link in the other branch also carries.
            GeneratePageLink_E(gs, cs, page, page, position, "+sfi+t", true, more);
        }
    } else {
        AddToCGIPage_E(gs, cs, "<p>\n");
        TurnDown_E(gs, cs, page, "sfi", cs.show_full_instructions,
                   "<b>{INSTRUCTIONS_GENERAL_INFORMATION_LABEL}</b>");
        // Field tables get four general paragraphs, other views just the one on field limits; the
        // final note follows in both cases.
        if (tableField >= 0)
            AddToCGIPageProcessed_E(gs, cs,
                                    "{INSTRUCTIONS_FIELD_LIMITS}<p>\n{INSTRUCTIONS_NO_LINK}<p>\n"
                                    "{INSTRUCTIONS_PIE_CHARTS}<p>\n{INSTRUCTIONS_TOOLBARS}<p>\n");
        else
            AddToCGIPageProcessed_E(gs, cs, "{INSTRUCTIONS_FIELD_LIMITS}<p>\n");
        AddToCGIPageProcessed_E(gs, cs, "{INSTRUCTIONS_FINAL_NOTE}\n");
    }
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</font>\n", "</td></tr></table>\n");
}
