/*
 * Writes the summary rows of a statistics table straight into the page as HTML. A remainder or
 * total row begins with its label cell, made of an icon, a text and sometimes a weekday or domain
 * note, and goes on with one cell for each column that NumberColumns returns, so its cells follow
 * the same column list as the item rows. The total row takes its figures from the totals, a
 * remainder row from its own values measured against them. Errors travel through gs.errorFlag,
 * which is tested after the steps that can set it, so a failure leaves the row unfinished.
 */
#include "reports/summary_rows.h"

#include "config/item_names.h"
#include "foundation/config_struct.h"
#include "foundation/date_time.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "foundation/text_helpers.h"
#include "log/domain_names.h"
#include "reports/html_images.h"
#include "reports/table_columns.h"

namespace {

// A text longer than max_table_item_length, cut in its middle: its first
// h - 2 characters, "..." and its last h - 1, h being half the length.
sstring ShortenInMiddle(ConfigStruct& cs, const sstring& text) {
    long limit = cs.max_table_item_length;
    long length = static_cast<long>(text.length());
    if (length <= limit) return text;
    // With a limit of 40, half is 20, so 18 characters, three dots and 19 characters make exactly
    // 40. An odd limit of 41 gives the same 40. The floors at 0 keep tiny limits from producing
    // negative lengths; a limit of 2 leaves just the dots.
    long half = limit / 2;
    long head = half > 2 ? half - 2 : 0;
    long tail = half > 1 ? half - 1 : 0;
    return text.substr(0, static_cast<size_t>(head)) + "..." +
           text.substr(static_cast<size_t>(length - tail), static_cast<size_t>(tail));
}

// The row's text as it goes into the page: "Total", a date range, or the
// count of other items.
sstring SummaryRowText_E(GlobalsStruct& gs, ConfigStruct& cs, long field, long itemCount,
                         const sstring& firstName, const sstring& lastName, bool totalRow) {
    if (totalRow) return sstring("Total");
    if (field == gs.specialDatabaseFieldNumbers[kSpecialDbDateTime]) {
        // The last item's name is put first, so a range reads from lastItem to firstItem. Equal
        // names collapse to one name instead of a range with identical ends.
        sstring range = firstName == lastName ? firstName : lastName + " - " + firstName;
        // Lengths count the text as the log has it; the escape comes after.
        return HTMLEscape(ShortenInMiddle(cs, range));
    }
    // The count has to be in the language variable before the label is processed below, or the
    // label would be expanded without this row's number.
    SetLanguageModuleLocalVariable_E(gs, cs, "NUM_REMAINDER_ITEMS", LongText(itemCount));
    if (gs.errorFlag) return sstring();
    return ShortenInMiddle(cs, ProcessDocPageForPage_E(gs, cs, "{CUTOFF_REMAINDER_ROW_LABEL}"));
}

// " (Sunday)" after a single day, " (France)" after a host with a known domain.
sstring SingleItemNote_E(GlobalsStruct& gs, ConfigStruct& cs, long field, const sstring& name) {
    if (field == gs.specialDatabaseFieldNumbers[kSpecialDbDateTime]) {
        // Names that are not a single day, such as a month, get no note, so the date parser below
        // sees day names alone.
        if (!cs.generate_weekdays || !IsDayName(name)) return sstring();
        long year, month, day, hour, minute, second;
        GetYearMonthDayHourMinSec_E(gs, cs, name.c_str(), year, month, day, hour, minute, second);
        if (gs.errorFlag) return sstring();
        // DayOfWeek takes day, month, year, while the parser above fills year first. The name it
        // returns is wrapped in braces so that the language module turns it into the page's
        // language.
        sstring weekday = ProcessDocPageForPage_E(gs, cs, sstring("{") + DayOfWeek(day, month, year) + "}");
        return " (" + weekday + ")";
    }
    if (field == gs.specialDatabaseFieldNumbers[kSpecialDbHost] && cs.generate_domain_descriptions) {
        const char* description = GetDomainDescription_E(gs, cs, name.c_str());
        // A host without a known domain yields a null description, which has to be caught before
        // HTMLEscape is given it.
        if (gs.errorFlag || !description) return sstring();
        return " (" + HTMLEscape(description) + ")";
    }
    return sstring();
}

// The content of a total-row cell: the totals, each 100% of itself.
sstring TotalCellText_E(GlobalsStruct& gs, ConfigStruct& cs, TableColumnKind kind, const SortedInfo& totals) {
    // A visitor total of 0 or below leaves the cell empty instead of printing a number that was
    // not counted.
    if (kind == kColumnVisitors) return totals.visitors > 0 ? LongText(totals.visitors) : sstring();
    if (kind == kColumnVisitorsPercent) return sstring("100.00%");
    // Passing totals as both row and totals makes a percentage 100 when the total is above 0, and
    // "-" otherwise.
    return ColumnCellText_E(gs, cs, kind, totals, totals);
}

}  // namespace

