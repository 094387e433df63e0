// Reading a calendar page back: its month sheets, their headings, leading
// empty cells, week rows and linked days.
#ifndef QUORVEL_TESTS_REPORTS_CALENDAR_SHEETS_H
#define QUORVEL_TESTS_REPORTS_CALENDAR_SHEETS_H

#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

inline const char* const kSheetStart = "<table border=1 bordercolor=#808080 cellspacing=0>\n<tr>\n";

// The day table of the month sheet headed "March 2000" (linked or not).
inline std::string MonthSheet(const std::string& page, const std::string& heading) {
    size_t at = page.find(heading + "</a></b>\n");
    if (at == std::string::npos) at = page.find("<b>\n" + heading + "</b>\n");
    if (at == std::string::npos) return "";
    size_t start = page.find(kSheetStart, at);
    return page.substr(start, page.find("</table>\n", start) - start);
}

// The headings of the month sheets, in page order.
inline std::vector<std::string> MonthHeadings(const std::string& page) {
    std::vector<std::string> headings;
    std::regex heading("<b>\n(?:<a href=[^>]*>)?([A-Z][a-z]+ [0-9]{4})(?:</a>)?</b>\n");
    for (std::sregex_iterator it(page.begin(), page.end(), heading), end; it != end; ++it)
        headings.push_back((*it)[1]);
    return headings;
}

inline std::set<int> LinkedDays(const std::string& sheet) {
    std::set<int> days;
    std::regex day("<td align=center bgcolor=#f0f0f0><a href=[^>]*>([0-9]+)</a></td>");
    for (std::sregex_iterator it(sheet.begin(), sheet.end(), day), end; it != end; ++it)
        days.insert(std::stoi((*it)[1]));
    return days;
}

// The week rows of a day table, each its cells up to its week cell.
inline std::vector<std::string> WeekRows(const std::string& sheet) {
    std::vector<std::string> rows;
    std::string body = sheet.substr(std::string(kSheetStart).size());
    size_t start = 0;
    for (size_t end; (end = body.find("</tr><tr>\n", start)) != std::string::npos; start = end + 10)
        rows.push_back(body.substr(start, end - start));
    EXPECT_EQ(body.substr(start), "</tr>\n");
    return rows;
}

inline size_t LeadingEmptyCells(const std::string& sheet) {
    size_t n = 0;
    for (size_t at = std::string(kSheetStart).size(); sheet.compare(at, 10, "<td></td>\n") == 0; at += 10) n++;
    return n;
}

#endif
