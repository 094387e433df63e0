// The scheduler page's form applied to the schedule: rows changed by their
// buttons, fields read back from the texts the page offers, and nothing else.
#include "server/scheduler_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/page_buffer.h"
#include "initialised_pair.h"
#include "server/scheduling.h"

namespace {

// Posts form variables to HandleCGISchedule_E and compares the whole row list afterwards, then
// checks the cell that AddScheduledItemCell_E writes for one item. The form tests go through Post,
// which sets the rows and variables, runs the handler and returns the list. Field names end in a
// row number counted from 0, so weekday1 belongs to the second row. Rows are open unless a test
// passes an empty display state. The last test generates the page while the schedule cannot be
// stored.
ScheduledItem Item(const char* configuration, long weekday = -1, const char* display = "expanded") {
    ScheduledItem item;
    item.configuration = configuration;
    item.action = "update_database";
    item.weekday = weekday;
    item.displayState = display;
    return item;
}

// Two listed configurations, site1 and site2, and a submission with the
// password given.
struct SchedulerForm : InitialisedPair {
    // The files must exist before a post, since a configuration name is taken only if it is
    // listed. The password flag is needed too: without it the handler leaves the rows alone.
    SchedulerForm() {
        std::filesystem::create_directories(info / "Configs");
        for (const char* name : {"site1", "site2"})
            EXPECT_TRUE(
                WriteFile(info / (std::string("Configs/") + name), std::string("config_name \"") + name + "\"\n"));
        gs.passwordGiven = true;
    }
    // Posts the variables over the given rows; the rows after.
    std::vector<ScheduledItem> Post(const std::vector<ScheduledItem>& rows,
                                    const std::map<std::string, std::string>& variables) {
        ScheduleOf(gs) = rows;
        // A test may post twice on one object; variables left from the first post would act again
        // in the second.
        gs.cgiVariables.clear();
        for (const auto& variable : variables)
            gs.cgiVariables[sstring(variable.first.c_str())] = sstring(variable.second.c_str());
        HandleCGISchedule_E(gs, cs);
        EXPECT_FALSE(gs.errorFlag) << Reported();
        return ScheduleOf(gs);
    }
    // The fields of open row n as the page shows them for the item.
    static void Shown(std::map<std::string, std::string>& form, int n, const ScheduledItem& item) {
        std::string row = std::to_string(n);
        // The time texts are fixed, so this fits only items with default times: any month and day,
        // at 00:00. Posting them back unchanged leaves such an item as it was.
        form["month" + row] = "any month";
        form["weekday" + row] = "any day of the week";
        form["monthday" + row] = "any day of the month";
        form["hour" + row] = "00";
        form["minute" + row] = "00";
        form["sched_configname" + row] = item.configuration.c_str();
        form["sched_configmode" + row] = "Update database";
    }
};

TEST(SchedulerForm, FieldsGoToTheRowsAsShownBeforeOneRowMoves) {
    // Field names use the numbering from before the button acts. In the first case Sunday is
    // posted for row 1, site2; the copy of row 0 then pushes site2 to index 2, and Sunday must go
    // with it. With the button applied first, Sunday would land on the copy of site1.
    struct Case {
        const char* name;
        std::vector<ScheduledItem> rows;
        int sundayRow;
        std::map<std::string, std::string> buttons;
        std::vector<ScheduledItem> expected;
    } cases[] = {
        {"copy of row 0",
         {Item("site1"), Item("site2")},
         1,
         {{"sched_add0", "Add"}},
         {Item("site1"), Item("site1"), Item("site2", 1)}},
        {"delete of row 0",
         {Item("site1"), Item("site2"), Item("site1")},
         2,
         {{"sched_delete0", "Delete"}},
         {Item("site2"), Item("site1", 1)}},
        // Only the first button in name order counts.
        {"add before delete",
         {Item("site1"), Item("site2")},
         0,
         {{"sched_add1", "Add"}, {"sched_delete0", "Delete"}},
         {Item("site1", 1), Item("site2"), Item("site2")}},
    };
    for (const Case& c : cases) {
        SchedulerForm f;
        // The map sorts by name, so in the third case sched_add1 comes before sched_delete0
        // although its row is the higher one: site2 is copied and nothing is deleted.
        std::map<std::string, std::string> form = c.buttons;
        for (size_t n = 0; n < c.rows.size(); n++) SchedulerForm::Shown(form, static_cast<int>(n), c.rows[n]);
        // Has to follow the loop, which writes "any day of the week" under the same name.
        form["weekday" + std::to_string(c.sundayRow)] = "Sunday";
        EXPECT_EQ(f.Post(c.rows, form), c.expected) << c.name;
    }
}

TEST(SchedulerForm, RowButtons) {
    const std::vector<ScheduledItem> three = {Item("a", -1, ""), Item("b", -1, ""), Item("c", -1, "")};
    // These forms carry buttons and no fields, so a row can change only through its button. The
    // expand and collapse buttons arrive as click positions, name.x and name.y; the position
    // itself does not matter, and .x alone is enough. The plain sched_add, without a number,
    // appends a default item even to an empty list.
    struct Case {
        std::vector<ScheduledItem> rows;
        std::map<std::string, std::string> form;
        std::vector<ScheduledItem> expected;
    } cases[] = {
        {{}, {{"sched_add", "Add"}}, {ScheduledItem()}},
        {three, {{"sched_add1", "Add"}}, {three[0], three[1], three[1], three[2]}},
        {three, {{"sched_delete0", "Delete"}}, {three[1], three[2]}},
        {three, {{"sched_delete2", "Delete"}}, {three[0], three[1]}},
        {three, {{"expandschedule1.x", "5"}, {"expandschedule1.y", "7"}}, {three[0], Item("b"), three[2]}},
        {{Item("a"), Item("b")}, {{"collapseschedule1.x", "1"}}, {Item("a"), Item("b", -1, "")}},
        // Rows that do not exist, or numbers not written as the page writes them.
        {three, {{"sched_delete3", "Delete"}, {"expandschedule7.x", "1"}}, three},
        {three, {{"sched_delete01", "Delete"}, {"sched_add+1", "Add"}, {"sched_delete-1", "Delete"}}, three},
        {three, {{"expandschedule1.z", "1"}, {"expandschedule", "1"}, {"sched_addx", "Add"}}, three},
        // A row that does not exist takes no turn from a later button.
        {three, {{"sched_add9", "Add"}, {"sched_delete1", "Delete"}}, {three[0], three[2]}},
    };
    for (const Case& c : cases) {
        SchedulerForm f;
        EXPECT_EQ(f.Post(c.rows, c.form), c.expected) << c.form.begin()->first;
    }
}

TEST(SchedulerForm, TheOfferedTextsSetTheFields) {
    SchedulerForm f;
    ScheduledItem item = Item("site1");
    std::map<std::string, std::string> form;
    // Fills in a complete row first; the lines below replace single entries with other offered
    // texts.
    SchedulerForm::Shown(form, 0, item);
    form["month0"] = "March";
    form["monthday0"] = "day 15 of the month";
    form["hour0"] = "03";
    form["minute0"] = "05";
    form["sched_configname0"] = "site2";
    ScheduledItem expected = Item("site2");
    expected.month = 3;
    expected.monthday = 15;
    expected.hour = 3;
    expected.minute = 5;
    EXPECT_EQ(f.Post({item}, form), std::vector<ScheduledItem>{expected});

    // Whitespace as browsers drop it from option texts; "any" and "*" entries.
    form = {{"monthday0", " day \n 30   of the month "},
            {"weekday0", "\tSaturday "},
            {"hour0", "*"},
            {"minute0", "59"},
            {"month0", "any month"},
            {"sched_configmode0", "Generate  HTML files"}};
    // Starts from the result of the first post, so that going back to "any" is a visible change:
    // month and hour both fall from 3 to -1. The configuration stays site2 because this form does
    // not send one.
    ScheduledItem next = expected;
    next.monthday = 30;
    next.weekday = 7;
    next.hour = -1;
    next.minute = 59;
    next.month = -1;
    next.action = "generate_html_files";
    EXPECT_EQ(f.Post({expected}, form), std::vector<ScheduledItem>{next});
}

TEST(SchedulerForm, ValuesNoMenuOffersLeaveTheField) {
    // Month, day, hour and minute differ from their defaults, so that a refused text wrongly read
    // as 0 or as "any" would change the item.
    ScheduledItem item = Item("site1");
    item.month = 3;
    item.monthday = 15;
    item.hour = 3;
    item.minute = 5;
    // Many of these are near misses: "3" lacks the leading zero of the offered "03", and
    // create_database is an action's stored name, not a menu text. Day 31 is refused here although
    // a stored item can hold it.
    const std::pair<const char*, const char*> refused[] = {
        {"sched_configname0", "../../etc/passwd"},
        {"sched_configname0", "<script>x"},
        {"sched_configname0", ""},
        {"sched_configmode0", "rm"},
        {"sched_configmode0", "create_database"},
        {"month0", "Smarch"},
        {"month0", "3"},
        {"weekday0", "any month"},
        {"monthday0", "day 31 of the month"},
        {"monthday0", "day 0 of the month"},
        {"monthday0", "da"},
        {"hour0", "-1"},
        {"hour0", "7x"},
        {"hour0", "3"},
        {"hour0", "24"},
        {"minute0", "60"},
        {"minute0", ""},
    };
    for (const auto& value : refused) {
        // One value per post on a fresh object, so that one refusal cannot hide behind another.
        SchedulerForm f;
        EXPECT_EQ(f.Post({item}, {{value.first, value.second}}), std::vector<ScheduledItem>{item})
            << value.first << "=" << value.second;
    }
}

TEST(SchedulerForm, NothingChangesWithoutThePassword) {
    SchedulerForm f;
    f.gs.passwordGiven = false;
    const std::vector<ScheduledItem> rows = {Item("site1")};
    // Sends row buttons and a field together, so neither kind may get through. Post also expects
    // no error, which makes the refusal a silent one.
    EXPECT_EQ(f.Post(rows, {{"sched_delete0", "Delete"}, {"sched_add", "Add"}, {"month0", "March"}}), rows);
}

size_t Occurrences(const std::string& text, const std::string& piece) {
    size_t count = 0;
    // The search resumes one character after each hit, so overlapping hits count as well: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) count++;
    return count;
}

// The cell of a row as the page writes it.
std::string Cell(SchedulerForm& f, const ScheduledItem& item) {
    // Has to be in place before the cell is written, as the text is read back from it.
    BufferedOutput built(f.gs, f.cs);
    AddScheduledItemCell_E(f.gs, f.cs, item, 0);
    EXPECT_FALSE(f.gs.errorFlag) << f.Reported();
    return built.Text();
}

TEST(SchedulerForm, TheDefaultActionShowsAsTheUpdateEntry) {
    SchedulerForm f;
    ScheduledItem fresh;
    fresh.displayState = "expanded";
    std::string cell = Cell(f, fresh);
    EXPECT_TRUE(Contains(cell, "<option selected>Update database</option>")) << cell;
    // The action, the "any" entries of month, weekday and day, hour and minute 00.
    EXPECT_EQ(Occurrences(cell, " selected>"), 6u) << cell;
    EXPECT_TRUE(Contains(cell, "<option selected>\n00</option>")) << cell;

    fresh.displayState = "";
    cell = Cell(f, fresh);
    EXPECT_TRUE(Contains(cell, " at 00:00<br>Update database for configuration <b>none</b>")) << cell;
}

TEST(SchedulerForm, AClosedRowSumsUpTheItemEscaped) {
    SchedulerForm f;
    // The name holds markup on purpose; it must come out as text, with its angle brackets escaped.
    ScheduledItem item = Item("<b>x", -1, "");
    item.month = 3;
    item.monthday = 15;
    item.hour = 3;
    item.minute = 5;
    std::string cell = Cell(f, item);
    // The weekday is "any" and adds nothing to the summary, while hour 3 and minute 5 are padded
    // to 03:05.
    EXPECT_TRUE(Contains(cell,
                         "March; day 15 of the month;  at 03:05<br>Update database for configuration "
                         "<b>&lt;b&gt;x</b>\n</td></tr></table>\n"))
        << cell;
    EXPECT_TRUE(Contains(cell, "name=expandschedule0> ")) << cell;

    // An action that matches no menu entry drops the words before the configuration name, and an
    // hour of -1 shows as an asterisk.
    item.action = "something else";
    item.hour = -1;
    cell = Cell(f, item);
    EXPECT_TRUE(Contains(cell, " at *\n:05<br><b>&lt;b&gt;x</b>")) << cell;
}

TEST(SchedulerPage, AFailedWriteSendsNoPage) {
    SchedulerForm f;
    ScheduleOf(f.gs) = {Item("site1", -1, "")};
    f.gs.cgiVariables[sstring("sched_add0")] = sstring("Add");
    {
        // The directory does not exist, so storing the schedule fails. The inner block ends the
        // redirection before the checks run.
        ScopedInfoDirectory gone((f.info / "missing") + "/");
        GenerateSchedulingPage_E(f.gs, f.cs);
    }
    ASSERT_TRUE(f.gs.errorFlag);
    EXPECT_TRUE(Contains(f.Reported(), "Unable to write file " + (f.info / "missing/schedule"))) << f.Reported();
    EXPECT_FALSE(f.gs.pageSent);
    // The button asked for a copy of row 0, so two rows here would mean that the change outlived
    // its failed write.
    EXPECT_EQ(ScheduleOf(f.gs), std::vector<ScheduledItem>{Item("site1", -1, "")}) << "the list keeps what is stored";
    EXPECT_FALSE(std::filesystem::exists(f.info / "missing"));
}

}  // namespace
