#include "reports/calendar_view.h"

#include "database/itemnums.h"
#include "foundation/config_struct.h"
#include "foundation/date_time.h"
#include "foundation/globals_struct.h"
#include "foundation/markup.h"
#include "foundation/page_output.h"
#include "foundation/text_helpers.h"
#include "reports/date_walk.h"
#include "reports/field_limit.h"
#include "reports/item_labels.h"
#include "reports/page_descriptor.h"

namespace {

// A day of the calendar; month 1 to 12.
struct CalendarDate {
    long year = 0;
    long month = 0;
    long day = 0;
};

// The calendar date of a day's start time (the log's own clock).
CalendarDate DateOfDayStart(long start) {
    char item[kDateTimeItemSize];
    TimeToDateTimeItem(static_cast<time_t>(start), item);
    CalendarDate date;
    long hour = 0, minute = 0, second = 0;
    DateTimeItemParts(item, date.year, date.month, date.day, hour, minute, second);
    return date;
}

// One calendar drawn for a page: month sheets from the first to the last day
// of the data, every year, month, week and day with data linked to the
// overview of the page limited to it.
class Calendar {
public:
    Calendar(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, long field, const DayRange& range)
        : gs(gs), cs(cs), page(page), field(field), first(DateOfDayStart(range.first)),
          last(DateOfDayStart(range.last)), anyDay(range.found) {}

    // The link to the statistics of all time, then the year blocks.
    void Draw_E();

private:
    void Year_E(long year);
    void Month_E(long year, long month);
    // week collects the item numbers of the linked days of the sheet's row.
    void Day_E(long year, long month, long day, bool inRange, sstring& week);
    void Week_E(const sstring& week);

    // The link to the page with its date/time limit changed to the limit.
    sstring LinkTo_E(FieldLimit* limit);
    // The item number of a calendar year, month or day and the link to the
    // page limited to it; 0 when the data has no such item.
    unsigned long ItemLink_E(long year, long month, long day, sstring& link);
    // An item's cell without a link: the link to the page itself is asked
    // for once, as a link would be (a static report queues its target).
    void Unlinked_E();
    // Writes "<a href=" link ">" text "</a>", or the text alone when there
    // is no link (a static report leaves out pages past its click depth).
    void Anchored(const sstring& link, const sstring& text);

    GlobalsStruct& gs;
    ConfigStruct& cs;
    const PageDescriptor& page;
    const long field;
    const CalendarDate first;
    const CalendarDate last;
    // Without a day of data no year is drawn.
    const bool anyDay;
    bool unlinkedAsked = false;
};

sstring Calendar::LinkTo_E(FieldLimit* limit) {
    PageDescriptor target(page);
    if (limit) target.SetFieldLimit(field, limit);
    sstring label, link;
    bool unused = false, hasLink = false;
    MakeLabelAndLink_E(gs, cs, page, target, 0, sstring("asv+overview"), sstring(), false, label, link, unused,
                       hasLink);
    return link;
}

unsigned long Calendar::ItemLink_E(long year, long month, long day, sstring& link) {
    sstring text = CalendarItem(year, month, day);
    unsigned long item = text.length() > 0 ? FindItemNum_E(gs, cs, field, text.c_str()) : 0;
    if (gs.errorFlag) return 0;
    if (item)
        link = LinkTo_E(new FieldLimit(gs, cs, static_cast<unsigned long>(field), item));
    else
        Unlinked_E();
    return gs.errorFlag ? 0 : item;
}

void Calendar::Unlinked_E() {
    if (unlinkedAsked) return;
    unlinkedAsked = true;
    LinkTo_E(nullptr);
}

void Calendar::Anchored(const sstring& link, const sstring& text) {
    bool linked = link.length() > 0;
    if (linked) AddToCGIPage_E(gs, cs, "<a href=", link.c_str(), ">");
    AddToCGIPage_E(gs, cs, text.c_str());
    if (linked) AddToCGIPage_E(gs, cs, "</a>");
}

void Calendar::Draw_E() {
    unsigned long root = GetRoot_E(gs, cs, field, false);
    if (gs.errorFlag) return;
    sstring allTime = LinkTo_E(new FieldLimit(gs, cs, static_cast<unsigned long>(field), root));
    if (gs.errorFlag) return;
    sstring text(ProcessDocPageForPage_E(gs, cs, "{VIEW_STATS_FOR_ALL_TIME}"));
    if (gs.errorFlag) return;
    Anchored(allTime, text);
    AddToCGIPage_E(gs, cs, "<p>\n");
    if (!anyDay) return;
    for (long year = first.year; year <= last.year && !gs.errorFlag; year++) Year_E(year);
}

void Calendar::Year_E(long year) {
    sstring link;
    ItemLink_E(year, 0, 0, link);
    if (gs.errorFlag) return;

    long m0 = first.year >= year ? first.month : 1;
    long m1 = last.year <= year ? last.month : 12;
    AddToCGIPage_E(gs, cs, "<table border=0 cellspacing=0>\n", "<tr><td align=center bgcolor=#e0e0e0>\n",
                   "<font size=+2><b>\n");
    Anchored(link, LongText(year));
    AddToCGIPage_E(gs, cs, "</b></font>\n", "</td></tr>\n", "<tr><td bgcolor=#e0e0e0 cellpadding=5>\n",
                   "<table border=0>\n", "<tr>\n");
    if (gs.errorFlag) return;

    // A part year keeps each month in the column it has in a full year.
    const long columns = cs.calendar_month_columns;
    long column = 0;
    if (m1 - m0 > columns) {
        for (; column < (m0 - 1) % columns; column++) AddToCGIPage_E(gs, cs, "<td></td>\n");
    }
    for (long month = m0; month <= m1 && !gs.errorFlag; month++) {
        AddToCGIPage_E(gs, cs, "<td bgcolor=#e0e0e0 valign=top>\n");
        Month_E(year, month);
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "</td>\n");
        if (++column == columns) {
            AddToCGIPage_E(gs, cs, "</tr><tr>\n");
            column = 0;
        }
    }
    AddToCGIPage_E(gs, cs, "</tr>\n", "</table>\n", "</td></tr>\n", "</table>\n", "<br>\n");
}

