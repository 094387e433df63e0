// Pending additions and deletions of log filters, database fields and log fields.
#include "config/post_config.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_types.h"
#include "config/field_descriptions.h"
#include "foundation/errors.h"
#include "foundation/markup.h"
#include "foundation/text_helpers.h"
#include "options/option_test_support.h"

namespace {

// Sets up numbered filters and fields through option text, requests an insertion or deletion and
// reads the resulting lists back from the option table. Tests compare lists by number and text, or
// whole snapshots where nothing may change.
struct ListPair : OptionsPair {
    ListPair() : OptionsPair(kDefaults) {}

    // Numbers the fields from 1 in the order given and gives them all the same other values, so
    // the name is what tells them apart. A name stands in single quotes and so must not contain
    // one.
    void LogFields(std::initializer_list<const char*> names) {
        long n = 1;
        for (const char* name : names) {
            Apply("lfi " + std::to_string(n++) + " '" + name + "' flat use_field_number 0 0 '' f f a.gif b.gif '' ''");
        }
    }
    void DatabaseFields(std::initializer_list<const char*> names) {
        long n = 1;
        for (const char* name : names) Apply("dfi " + std::to_string(n++) + " '" + name + "' extended2 0 2 f f");
    }
    // "number:text" for every instance of the option, sorted by number; the
    // text is value index (the name of a field, the then-statement of a filter).
    std::vector<std::string> List(const char* shortcut, size_t index) {
        std::vector<std::pair<long, std::string>> found;
        for (ConfigCommand* c : Table()) {
            // Templates carry the same shortcut as the instances but are not settable, so they are
            // left out.
            if (!c->IsSettable() || std::string(c->Shortcut()) != shortcut) continue;
            auto* s = dynamic_cast<ConfigString*>(c->values[index]);
            // A "?" stands for a value that is null or not text, so a wrong index shows up in the
            // comparison.
            found.push_back({c->values[0]->GetAsLong(), s && s->text ? s->text : "?"});
        }
        // Table order does not follow the numbers, since a deletion can move the last entry
        // forward. Sorting hides that, while two entries with the same number both stay visible.
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& f : found) out.push_back(std::to_string(f.first) + ":" + f.second);
        return out;
    }
    std::vector<std::string> Filters() { return List("lf", 8); }
    std::vector<std::string> DbFields() { return List("dfi", 1); }
    std::vector<std::string> LogFieldList() { return List("lfi", 1); }
    // Every settable entry's short line in table order.
    std::string Snapshot() {
        std::string all;
        bool had = gs.errorFlag;
        gs.errorFlag = false;
        for (ConfigCommand* c : Table())
            if (c->IsSettable()) all += std::string(c->AsString_E(gs, cs, true, false)) + "\n";
        gs.errorFlag = had;
        // Adding the two counts catches a change that alters a count but no option line.
        return all + std::to_string(cs.log_field_count) + "/" + std::to_string(cs.database_field_count);
    }
    // A number of 0 is a real request, used to insert a first field, and -1 means none. Before
    // asking for another kind of change on the same pair, a test sets the earlier slot back to -1.
    void Run(PendingChange slot, long n) {
        gs.pendingChanges[slot] = n;
        HandleAdditionsAndDeletions_E(gs, cs);
    }
    // Gives the index in the table, not the instance's number, or -1 if there is no such instance.
    // Callers that index the table with the result need the instance to exist.
    long PositionOf(const char* shortcut, long n) {
        for (size_t i = 0; i < Table().size(); i++) {
            ConfigCommand* c = Table()[i];
            if (c->IsSettable() && std::string(c->Shortcut()) == shortcut && c->values[0]->GetAsLong() == n)
                return static_cast<long>(i);
        }
        return -1;
    }
};

typedef std::vector<std::string> Names;

}  // namespace

TEST(PostConfigTest, NothingPendingChangesNothing) {
    ListPair p;
    p.Apply("lf 1 accept lf 2 reject");
    std::string before = p.Snapshot();
    HandleAdditionsAndDeletions_E(p.gs, p.cs);
    EXPECT_FALSE(p.gs.errorFlag);
    EXPECT_EQ(p.Snapshot(), before);
}

TEST(PostConfigTest, DeletingAFilterRenumbersTheRest) {
    ListPair p;
    p.Apply("lf 1 accept lf 2 reject lf 3 convert_to_lowercase page");
    // Taken before the deletion, to be compared with where the renumbered filter ends up.
    long slot = p.PositionOf("lf", 2);
    size_t size = p.Table().size();
    p.Run(kPendingDeleteFilter, 2);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(p.Filters(), (Names{"1:accept", "2:convert_to_lowercase"}));
    // The table's last entry, the former filter 3, took the deleted one's slot.
    EXPECT_EQ(p.PositionOf("lf", 2), slot);
    // The deleted entry leaves the table altogether and is not kept as an unused one.
    EXPECT_EQ(p.Table().size(), size - 1);
}

