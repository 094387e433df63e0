#include "server/scheduler_page.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "config/post_config_setup.h"
#include "foundation/cgi_util.h"
#include "foundation/color.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/page_buffer.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/scheduled_item.h"
#include "foundation/text_helpers.h"
#include "graphs/shading.h"
#include "reports/page_header_footer.h"
#include "server/scheduling.h"

namespace {

const char kExpanded[] = "expanded";

// One time field of an item and its menu.
struct TimeMenu {
    const char* unit;
    long count;
    // Hour and minute: entries from 0 as two digits, "*" for any; the
    // others from 1, with "any <unit>".
    bool clock;
    long ScheduledItem::*field;
};

const TimeMenu kTimeMenus[] = {
    {"month", 12, false, &ScheduledItem::month},       {"weekday", 7, false, &ScheduledItem::weekday},
    {"monthday", 30, false, &ScheduledItem::monthday}, {"hour", 24, true, &ScheduledItem::hour},
    {"minute", 60, true, &ScheduledItem::minute},
};

// The four actions of the "What to do" menu: the run's mode, the menu text
// and the closed row's text.
struct ActionEntry {
    const char* action;
    const char* label;
    const char* summary;
};

const ActionEntry kActions[] = {
    {"create_database", "{SCHEDULER_BUILD_DATABASE}", "Build database for configuration "},
    {"update_database", "{SCHEDULER_UPDATE_DATABASE}", "Update database for configuration "},
    {"expire_database", "{SCHEDULER_EXPIRE_DATABASE}", "Expire database for configuration "},
    {"generate_html_files", "{SCHEDULER_GENERATE_HTML_FILES}", "Generate HTML files for configuration "},
};

// A new item's mode runs as an update, so its row shows the update entry:
// saving an opened new row must not schedule an erasing rebuild.
const ActionEntry* ShownAction(const sstring& action) {
    const char* shown = action == "updatedatabase" ? "update_database" : action.c_str();
    for (const ActionEntry& entry : kActions)
        if (strcmp(entry.action, shown) == 0) return &entry;
    return nullptr;
}

// The text as a browser sends the text of a chosen option: ASCII whitespace
// stripped at both ends and each run of it inside made one blank.
std::string OptionText(const char* text) {
    std::string out;
    bool gap = false;
    for (const char* p = text; *p; p++) {
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f') {
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out += *p;
    }
    return out;
}

// A posted value as OptionText; false for a value holding a NUL, which no
// menu entry does.
bool PostedOptionText(const sstring& value, std::string& text) {
    if (strlen(value.c_str()) != value.length()) return false;
    text = OptionText(value.c_str());
    return true;
}

std::string Expanded_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& markup) {
    const char* text = ProcessDocPage_E(gs, cs, markup.c_str());
    return gs.errorFlag || !text ? std::string() : std::string(text);
}

// The "any" entry of a time menu, raw.
std::string AnyText_E(GlobalsStruct& gs, ConfigStruct& cs, const TimeMenu& menu) {
    if (menu.clock) return "*";
    std::string unitName = Expanded_E(gs, cs, std::string("{SCHED_UNIT_NAME_") + menu.unit + "}");
    if (gs.errorFlag) return std::string();
    SetLanguageModuleLocalVariable_E(gs, cs, "UNIT_NAME", sstring(unitName.c_str()));
    return Expanded_E(gs, cs, "{ANY_UNIT_NAME}");
}

// The text of entry n of a time menu, raw.
std::string EntryText_E(GlobalsStruct& gs, ConfigStruct& cs, const TimeMenu& menu, long n) {
    std::string number = LongText(n).c_str();
    if (menu.clock) return n >= 0 && n < 10 ? "0" + number : number;
    if (menu.field == &ScheduledItem::month) return Expanded_E(gs, cs, "{MONTH_" + number + "}");
    if (menu.field == &ScheduledItem::weekday) return Expanded_E(gs, cs, "{WEEKDAY_" + number + "}");
    return "day " + number + " of the month";
}

long FirstEntry(const TimeMenu& menu) { return menu.clock ? 0 : 1; }
long LastEntry(const TimeMenu& menu) { return menu.clock ? menu.count - 1 : menu.count; }

