/*
 * Writes the table in which a user edits the log filters, one row per filter and a last row for
 * the default that accepts an entry. A Begin call opens the table, AddFilterAnnotation_E adds a
 * row and an End call closes the table and explains the buttons. An expanded row holds a form
 * built from two value editors and two statement editors, which take a first part number and use
 * the parts that follow it. A collapsed row shows the filter as a sentence. The filter's texts are
 * read and not changed here, and gs.errorFlag ends the writing early.
 */
#include "admin/filter_editor.h"

#include <cstdlib>
#include <string>

#include "admin/annotation_tables.h"
#include "admin/field_editors.h"
#include "admin/links_labels.h"
#include "config/field_descriptions.h"
#include "config/name_tables.h"
#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/page_output.h"
#include "foundation/text_helpers.h"
#include "log/filter.h"

namespace {

const int kFilterParts = 18;
const long kFilterTypeCount = 3;
// These bounds index the name tables directly, and both ends are included: 13 operators from 2 to
// 14 and 7 expression types from 101 to 107. The expression type table must therefore reach index
// 107.
const long kFirstOperator = 2;
const long kLastOperator = 14;
const long kFirstExpressionType = 101;
const long kLastExpressionType = 107;
const long kStatementCount = 12;

// A null list counts as empty, so row 1 is then the final row.
long FilterCount(const ConfigStruct& cs) { return cs.filters ? static_cast<long>(cs.filters->size()) : 0; }

// The name of part k of the filter row n as text ("lf-4_06_of_18").
sstring PartName(const sstring& shortcut, const char* n, int k) {
    // The row number arrives as text and is turned back into a number here. Text without leading
    // digits would give 0, so n has to be the plain decimal number that AddFilterAnnotation_E
    // makes.
    return AnnotationFieldName(shortcut, atol(n), k, kFilterParts);
}

// "<select name=" and the part's name.
void OpenSelect_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& shortcut, const char* n, int k) {
    AddToCGIPage_E(gs, cs, "<select name=", PartName(shortcut, n, k).c_str(), ">\n");
}

// "  <option", " selected" when chosen, and the expanded label of the name.
void AddLabelOption_E(GlobalsStruct& gs, ConfigStruct& cs, bool selected, const char* prefix, const char* name) {
    AddToCGIPage_E(gs, cs, "  <option", selected ? " selected" : "");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, (std::string("> {") + prefix + name + "}\n").c_str());
}

// The empty first choice of a menu.
void AddEmptyOption_E(GlobalsStruct& gs, ConfigStruct& cs, bool selected) {
    AddToCGIPage_E(gs, cs, "  <option", selected ? " selected" : "");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, ">\n");
}

// One choice per log field, in table order; the value keeps the name exact.
void AddLogFieldOptions_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& chosen) {
    for (long i = 0; i < cs.log_field_count && !gs.errorFlag; i++) {
        const sstring& name = cs.log_fields[i]->name;
        sstring shown = HTMLEscape(name);
        // The comparison uses the raw name and the page gets the escaped one. Comparing the
        // escaped form would miss a name that holds a character such as an ampersand.
        AddToCGIPage_E(gs, cs, "  <option value=\"", shown.c_str(),
                       EqualNoCase(chosen, name.c_str()) ? "\" selected> " : "\"> ", shown.c_str(), "\n");
    }
}

// A text field of part k holding value, escaped for its attribute.
void AddTextPart_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& shortcut, const char* n, int k,
                   const sstring& value) {
    AddToCGIPage_E(gs, cs, "<input type=text size=20 name=", PartName(shortcut, n, k).c_str(), " value=\"",
                   HTMLEscape(value).c_str(), "\">\n");
}

// A hidden part with a fixed value text (written as given).
void AddHiddenPart_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& shortcut, const char* n, int k,
                     const char* value) {
    AddToCGIPage_E(gs, cs, "<input type=hidden name=", PartName(shortcut, n, k).c_str(), " value=", value, ">\n");
}