TEST(PostConfigTest, InsertingAFilter) {
    // Inserting at an existing number copies that filter and moves it and the later ones up by
    // one: at 2, accept and reject become accept, reject, reject. For a number no filter has, such
    // as 7 or 0, an accepting filter gets the number after the highest, here 3.
    const struct {
        const char* filters;
        long at;
        Names after;
    } cases[] = {
        {"lf 1 accept lf 2 reject", 1, {"1:accept", "2:accept", "3:reject"}},
        {"lf 1 accept lf 2 reject", 2, {"1:accept", "2:reject", "3:reject"}},
        // No filter there: an accepting filter after the last one.
        {"lf 1 reject lf 2 reject", 7, {"1:reject", "2:reject", "3:accept"}},
        {"lf 1 reject lf 2 reject", 0, {"1:reject", "2:reject", "3:accept"}},
        {"", 1, {"1:accept"}},
    };
    for (const auto& c : cases) {
        ListPair p;
        p.Apply(c.filters);
        p.Run(kPendingInsertFilter, c.at);
        ASSERT_FALSE(p.gs.errorFlag) << c.filters << " at " << c.at << ": " << p.ErrorText();
        EXPECT_EQ(p.Filters(), c.after) << c.filters << " at " << c.at;
    }

    // The copy keeps every value of the filter it copies.
    ListPair p;
    // The space and the # need quoting, so a copy that lost its quotes would give a different
    // line.
    p.Apply("lf 1 replace_all_with page 'a b' \"c#d\"");
    std::string line = p.Table()[p.PositionOf("lf", 1)]->AsString_E(p.gs, p.cs, true, false);
    p.Run(kPendingInsertFilter, 1);
    std::string copy = p.Table()[p.PositionOf("lf", 1)]->AsString_E(p.gs, p.cs, true, false);
    EXPECT_EQ(copy, line);
    std::string moved = p.Table()[p.PositionOf("lf", 2)]->AsString_E(p.gs, p.cs, true, false);
    // Dropping the first four characters, "lf 1" or "lf 2", leaves the values to compare; this
    // works for numbers of one digit.
    EXPECT_EQ(moved.substr(4), line.substr(4));
}

TEST(PostConfigTest, NumbersNobodyHasChangeNothing) {
    // Inserting a filter is not listed, because for a missing number it appends a filter. The
    // numbers fall into the gaps made below: filters 1, 2, 7, log fields 1, 2, 3, 6 and database
    // fields 1, 2, 5. Deleting filter 5 must not turn filter 7 into 6.
    const struct {
        PendingChange slot;
        long n;
    } cases[] = {
        {kPendingDeleteFilter, 5},        {kPendingDeleteDatabaseField, 3}, {kPendingDeleteLogField, 4},
        {kPendingInsertDatabaseField, 3}, {kPendingInsertLogField, 4},
    };
    for (const auto& c : cases) {
        ListPair p;
        // Gaps: numbers above the missing one must not move either.
        p.Apply("lf 1 accept lf 2 reject lf 7 accept");
        p.LogFields({"page", "host", "agent"});
        p.Apply("lfi 6 size flat use_field_number 0 0 '' f f a.gif b.gif '' ''");
        p.DatabaseFields({"page", "host"});
        p.Apply("dfi 5 agent extended2 0 2 f f");
        ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
        std::string before = p.Snapshot();
        p.Run(c.slot, c.n);
        EXPECT_FALSE(p.gs.errorFlag) << c.slot << ": " << p.ErrorText();
        EXPECT_EQ(p.Snapshot(), before) << c.slot;
    }
}

TEST(PostConfigTest, LogFieldInUseIsNotDeleted) {
    ListPair p;
    p.LogFields({"page", "host", "agent"});
    p.DatabaseFields({"host"});
    std::string before = p.Snapshot();
    // Log field 2 is used by database field 1: they are linked by the name "host", not by number.
    p.Run(kPendingDeleteLogField, 2);
    EXPECT_EQ(p.ErrorText(), "{ERROR_CANT_DELETE_LOG_FIELD}");
    EXPECT_EQ(p.Local("LOGFIELDNAME"), "host");
    EXPECT_EQ(p.Snapshot(), before);
    // Lowered by hand so that the message can be expanded after the error.
    p.gs.errorFlag = false;
    std::string message = ProcessDocPage_E(p.gs, p.cs, "{ERROR_CANT_DELETE_LOG_FIELD}");
    EXPECT_TRUE(StartsWith(message, "You cannot delete the \"host\" log field because a database field is using it."))
        << message;
}

TEST(PostConfigTest, AnErrorStopsLaterRequests) {
    ListPair p;
    p.LogFields({"page"});
    p.DatabaseFields({"page"});
    p.Apply("lf 1 accept");
    // Both requests are pending in one run. The log field is in use, so its deletion fails, and
    // the filter insertion, which comes later in the run, must not happen.
    p.gs.pendingChanges[kPendingInsertFilter] = 1;
    p.Run(kPendingDeleteLogField, 1);
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_EQ(p.Filters(), (Names{"1:accept"}));
}