// The value that an entry of the menu stands for (-1 for "any"); false
// when the posted text is none of its entries.
bool MenuValue_E(GlobalsStruct& gs, ConfigStruct& cs, const TimeMenu& menu, const sstring& posted, long& value) {
    std::string text;
    if (!PostedOptionText(posted, text)) return false;
    std::string any = AnyText_E(gs, cs, menu);
    if (gs.errorFlag) return false;
    if (text == OptionText(any.c_str())) {
        value = -1;
        return true;
    }
    for (long n = FirstEntry(menu); n <= LastEntry(menu); n++) {
        std::string entry = EntryText_E(gs, cs, menu, n);
        if (gs.errorFlag) return false;
        if (text == OptionText(entry.c_str())) {
            value = n;
            return true;
        }
    }
    return false;
}

// Whether name is prefix followed by the number of an existing row, in
// plain decimal (no sign, no leading zero); an image button may add ".x" or
// ".y". The row is the number.
bool RowVariable(const char* name, const char* prefix, bool imageButton, size_t rows, size_t& row) {
    if (!StartsWith(name, prefix)) return false;
    const char* p = name + strlen(prefix);
    if (!IsDigit(*p) || (*p == '0' && IsDigit(p[1]))) return false;
    size_t number = 0;
    for (int digits = 0; IsDigit(*p); p++) {
        if (++digits > 9) return false;
        number = number * 10 + static_cast<size_t>(*p - '0');
    }
    if (imageButton && (strcmp(p, ".x") == 0 || strcmp(p, ".y") == 0)) p += 2;
    if (*p != '\0' || number >= rows) return false;
    row = number;
    return true;
}

// The one row change of a submission: a new item at the front, a copy of a
// row, or a row deleted.
struct RowChange {
    enum Kind { kNone, kAddNew, kCopy, kDelete } kind = kNone;
    size_t row = 0;
};

bool ReadRowChange(const char* name, size_t rows, RowChange& change) {
    if (strcmp(name, "sched_add") == 0) {
        change.kind = RowChange::kAddNew;
        return true;
    }
    if (RowVariable(name, "sched_add", false, rows, change.row)) {
        change.kind = RowChange::kCopy;
        return true;
    }
    if (RowVariable(name, "sched_delete", false, rows, change.row)) {
        change.kind = RowChange::kDelete;
        return true;
    }
    return false;
}

void ApplyRowChange(std::vector<ScheduledItem>& items, const RowChange& change) {
    switch (change.kind) {
        case RowChange::kAddNew:
            items.insert(items.begin(), ScheduledItem());
            break;
        case RowChange::kCopy: {
            ScheduledItem copy = items[change.row];
            items.insert(items.begin() + static_cast<long>(change.row), copy);
            break;
        }
        case RowChange::kDelete:
            items.erase(items.begin() + static_cast<long>(change.row));
            break;
        case RowChange::kNone:
            break;
    }
}

// The listed configuration the posted value names; false for any other value.
bool ListedConfiguration(const std::vector<sstring>& listed, const sstring& posted, sstring& name) {
    for (const sstring& entry : listed) {
        if (entry == posted) {
            name = entry;
            return true;
        }
    }
    std::string text;
    if (!PostedOptionText(posted, text)) return false;
    for (const sstring& entry : listed) {
        if (OptionText(entry.c_str()) == text) {
            name = entry;
            return true;
        }
    }
    return false;
}

// The action whose menu text the posted value is; null for any other value.
const char* ActionNamed_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& posted) {
    std::string text;
    if (!PostedOptionText(posted, text)) return nullptr;
    for (const ActionEntry& entry : kActions) {
        std::string label = Expanded_E(gs, cs, entry.label);
        if (gs.errorFlag) return nullptr;
        if (OptionText(label.c_str()) == text) return entry.action;
    }
    return nullptr;
}

