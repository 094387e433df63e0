#include "config/post_config.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "config/config_types.h"
#include "config/field_descriptions.h"
#include "config/read_config_file.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"

namespace {

// Bounds of the numbered lists: longer lists are refused, never made.
const long kLargestFilterNumber = 1000;
const long kLargestLogFieldNumber = 100;

// One numbered list of the option table: the settable instances of one
// multi-instance option, numbered by their first value.
class NumberedList {
public:
    NumberedList(GlobalsStruct& gs, ConfigStruct& cs, const char* shortcut)
        : gs(gs), cs(cs), table(*cs.config_commands), shortcut(shortcut) {}

    bool IsEntry(const ConfigCommand* c) const {
        return c->IsSettable() && strcmp(c->Shortcut(), shortcut) == 0 && !c->values.empty() &&
               dynamic_cast<ConfigLong*>(c->values[0]);
    }
    static ConfigLong* Number(ConfigCommand* c) { return static_cast<ConfigLong*>(c->values[0]); }

    // The table position of the last entry numbered n, or -1.
    long Find(long n) const {
        long found = -1;
        for (size_t i = 0; i < table.size(); i++) {
            if (IsEntry(table[i]) && Number(table[i])->GetAsLong() == n) found = static_cast<long>(i);
        }
        return found;
    }

    // The highest number of the list; 0 for an empty list.
    long Highest() const {
        long highest = 0;
        for (ConfigCommand* c : table) {
            if (IsEntry(c) && Number(c)->GetAsLong() > highest) highest = Number(c)->GetAsLong();
        }
        return highest;
    }

    // Adds delta to every number at or above from (delta +1) or above from
    // (delta -1); returns the highest number afterwards.
    long Renumber_E(long from, long delta) {
        long highest = 0;
        for (ConfigCommand* c : table) {
            if (!IsEntry(c)) continue;
            long number = Number(c)->Get();
            if ((delta > 0 && number >= from) || (delta < 0 && number > from)) {
                number += delta;
                Number(c)->Set_E(gs, cs, number);
            }
            if (number > highest) highest = number;
        }
        return highest;
    }

    // Destroys the entry at position; the table's last entry takes its slot.
    void Remove(long position) {
        ConfigCommand* victim = table[position];
        table[position] = table.back();
        table.pop_back();
        delete victim;
    }