void Calendar::Month_E(long year, long month) {
    const long days = DaysInMonth(year, month);
    const long firstWeekday = DayOfWeekInt(1, month, year);
    sstring link;
    ItemLink_E(year, month, 0, link);
    if (gs.errorFlag) return;

    AddToCGIPage_E(gs, cs, "<table border=0 cellspacing=0>\n", "<tr><td align=center bgcolor=#f0f0f0>\n", "<b>\n");
    sstring name(ProcessDocPageForPage_E(gs, cs, sstring("{MONTH_") + LongText(month) + "}"));
    if (gs.errorFlag) return;
    Anchored(link, name + " " + LongText(year));
    AddToCGIPage_E(gs, cs, "</b>\n", "</td></tr>\n", "<tr><td bgcolor=#f0f0f0 cellpadding=5>\n",
                   "<table border=1 bordercolor=#808080 cellspacing=0>\n", "<tr>\n");
    if (gs.errorFlag) return;

    // Columns run from Sunday to Saturday.
    long column = 0;
    for (; column < firstWeekday; column++) AddToCGIPage_E(gs, cs, "<td></td>\n");
    const long d0 = first.year == year && first.month == month ? first.day : 0;
    const long d1 = last.year == year && last.month == month ? last.day : days;
    sstring week;
    for (long day = 1; day <= days && !gs.errorFlag; day++) {
        Day_E(year, month, day, d0 <= day && day <= d1, week);
        if (gs.errorFlag) return;
        if (++column < 7 && day < days) continue;
        for (; column < 7; column++) AddToCGIPage_E(gs, cs, "<td></td>\n");
        Week_E(week);
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "</tr><tr>\n");
        week = sstring();
        column = 0;
    }
    AddToCGIPage_E(gs, cs, "</tr>\n", "</table>\n", "</td></tr>\n", "</table>\n");
}

void Calendar::Day_E(long year, long month, long day, bool inRange, sstring& week) {
    sstring link;
    // A day outside the data's range is drawn without a link.
    unsigned long item = inRange ? ItemLink_E(year, month, day, link) : 0;
    if (!inRange) Unlinked_E();
    if (gs.errorFlag) return;
    if (item) {
        if (week.length() > 0) week += ";";
        week += LongText(static_cast<long>(item));
    }
    AddToCGIPage_E(gs, cs, "<td align=center bgcolor=#f0f0f0>");
    Anchored(link, LongText(day));
    AddToCGIPage_E(gs, cs, "</td>\n");
}

void Calendar::Week_E(const sstring& week) {
    bool linked = week.length() > 0;
    sstring link;
    if (linked)
        link = LinkTo_E(new FieldLimit(gs, cs, static_cast<unsigned long>(field), week.c_str()));
    else
        Unlinked_E();
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<td bgcolor=#f0f0f0>");
    Anchored(link, "<font size=-1>week</font>");
    AddToCGIPage_E(gs, cs, "</td>\n");
}

}  // namespace

void GenerateCalendarView_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<br><br>\n", "<center>\n");
    if (gs.errorFlag) return;
    // Without a date/time field there is nothing to draw; the page still ends
    // whole.
    const long field = gs.specialDatabaseFieldNumbers[kSpecialDbDateTime];
    if (field >= 0 && page.GetFieldLimit(field)) {
        // The whole database's range: the page's limits do not narrow it.
        DayRange range = FindDayRange_E(gs, cs, PageDescriptor(gs, cs));
        if (gs.errorFlag) return;
        Calendar(gs, cs, page, field, range).Draw_E();
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</center>\n", "<br><br><br><br>\n");
}