// Applies one field variable to its row; any other variable is ignored.
void ApplyFieldVariable_E(GlobalsStruct& gs, ConfigStruct& cs, std::vector<ScheduledItem>& items, const char* name,
                          const sstring& value, std::vector<sstring>& listed, bool& haveList) {
    size_t row = 0;
    if (RowVariable(name, "expandschedule", true, items.size(), row)) {
        items[row].displayState = kExpanded;
        return;
    }
    if (RowVariable(name, "collapseschedule", true, items.size(), row)) {
        items[row].displayState = "";
        return;
    }
    for (const TimeMenu& menu : kTimeMenus) {
        if (!RowVariable(name, menu.unit, false, items.size(), row)) continue;
        long chosen = 0;
        if (MenuValue_E(gs, cs, menu, value, chosen)) items[row].*menu.field = chosen;
        return;
    }
    if (RowVariable(name, "sched_configname", false, items.size(), row)) {
        if (!haveList) {
            listed = floorServices.listedConfigurationNames_E(gs, cs);
            if (gs.errorFlag) return;
            haveList = true;
        }
        sstring configuration;
        if (ListedConfiguration(listed, value, configuration)) items[row].configuration = configuration;
        return;
    }
    if (RowVariable(name, "sched_configmode", false, items.size(), row)) {
        const char* action = ActionNamed_E(gs, cs, value);
        if (action) items[row].action = action;
    }
}

bool ServicesInstalled() {
    return floorServices.passesMenuCheck_E && floorServices.mainMenu_E && floorServices.listedConfigurationNames_E &&
           floorServices.configurationsMenu_E && floorServices.expandCollapseButton_E;
}

void WriteOpenRow_E(GlobalsStruct& gs, ConfigStruct& cs, const ScheduledItem& item, unsigned long row) {
    const sstring number = LongText(static_cast<long>(row));
    AddToCGIPage_E(gs, cs, "<table border=0>\n");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "<tr><td align=right valign=center><b>{SCHEDULER_WHEN_LABEL}</b></td><td>\n");
    for (const TimeMenu& menu : kTimeMenus) {
        if (gs.errorFlag) return;
        if (menu.field == &ScheduledItem::minute) AddToCGIPage_E(gs, cs, ":");
        AddScheduleTimeField_E(gs, cs, item, menu.unit, row);
    }
    AddToCGIPage_E(gs, cs, "</td></tr>\n");
    if (gs.errorFlag) return;

    AddToCGIPageProcessed_E(gs, cs,
                            "<tr><td align=right valign=center><b>{SCHEDULER_CONFIGURATION_LABEL}</b></td><td>\n");
    if (gs.errorFlag) return;
    floorServices.listedConfigurationNames_E(gs, cs);
    if (gs.errorFlag) return;
    floorServices.configurationsMenu_E(gs, cs, "sched_configname" + number, item.configuration, "", true, false, false);
    AddToCGIPage_E(gs, cs, "</td></tr>\n");
    if (gs.errorFlag) return;

    AddToCGIPageProcessed_E(gs, cs, "<tr><td align=right valign=center><b>{SCHEDULER_WHAT_TO_DO_LABEL}</b></td><td>\n");
    AddToCGIPage_E(gs, cs, "<select name=sched_configmode", number.c_str(), ">\n");
    const ActionEntry* shown = ShownAction(item.action);
    for (const ActionEntry& entry : kActions) {
        if (gs.errorFlag) return;
        std::string label = Expanded_E(gs, cs, entry.label);
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "<option", shown == &entry ? " selected" : "", ">", HTMLEscape(label.c_str()).c_str(),
                       "</option>\n");
    }
    AddToCGIPage_E(gs, cs, "</select>\n", "</td></tr>\n", "</table>\n");
}

void WriteClosedRow_E(GlobalsStruct& gs, ConfigStruct& cs, const ScheduledItem& item, unsigned long row) {
    AddToCGIPage_E(gs, cs, "</td><td>\n");
    for (const TimeMenu& menu : kTimeMenus) {
        if (gs.errorFlag) return;
        if (menu.field == &ScheduledItem::hour) AddToCGIPage_E(gs, cs, " at ");
        if (menu.field == &ScheduledItem::minute) AddToCGIPage_E(gs, cs, ":");
        AddScheduleTimeField_E(gs, cs, item, menu.unit, row);
    }
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<br>");
    const ActionEntry* shown = ShownAction(item.action);
    if (shown) AddToCGIPage_E(gs, cs, shown->summary);
    AddToCGIPage_E(gs, cs, "<b>", HTMLEscape(item.configuration).c_str(), "</b>\n", "</td></tr></table>\n");
}