TEST(PostConfigTest, DeletingFields) {
    ListPair p;
    p.LogFields({"page", "host", "agent"});
    p.DatabaseFields({"page", "host", "agent"});
    p.Run(kPendingDeleteDatabaseField, 2);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(p.DbFields(), (Names{"1:page", "2:agent"}));
    EXPECT_EQ(p.cs.database_field_count, 2);

    // Without this the second run would still carry the request for database field 2, which is now
    // "agent". Log field "host" can go now because the database field that used it is gone.
    p.gs.pendingChanges[kPendingDeleteDatabaseField] = -1;
    p.Run(kPendingDeleteLogField, 2);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(p.LogFieldList(), (Names{"1:page", "2:agent"}));
    EXPECT_EQ(p.cs.log_field_count, 2);
}

TEST(PostConfigTest, InsertingFieldsCopiesTheField) {
    ListPair p;
    p.LogFields({"page", "host"});
    p.DatabaseFields({"page", "host"});
    p.Run(kPendingInsertDatabaseField, 2);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    // The copy and its source now hold numbers 2 and 3, and the count follows the table.
    EXPECT_EQ(p.DbFields(), (Names{"1:page", "2:host", "3:host"}));
    EXPECT_EQ(p.cs.database_field_count, 3);

    p.gs.pendingChanges[kPendingInsertDatabaseField] = -1;
    p.Run(kPendingInsertLogField, 1);
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(p.LogFieldList(), (Names{"1:page", "2:page", "3:host"}));
    EXPECT_EQ(p.cs.log_field_count, 3);
}

TEST(PostConfigTest, InsertingFirstFields) {
    ListPair p;
    LogFieldInfo host(p.gs, p.cs);
    host.name = "host";
    LogFieldInfo* table[] = {&host};
    // The record points at local objects for this one run. The pointer is taken back straight
    // after it, so the pair, which is destroyed later than they are, does not keep it.
    p.cs.log_fields = table;
    p.cs.log_field_count = 1;
    // No field has number 0, so there is nothing to copy and the new database field takes its name
    // from the log field, with fixed values for the rest.
    p.Run(kPendingInsertDatabaseField, 0);
    p.cs.log_fields = nullptr;
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    EXPECT_EQ(p.DbFields(), (Names{"1:host"}));
    EXPECT_EQ(p.cs.database_field_count, 1);
    EXPECT_EQ(p.Table()[p.PositionOf("dfi", 1)]->AsString_E(p.gs, p.cs, false, false),
              std::string("database_field_info 1 host extended2 0 2 false false "));

    // A first log field is the page field, in front of any there are.
    ListPair q;
    q.Run(kPendingInsertLogField, 0);
    ASSERT_FALSE(q.gs.errorFlag) << q.ErrorText();
    EXPECT_EQ(q.Table()[q.PositionOf("lfi", 1)]->AsString_E(q.gs, q.cs, false, false),
              std::string("log_field_index 1 page page use_field_number 0 0 /? true true file.gif dir.gif \"\" \"\" "));
    EXPECT_EQ(q.cs.log_field_count, 1);
    // This reuses number 1, so it replaces the page field instead of adding a second one; the list
    // after the next insertion has two entries and not three.
    q.Apply("lfi 1 agent flat use_field_number 0 0 '' f f a.gif b.gif '' ''");
    q.Run(kPendingInsertLogField, 0);
    EXPECT_EQ(q.LogFieldList(), (Names{"1:page", "2:agent"}));
    EXPECT_EQ(q.cs.log_field_count, 2);

    // Without log fields there is nothing to make a database field from.
    ListPair r;
    // Nothing is inserted and no error is raised.
    r.Run(kPendingInsertDatabaseField, 0);
    EXPECT_FALSE(r.gs.errorFlag);
    EXPECT_TRUE(r.DbFields().empty());
}

TEST(PostConfigTest, ListsDoNotGrowPastTheirBounds) {
    ListPair p;
    p.Apply("lf 999 accept lf 1000 reject");
    std::string before = p.Snapshot();
    // The copy would take 999 and push the old filters to 1000 and 1001, one above the limit. The
    // unchanged snapshot shows that the refusal comes before anything is renumbered.
    p.Run(kPendingInsertFilter, 999);
    EXPECT_EQ(p.ErrorText(), "{ERROR_GREATER_THAN_MAX}");
    EXPECT_EQ(p.Local("PARAM3"), "1001");
    EXPECT_EQ(p.Local("PARAM4"), "1000");
    EXPECT_EQ(p.Snapshot(), before);

    ListPair q;
    q.Apply("lfi 100 agent flat use_field_number 0 0 '' f f a.gif b.gif '' ''");
    before = q.Snapshot();
    // The limit applies to the highest number, not to how many fields exist: moving field 100 to
    // 101 is refused although the test adds no other field.
    q.Run(kPendingInsertLogField, 100);
    EXPECT_EQ(q.ErrorText(), "{ERROR_GREATER_THAN_MAX}");
    EXPECT_EQ(q.Local("PARAM4"), "100");
    EXPECT_EQ(q.Snapshot(), before);
}