void GenerateHTMLCutoffsRow_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&, long field,
                              long itemCount, const sstring& firstItem, const sstring& lastItem,
                              const SortedInfo& values, const SortedInfo& totals, bool totalRow) {
    if (gs.errorFlag) return;
    sstring firstName = ItemName(gs, cs, field, firstItem);
    sstring lastName = ItemName(gs, cs, field, lastItem);
    if (gs.errorFlag) return;

    AddToCGIPage_E(gs, cs, "<tr>");
    // These empty cells stand in for the crosslink and pie columns. Without them the label would
    // slide left under the wrong heading.
    if (cs.show_crosslink_icons) AddToCGIPage_E(gs, cs, "<td></td>");
    if (cs.show_pie_chart) AddToCGIPage_E(gs, cs, "<td></td>");
    AddToCGIPage_E(gs, cs, totalRow ? "<td valign=bottom bgcolor=#e0e0e0>" : "<td valign=bottom bgcolor=#f0f0f0>");

    sstring icon;
    // An icon belongs to one item, so a row covering several items, like the total row, falls back
    // to the blank image, which is drawn at the same 14 by 12 size to keep the texts aligned.
    if (!totalRow && itemCount <= 1) icon = LabelIcon_E(gs, cs, field, firstName);
    if (gs.errorFlag) return;
    if (icon.length() == 0) icon = "blank.gif";
    GenerateHTMLImage_E(gs, cs, icon, 14, 12, false);
    if (gs.errorFlag) return;

    sstring text = SummaryRowText_E(gs, cs, field, itemCount, firstName, lastName, totalRow);
    if (gs.errorFlag) return;
    if (totalRow && cs.use_tables)
        AddToCGIPage_E(gs, cs, "<b>", text.c_str(), "</b>");
    else
        AddToCGIPage_E(gs, cs, text.c_str());

    // The test is on the names, not on itemCount, because the note describes a name. The total row
    // is left out even when both its names match.
    if (!totalRow && firstName == lastName) {
        sstring note = SingleItemNote_E(gs, cs, field, firstName);
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, note.c_str());
    }
    AddToCGIPage_E(gs, cs, "</td>");

    for (const TableColumn& column : NumberColumns(gs, cs)) {
        // The factor differs by row, 0.8 for the total and 0.95 for a remainder, so the two stand
        // apart in the column's own colour.
        sstring colour = ColorToHTMLColor(*column.colour, totalRow ? 0.8 : 0.95);
        sstring content = totalRow ? TotalCellText_E(gs, cs, column.kind, totals)
                                   : ColumnCellText_E(gs, cs, column.kind, values, totals);
        if (gs.errorFlag) return;
        if (totalRow)
            AddToCGIPage_E(gs, cs, "<td bgcolor=", colour.c_str(), " align=right><b>", content.c_str(), "</b></td>");
        else
            AddToCGIPage_E(gs, cs, "<td bgcolor=", colour.c_str(), " align=right>", content.c_str(), "</td>");
    }
    AddToCGIPage_E(gs, cs, "</tr>\n");
}

void GenerateCorruptItemsRow_E(GlobalsStruct& gs, ConfigStruct& cs, long corruptItems) {
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<tr><td></td><td>\n");
    // The blank image indents the label by the width of an icon, as in the other summary rows.
    GenerateHTMLImage_E(gs, cs, "blank.gif", 14, 12, false);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "Corrupt items</td><td>", LongText(corruptItems).c_str(), "</td></tr>\n");
}