void WriteScheduleTable_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<ScheduledItem>& items) {
    AddToCGIPage_E(gs, cs, "<table border=1>\n");
    AddToCGIPageProcessed_E(gs, cs, "<tr><td align=center><b>{EDIT_LABEL}</b></td>\n");
    AddToCGIPage_E(gs, cs, "<td align=center><b>Scheduled Item</b></td></tr>\n");
    for (size_t row = 0; row < items.size(); row++) {
        if (gs.errorFlag) return;
        const sstring number = LongText(static_cast<long>(row));
        sstring buttons = sstring("<input type=submit name=sched_add") + number + " value=Add>\n" +
                          "<input type=submit name=sched_delete" + number + " value=Delete>\n";
        AddToCGIPage_E(gs, cs, "<tr>\n", "<td>\n", buttons.c_str(), "</td>\n", "<td>\n");
        AddScheduledItemCell_E(gs, cs, items[row], row);
        AddToCGIPage_E(gs, cs, "</td>\n", "</tr>\n");
    }
    if (gs.errorFlag) return;
    if (items.empty())
        AddToCGIPage_E(gs, cs, "<tr><td>\n", "<input type=submit name=sched_add value=Add>\n", "</td><td>\n",
                       "(nothing scheduled)\n", "</td></tr>\n");
    AddToCGIPage_E(gs, cs, "</table>\n");
}

void WritePage_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<ScheduledItem>& items, const sstring& proof,
                 const sstring& colour) {
    AddToCGIPage_E(gs, cs, "<html>\n", "<head>\n", "<title>Scheduling</title>\n", "</head>\n",
                   "<body bgcolor=#ffffff>\n");
    AddToCGIPage_E(gs, cs, "<table cellspacing=5 cellpadding=5 width=100% border=0>\n",
                   "<tr><td align=center bgcolor=#", colour.c_str(), "><font size=+2>\n");
    AddToCGIPageProcessed_E(gs, cs, "{SCHEDULER_TITLE}</font>\n");
    AddToCGIPage_E(gs, cs, "</td></tr>\n", "</table>\n");
    AddToCGIPage_E(gs, cs, "<form method=POST action=\"", HTMLEscape(gs.programName).c_str(), "\">",
                   "<input type=hidden value=using_scheduler name=using_scheduler>\n");
    AddToCGIPage_E(gs, cs, "<input name=password_checksum type=hidden value=\"", HTMLEscape(proof).c_str(), "\">\n");
    AddToCGIPage_E(gs, cs, "<table border=0><tr><td align=center valign=top bgcolor=#e0e0e0>\n");
    AddToCGIPageProcessed_E(gs, cs, "<input type=submit name=sched_save value=\"{SAVE_SCHEDULE_BUTTON}\"><br>\n");
    AddToCGIPageProcessed_E(gs, cs, "<input type=submit name=sched_admin value=\"{ADMIN_BUTTON}\"><br>\n");
    AddToCGIPage_E(gs, cs, "</td><td width=100% align=center>\n");
    if (gs.errorFlag) return;
    WriteScheduleTable_E(gs, cs, items);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</td></tr></table>\n", "</form>");
    AddToCGIPageProcessed_E(gs, cs, "<p><center>{SCHEDULING_NOTE}</center><p>\n");
    AddToCGIPage_E(gs, cs, "</body>\n");
}

}  // namespace

void HandleCGISchedule_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!ServicesInstalled()) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (GetCGIVar(gs, cs, "sched_admin").length() > 0) {
        floorServices.mainMenu_E(gs, cs, false);
        return;
    }
    if (!gs.passwordGiven) return;
    std::vector<ScheduledItem>& items = ScheduleOf(gs);
    // Every field goes to its row as the page showed it; only then may one
    // row move, so that no value lands on the row below or above. A copy is
    // walked: reading the configuration list runs the option reader.
    const std::map<sstring, sstring> variables(gs.cgiVariables.begin(), gs.cgiVariables.end());
    RowChange change;
    std::vector<sstring> listed;
    bool haveList = false;
    for (const auto& variable : variables) {
        const char* name = variable.first.c_str();
        if (strlen(name) != variable.first.length()) continue;
        if (change.kind == RowChange::kNone && ReadRowChange(name, items.size(), change)) continue;
        ApplyFieldVariable_E(gs, cs, items, name, variable.second, listed, haveList);
        if (gs.errorFlag) return;
    }
    ApplyRowChange(items, change);
}