// The editor of all eighteen parts of one filter.
void AddFilterEditor_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& shortcut, const char* n, Filter& filter) {
    // The parts are laid out in a fixed order: 1 is a fixed word, 2 the filter type, 3 and 4 the
    // left value, 5 the operator, 6 and 7 the right value, 8 to 11 the then statement, 12 to 15
    // the else statement, and 16 to 18 are hidden. The start numbers passed below must leave room
    // for the two or four parts that a helper uses.
    sstring* t = filter.texts;
    AddHiddenPart_E(gs, cs, shortcut, n, 1, "extended");
    if (gs.errorFlag) return;
    OpenSelect_E(gs, cs, shortcut, n, 2);
    for (long i = 1; i <= kFilterTypeCount && !gs.errorFlag; i++)
        AddLabelOption_E(gs, cs, EqualNoCase(t[kFilterType], filter_type_name[i]), "FILTER_TYPE_", filter_type_name[i]);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</select><br>\n", "<table border=1><tr>\n", "<td>\n",
                   "<font size=+2><b>A:</b></font></td><td>\n");
    if (gs.errorFlag) return;
    AddFilterValue_E(gs, cs, t[kFilterLeftExpressionType], t[kFilterLeftExpressionValue], shortcut, n, 3);
    if (gs.errorFlag) return;

    OpenSelect_E(gs, cs, shortcut, n, 5);
    if (gs.errorFlag) return;
    AddEmptyOption_E(gs, cs, t[kFilterOperator].length() == 0);
    // An operator text that matches no name leaves no option marked, and a browser then shows the
    // first one, which is the empty choice.
    for (long o = kFirstOperator; o <= kLastOperator && !gs.errorFlag; o++)
        AddLabelOption_E(gs, cs, EqualNoCase(t[kFilterOperator], filter_op_name[o]), "FILTER_OP_", filter_op_name[o]);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</select>\n");
    if (gs.errorFlag) return;
    AddFilterValue_E(gs, cs, t[kFilterRightExpressionType], t[kFilterRightExpressionValue], shortcut, n, 6);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</td></tr>\n", "<tr><td><font size=+2><b>B:</b></font></td>\n", "<td font size=-1>\n");
    if (gs.errorFlag) return;
    // Starts at 8 and takes four parts, 8 to 11, so the else statement below begins at 12 and ends
    // at 15, just before the hidden parts.
    AddFilterStatement_E(gs, cs, t[kFilterThenStatementType], t[kFilterThenParam1], t[kFilterThenParam2],
                         t[kFilterThenParam3], shortcut, n, 8);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</td></tr>\n", "<tr><td><font size=+2><b>C:</b></font></td>\n", "<td font size=-1>\n");
    if (gs.errorFlag) return;
    AddFilterStatement_E(gs, cs, t[kFilterElseStatementType], t[kFilterElseParam1], t[kFilterElseParam2],
                         t[kFilterElseParam3], shortcut, n, 12);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</td></tr>\n");
    // A saved filter stays expanded; the last two parts are reserved.
    AddHiddenPart_E(gs, cs, shortcut, n, 16, "\"expanded\"");
    AddHiddenPart_E(gs, cs, shortcut, n, 17, "\"\"");
    AddHiddenPart_E(gs, cs, shortcut, n, 18, "\"\"");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</table>\n");
}

}  // namespace

void BeginFilterAnnotationSection_E(GlobalsStruct& gs, ConfigStruct& cs) {
    AddToCGIPage_E(gs, cs, "<table width=100% cellpadding=3 border=1>\n", "<tr>");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "<td bgcolor=\"#e0e0e0\"><center><b>{EDIT_LABEL}</b></center></td>");
    if (gs.errorFlag) return;
    // AddFilterAnnotation_E writes its number cell under the same condition. The two tests have to
    // change together, or headings and cells no longer line up.
    if (FilterCount(cs) > 0) {
        AddToCGIPageProcessed_E(gs, cs, "<td bgcolor=\"#e0e0e0\"><center><b>{NUMBER_LABEL}</b></center></td>");
        if (gs.errorFlag) return;
    }
    AddToCGIPageProcessed_E(gs, cs, "<td bgcolor=\"#e0e0e0\"><center><b>{FILTER_INFORMATION_LABEL}</b></center></td>");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</tr>\n");
}

void AddFilterAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&, const sstring& shortcut, int n,
                           Filter& filter) {
    long count = FilterCount(cs);
    // The row after the last filter stands for the final filter that accepts
    // every entry: it only adds a filter at the end.
    bool finalRow = n == count + 1;
    std::string number = std::to_string(n);
    AddToCGIPage_E(gs, cs, "<tr>\n", "<td align=center>\n",
                   ("<input type=submit value=Add name=addfilter" + number + ">\n").c_str());
    if (gs.errorFlag) return;
    // The final row is not in the filter list, so it gets no Delete button here and no expand
    // button below. With two filters it is row 3, and its Add button posts addfilter3.
    if (!finalRow) {
        AddToCGIPage_E(gs, cs, ("<input type=submit value=Delete name=delfilter" + number + ">\n").c_str());
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</td>\n");
    if (gs.errorFlag) return;
    if (count > 0) {
        AddToCGIPage_E(gs, cs, "<td align=center><font size=+2><b>", number.c_str(), "</b></font></td>\n");
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "<td>\n", "<table border=0><tr><td valign=top>\n");
    if (gs.errorFlag) return;
    bool expanded = filter.texts[kFilterDisplayState] == "expanded";
    if (!finalRow) {
        AddExpandCollapseButton_E(gs, cs, expanded, "filter", n, "COLLAPSE_FILTER", "EXPAND_FILTER");
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, ">");
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</td><td valign=top>\n");
    if (gs.errorFlag) return;
    if (expanded) {
        AddFilterEditor_E(gs, cs, shortcut, number.c_str(), filter);
    } else if (finalRow) {
        AddToCGIPage_E(gs, cs, "accept this log entry (default final filter)");
    } else {
        // The sentence holds the filter's own texts: plain text for the page.
        sstring description = filter.AsString_E(false);
        // Tested before the sentence is used, so a description that could not be completed is not
        // written to the page.
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, HTMLEscape(description).c_str());
    }
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</td></tr></table>\n", "</td></tr>\n");
}