    // The entry's option line, read before its number changes.
    sstring Line_E(long position) { return OptionSetting_E(gs, cs, *table[position]); }

private:
    GlobalsStruct& gs;
    ConfigStruct& cs;
    std::vector<ConfigCommand*>& table;
    const char* shortcut;
};

// Refuses a list that would grow past its bound, with the message of option values.
bool RoomForOneMore_E(GlobalsStruct& gs, ConfigStruct& cs, const NumberedList& list, const char* optionName,
                    long largest) {
    long next = list.Highest() + 1;
    if (next <= largest) return true;
    ConfigCommand* option = FindCommand_E(gs, cs, optionName);
    if (gs.errorFlag) return false;
    FailWith(gs, cs, "{ERROR_GREATER_THAN_MAX}",
             {LongText(1), option ? option->Label_E(gs, cs) : sstring(optionName), LongText(next), LongText(largest)});
    return false;
}

void DeleteDatabaseField_E(GlobalsStruct& gs, ConfigStruct& cs, long n) {
    NumberedList fields(gs, cs, "dfi");
    long position = fields.Find(n);
    if (position < 0) return;
    floorServices.forgetCrossReferenceGroups_E(gs, cs);
    if (gs.errorFlag) return;
    fields.Renumber_E(n, -1);
    fields.Remove(position);
    cs.database_field_count--;
}

// Text of a database field line: the entry to copy, or (n = 0) a first field
// made from the first log field.
void InsertDatabaseField_E(GlobalsStruct& gs, ConfigStruct& cs, long n) {
    NumberedList fields(gs, cs, "dfi");
    sstring text;
    if (n == 0) {
        if (!cs.log_fields || cs.log_field_count < 1 || !cs.log_fields[0]) return;
        text = OptionSetting("database_field_info", {"1", cs.log_fields[0]->name, "0", "2"});
        // A first field goes in front of any fields there are, never over field 1.
        long highest = fields.Renumber_E(1, +1);
        if (highest > cs.database_field_count) cs.database_field_count = highest;
    } else {
        long position = fields.Find(n);
        if (position < 0) return;
        text = fields.Line_E(position);
        if (gs.errorFlag) return;
        long highest = fields.Renumber_E(n, +1);
        if (highest > cs.database_field_count) cs.database_field_count = highest;
    }
    ApplyInternalOptions_E(gs, cs, text, "[internal field insertion]");
}

void DeleteLogField_E(GlobalsStruct& gs, ConfigStruct& cs, long n) {
    NumberedList logFields(gs, cs, "lfi");
    long position = logFields.Find(n);
    if (position < 0) return;
    ConfigString* nameValue = dynamic_cast<ConfigString*>((*cs.config_commands)[position]->values.size() > 1
                                                              ? (*cs.config_commands)[position]->values[1]
                                                              : nullptr);
    if (!nameValue) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    sstring name(nameValue->Get());

    // A log field that feeds a database field stays, and so do all numbers.
    NumberedList fields(gs, cs, "dfi");
    for (ConfigCommand* c : *cs.config_commands) {
        if (!fields.IsEntry(c) || c->values.size() < 2) continue;
        ConfigString* used = dynamic_cast<ConfigString*>(c->values[1]);
        if (used && name == used->Get()) {
            SetLanguageModuleLocalVariable_E(gs, cs, "LOGFIELDNAME", name);
            FailWith(gs, cs, "{ERROR_CANT_DELETE_LOG_FIELD}");
            return;
        }
    }
    logFields.Renumber_E(n, -1);
    logFields.Remove(position);
    cs.log_field_count--;
}

// The option line of the default first log field, made through the option
// objects so that every value reads back as set.
sstring FirstLogFieldLine_E(GlobalsStruct& gs, ConfigStruct& cs) {
    ConfigCommand* option = FindCommand_E(gs, cs, "log_field_index");
    if (gs.errorFlag || !option) return sstring();
    ConfigCommand* line = option->Clone_E(gs, cs);
    std::vector<ConfigVar*>& v = line->values;
    auto text = [&](size_t i, const char* value) {
        ConfigString* s = i < v.size() ? dynamic_cast<ConfigString*>(v[i]) : nullptr;
        if (s) s->Set_E(gs, cs, value);
        return s != nullptr;
    };
    auto number = [&](size_t i, long value) {
        ConfigLong* l = i < v.size() ? dynamic_cast<ConfigLong*>(v[i]) : nullptr;
        if (l) l->Set_E(gs, cs, value);
        return l != nullptr;
    };
    auto flag = [&](size_t i, bool value) {
        ConfigBool* b = i < v.size() ? dynamic_cast<ConfigBool*>(v[i]) : nullptr;
        if (b) b->Set_E(gs, cs, value);
        return b != nullptr;
    };
    bool ok = v.size() == 13 && number(0, 1) && text(1, "page") && text(2, "page") &&
              text(3, "use_field_number") && number(4, 0) && number(5, 0) && text(6, "/?") && flag(7, true) &&
              flag(8, true) && text(9, "file.gif") && text(10, "dir.gif") && text(11, "") && text(12, "");
    sstring result;
    if (!ok) {
        QV_INTERNAL_ERROR(gs, cs);
    } else {
        result = OptionSetting_E(gs, cs, *line);
    }
    delete line;
    return result;
}

void InsertLogField_E(GlobalsStruct& gs, ConfigStruct& cs, long n) {
    NumberedList logFields(gs, cs, "lfi");
    sstring text;
    if (n == 0) {
        if (!RoomForOneMore_E(gs, cs, logFields, "log_field_index", kLargestLogFieldNumber)) return;
        text = FirstLogFieldLine_E(gs, cs);
        if (gs.errorFlag) return;
        // A first field goes in front of any fields there are, never over field 1.
        long highest = logFields.Renumber_E(1, +1);
        if (highest > cs.log_field_count) cs.log_field_count = highest;
    } else {
        long position = logFields.Find(n);
        if (position < 0) return;
        if (!RoomForOneMore_E(gs, cs, logFields, "log_field_index", kLargestLogFieldNumber)) return;
        text = logFields.Line_E(position);
        if (gs.errorFlag) return;
        long highest = logFields.Renumber_E(n, +1);
        if (highest > cs.log_field_count) cs.log_field_count = highest;
    }
    ApplyInternalOptions_E(gs, cs, text, "[internal logField insertion]");
}

void DeleteFilter_E(GlobalsStruct& gs, ConfigStruct& cs, long n) {
    NumberedList filters(gs, cs, "lf");
    long position = filters.Find(n);
    if (position < 0) return;
    filters.Renumber_E(n, -1);
    filters.Remove(position);
}

void InsertFilter_E(GlobalsStruct& gs, ConfigStruct& cs, long n) {
    NumberedList filters(gs, cs, "lf");
    if (!RoomForOneMore_E(gs, cs, filters, "log_filter", kLargestFilterNumber)) return;
    long position = filters.Find(n);
    sstring text;
    if (position >= 0) {
        text = filters.Line_E(position);
        if (gs.errorFlag) return;
        filters.Renumber_E(n, +1);
    } else {
        // No filter there: a filter that accepts every entry goes after the last one.
        text = OptionSetting("log_filter", {LongText(filters.Highest() + 1), "accept"});
    }
    ApplyInternalOptions_E(gs, cs, text, "[internal filter insertion]");
}

}  // namespace

void HandleAdditionsAndDeletions_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.errorFlag) return;
    const long* pending = gs.pendingChanges;
    bool any = false;
    for (long slot = 0; slot < kPendingChangeCount; slot++) any = any || pending[slot] != -1;
    if (!any) return;
    if (!cs.config_commands) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    struct Step {
        PendingChange slot;
        void (*handle)(GlobalsStruct&, ConfigStruct&, long);
    };
    const Step steps[] = {
        {kPendingDeleteDatabaseField, DeleteDatabaseField_E}, {kPendingInsertDatabaseField, InsertDatabaseField_E},
        {kPendingDeleteLogField, DeleteLogField_E},           {kPendingInsertLogField, InsertLogField_E},
        {kPendingDeleteFilter, DeleteFilter_E},               {kPendingInsertFilter, InsertFilter_E},
    };
    for (const Step& step : steps) {
        if (pending[step.slot] == -1) continue;
        step.handle(gs, cs, pending[step.slot]);
        if (gs.errorFlag) return;
    }
}