void AddScheduledItemCell_E(GlobalsStruct& gs, ConfigStruct& cs, const ScheduledItem& item, unsigned long row) {
    if (!ServicesInstalled()) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    const bool open = item.displayState == kExpanded;
    if (!open) AddToCGIPage_E(gs, cs, "<table border=0><tr><td valign=center>\n");
    if (gs.errorFlag) return;
    floorServices.expandCollapseButton_E(gs, cs, open, "schedule", static_cast<long>(row), "COLLAPSE_FILTER",
                                         "EXPAND_FILTER");
    AddToCGIPage_E(gs, cs, "> ");
    if (gs.errorFlag) return;
    if (open)
        WriteOpenRow_E(gs, cs, item, row);
    else
        WriteClosedRow_E(gs, cs, item, row);
}

void AddScheduleTimeField_E(GlobalsStruct& gs, ConfigStruct& cs, const ScheduledItem& item, const char* unit,
                            unsigned long row) {
    const TimeMenu* menu = nullptr;
    for (const TimeMenu& candidate : kTimeMenus)
        if (strcmp(candidate.unit, unit) == 0) menu = &candidate;
    if (!menu) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    const long current = item.*menu->field;
    if (item.displayState == kExpanded) {
        AddToCGIPage_E(gs, cs, "<select name=", unit, LongText(static_cast<long>(row)).c_str(), ">\n");
        std::string any = AnyText_E(gs, cs, *menu);
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "<option", current == -1 ? " selected" : "", ">", HTMLEscape(any.c_str()).c_str(), "\n",
                       "</option>\n");
        for (long n = FirstEntry(*menu); n <= LastEntry(*menu); n++) {
            std::string text = EntryText_E(gs, cs, *menu, n);
            if (gs.errorFlag) return;
            AddToCGIPage_E(gs, cs, "<option", current == n ? " selected" : "", ">\n", HTMLEscape(text.c_str()).c_str(),
                           "</option>\n");
        }
        AddToCGIPage_E(gs, cs, "</select>\n");
        if (!menu->clock) AddToCGIPage_E(gs, cs, "<br>\n");
        return;
    }
    if (menu->clock) {
        if (current == -1) {
            AddToCGIPage_E(gs, cs, "*\n");
        } else {
            std::string text = EntryText_E(gs, cs, *menu, current);
            AddToCGIPage_E(gs, cs, HTMLEscape(text.c_str()).c_str());
        }
        return;
    }
    // A day of the month past the menu's last (from an edited file) is still told.
    bool hasText = current >= 1 && (current <= menu->count || menu->field == &ScheduledItem::monthday);
    if (!hasText) return;
    std::string text = EntryText_E(gs, cs, *menu, current);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, HTMLEscape(text.c_str()).c_str(), "; ");
}

void GenerateSchedulingPage_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!ServicesInstalled()) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    // Without the password given, the page is shown as stored to whoever may
    // see the main menu; everyone else gets that check's answer.
    if (!gs.passwordGiven && !floorServices.passesMenuCheck_E(gs, cs)) return;
    // Both are decided on the request's own options, before reading the
    // configuration list leaves the listed ones' options in the pair.
    sstring proof = AdministrativeProof_E(gs, cs);
    if (gs.errorFlag) return;
    const unsigned long permissions = cs.default_permissions;
    PostConfigSetupGraph_E(gs, cs);
    if (gs.errorFlag) return;
    sstring colour = TitleBarColor(cs, cs.menu_button_color);

    EnsureScheduleLoaded_E(gs, cs);
    if (gs.errorFlag) return;
    // The list outlives the request in the built-in server: a change that
    // was not written must not stay in it either.
    const std::vector<ScheduledItem> stored = ScheduleOf(gs);
    HandleCGISchedule_E(gs, cs);
    // Built whole first: a failed write of the schedule must leave only the
    // error page, never one showing a change that was not kept.
    BufferedOutput built(gs, cs);
    if (!gs.errorFlag) WritePage_E(gs, cs, ScheduleOf(gs), proof, colour);
    if (!gs.errorFlag) CloseCGIPage_E(gs, cs);
    built.Restore();
    cs.default_permissions = permissions;
    if (!gs.errorFlag && gs.passwordGiven) WriteSchedule_E(gs, cs);
    if (gs.errorFlag) {
        ScheduleOf(gs) = stored;
        return;
    }
    SendBuiltPageAndStop_E(gs, cs, built.Text());
}