// One menu offers expression types and log fields together, and kind holds the name of either. The
// call uses two parts: with k at 3 the menu is part 3 and the text box part 4. An empty kind marks
// the empty choice, so an unused side of a comparison can stay blank.
void AddFilterValue_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& kind, const sstring& value,
                      const sstring& shortcut, const char* n, int k) {
    OpenSelect_E(gs, cs, shortcut, n, k);
    if (gs.errorFlag) return;
    AddEmptyOption_E(gs, cs, kind.length() == 0);
    for (long e = kFirstExpressionType; e <= kLastExpressionType && !gs.errorFlag; e++)
        AddLabelOption_E(gs, cs, EqualNoCase(kind, filter_expression_type_name[e]), "FILTER_EXPRESSION_TYPE_",
                         filter_expression_type_name[e]);
    if (gs.errorFlag) return;
    AddLogFieldOptions_E(gs, cs, kind);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</select>");
    if (gs.errorFlag) return;
    AddTextPart_E(gs, cs, shortcut, n, k + 1, value);
}

// Uses four parts from k on: the statement menu, two text boxes and a log field menu. With k at 12
// these are 12, 13, 14 and 15. The texts come by reference, but this code just reads them.
void AddFilterStatement_E(GlobalsStruct& gs, ConfigStruct& cs, sstring& statement, sstring& parameter1,
                          sstring& parameter2, sstring& parameter3, const sstring& shortcut, const char* n, int k) {
    OpenSelect_E(gs, cs, shortcut, n, k);
    // This menu has no empty choice, unlike those for values and operators. If the statement text
    // matches no name, a browser shows the first statement as chosen.
    for (long s = 1; s <= kStatementCount && !gs.errorFlag; s++)
        AddLabelOption_E(gs, cs, EqualNoCase(statement, filter_statement_name[s]), "FILTER_STATEMENT_",
                         filter_statement_name[s]);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</select>");
    if (gs.errorFlag) return;
    AddTextPart_E(gs, cs, shortcut, n, k + 1, parameter1);
    if (gs.errorFlag) return;
    AddTextPart_E(gs, cs, shortcut, n, k + 2, parameter2);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, " for:&nbsp;");
    if (gs.errorFlag) return;
    OpenSelect_E(gs, cs, shortcut, n, k + 3);
    if (gs.errorFlag) return;
    // The third parameter is picked from the log fields, and the empty choice stands for a
    // statement without one. The field menu compares names without regard to case.
    AddEmptyOption_E(gs, cs, parameter3.length() == 0);
    if (gs.errorFlag) return;
    AddLogFieldOptions_E(gs, cs, parameter3);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</select>");
}

void EndFilterAnnotationSection_E(GlobalsStruct& gs, ConfigStruct& cs) {
    AddToCGIPage_E(gs, cs, "</table>\n", "<center>\n", "<table border=0 cellpadding=0 cellspacing=0>\n");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs,
                            "<tr><td align=right><b>{ADD_BUTTON}</b>:</td><td>{ADD_FILTER_EXPLANATION}</td></tr>");
    if (gs.errorFlag) return;
    // With an empty list there is no filter to delete or describe, so the legend explains Add
    // alone. The last explanation leaves its cell open for the help link, and the row is closed
    // after it.
    if (FilterCount(cs) > 0) {
        AddToCGIPageProcessed_E(
            gs, cs, "<tr><td align=right><b>{DELETE_BUTTON}</b>:</td><td>{DELETE_FILTER_EXPLANATION}</td></tr>\n");
        if (gs.errorFlag) return;
        AddToCGIPageProcessed_E(
            gs, cs, "<tr><td align=right><b>{FILTER_INFORMATION_LABEL}</b>:</td><td>{FILTER_INFORMATION_EXPLANATION}");
        if (gs.errorFlag) return;
        AddHelpOnLinkLabel_E(gs, cs, "lf", "");
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "</td></tr>\n");
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</table>\n", "</center>\n");
}
