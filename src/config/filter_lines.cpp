// Reading one log_filter line: the extended form of nineteen values, or one
// of the older one-word forms, which are rewritten into the extended form
// before the filter is stored.
#include <cstring>

#include "config/config_types.h"
#include "config/read_config_file.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/markup.h"

namespace {

// Filter numbers are bounded, so that a line cannot ask for an absurd filter list.
const long kLargestFilterNumber = 1000;

// Values of a log_filter instance (0-based here; the messages count from 1).
const size_t kFilterValueCount = 19;
const size_t kValueNumber = 0;
const size_t kValueForm = 1;
const size_t kValueType = 2;
const size_t kValueLeftType = 3;
const size_t kValueOperator = 5;
const size_t kValueRightType = 6;
const size_t kValueRightValue = 7;
const size_t kValueThen = 8;
const size_t kValueThenParam1 = 9;
const size_t kValueThenParam2 = 10;
const size_t kValueThenParam3 = 11;
const size_t kValueElse = 12;
const size_t kValueDisplayState = 16;

// How an older form reads its tokens and where they go.
enum OldFormKind {
    kOldPlain,      // no tokens: the statement alone
    kOldConvert,    // a field: the statement acts on it
    kOldReplace,    // a field, a text to find and its replacement
    kOldCondition,  // a field and a value compared with it
};

struct OldForm {
    const char* words[3];
    OldFormKind kind;
    const char* op;
    const char* statement;
};

// Every older spelling, exactly as earlier configurations wrote them.
const OldForm kOldForms[] = {
    {{"accept", "accept_unconditionally", "accept unconditionally"}, kOldPlain, nullptr, "accept"},
    {{"reject", "reject_unconditionally", "reject unconditionally"}, kOldPlain, nullptr, "reject"},
    {{"replace_with", "replace with", nullptr}, kOldReplace, nullptr, "replace_first"},
    {{"replace_last_with", "replace last with", nullptr}, kOldReplace, nullptr, "replace_last"},
    {{"replace_all_with", "replace all with", nullptr}, kOldReplace, nullptr, "replace_all"},
    {{"convert_to_lowercase", "convert to lowercase", nullptr}, kOldConvert, nullptr, "convert_to_lowercase"},
    {{"convert_to_uppercase", "convert to uppercase", nullptr}, kOldConvert, nullptr, "convert_to_uppercase"},
    {{"accept_if_equal", "accept if equal", nullptr}, kOldCondition, "equals", "accept"},
    {{"reject_if_equal", "reject if equal", nullptr}, kOldCondition, "equals", "reject"},
    {{"accept_if_contains", "accept if contains", nullptr}, kOldCondition, "contains", "accept"},
    {{"reject_if_contains", "reject if contains", nullptr}, kOldCondition, "contains", "reject"},
    {{"accept_if_starts_with", "accept if start with", nullptr}, kOldCondition, "starts_with", "accept"},
    {{"reject_if_starts_with", "reject if starts with", nullptr}, kOldCondition, "starts_with", "reject"},
    {{"accept_if_ends_with", "accept if ends with", nullptr}, kOldCondition, "ends_with", "accept"},
    {{"reject_if_ends_with", "reject if ends with", nullptr}, kOldCondition, "ends_with", "reject"},
    {{"accept_if_greater_than", "accept if greater than", nullptr}, kOldCondition, "greater_than", "accept"},
    {{"reject_if_greater_than", "reject if greater then", nullptr}, kOldCondition, "greater_than", "reject"},
    {{"accept_if_less_than", "accept if less than", nullptr}, kOldCondition, "less_than", "accept"},
    {{"reject_if_less_than", "reject if less then", nullptr}, kOldCondition, "less_than", "reject"},
    {{"accept_if_older_than", "accept if older than", nullptr}, kOldCondition, "older_than", "accept"},
    {{"reject_if_older_than", "reject if older then", nullptr}, kOldCondition, "older_than", "reject"},
    {{"accept_if_matches_regexp", "accept if matches regexp", nullptr}, kOldCondition, "matches", "accept"},
    {{"reject_if_matches_regexp", "reject if matches regexp", nullptr}, kOldCondition, "matches", "reject"},
};

const OldForm* FindOldForm(const sstring& word) {
    for (const OldForm& form : kOldForms) {
        for (const char* w : form.words) {
            if (w && word == w) return &form;
        }
    }
    return nullptr;
}

// Whether an unknown word still asks for a replacement token: the translated
// names of the three replacement forms, compared without regard to case.
bool NamesReplacementForm_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& word) {
    for (const char* key :
         {"{FILTER_NAME_replace_with}", "{FILTER_NAME_replace_all_with}", "{FILTER_NAME_replace_last_with}"}) {
        const char* name = ProcessDocPage_E(gs, cs, key);
        if (gs.errorFlag) return false;
        if (NoCaseEqual(word, sstring(name ? name : ""))) return true;
    }
    return false;
}

// The line's layout: a number, then string values only.
bool HasFilterLayout(const ConfigCommand& option) {
    if (option.values.size() != kFilterValueCount || !dynamic_cast<ConfigLong*>(option.values[0])) return false;
    for (size_t i = 1; i < kFilterValueCount; i++) {
        if (!dynamic_cast<ConfigString*>(option.values[i])) return false;
    }
    return true;
}

void SetText_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand* filter, size_t index, const char* text) {
    static_cast<ConfigString*>(filter->values[index])->Set_E(gs, cs, text);
}

}  // namespace

void ConfigCommand::GetFilterFromConfig_E(GlobalsStruct& gs, ConfigStruct& cs, TokenPos& it, const char* label,
                                          TokenPos& end, bool, bool, bool) {
    if (!label) label = "";
    if (!HasFilterLayout(*this)) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }

    ConfigLong number(0, 0, kLargestFilterNumber);
    number.GetFromConfig_E(gs, cs, this, label, 1, it, end);
    if (gs.errorFlag) return;
    ConfigString word(gs, cs, "");
    word.GetFromConfig_E(gs, cs, this, label, 2, it, end);
    if (gs.errorFlag) return;
    sstring form(word.Get());

    // The line is read into a copy, so that a failing line changes nothing stored.
    ConfigCommand* filter = Clone_E(gs, cs);
    static_cast<ConfigLong*>(filter->values[kValueNumber])->Set_E(gs, cs, number.value);
    SetText_E(gs, cs, filter, kValueForm, "extended");

    if (form == "extended") {
        for (size_t i = 2; i < kFilterValueCount && !gs.errorFlag; i++)
            filter->values[i]->GetFromConfig_E(gs, cs, this, label, static_cast<long>(i + 1), it, end);
    } else {
        const OldForm* old = FindOldForm(form);
        ConfigString field(gs, cs, ""), value(gs, cs, ""), replacement(gs, cs, "");
        if (!old || old->kind != kOldPlain) field.GetFromConfig_E(gs, cs, this, label, 3, it, end);
        bool needsValue = !old || old->kind == kOldReplace || old->kind == kOldCondition;
        if (!gs.errorFlag && needsValue) value.GetFromConfig_E(gs, cs, this, label, 4, it, end);
        bool needsReplacement =
            old ? old->kind == kOldReplace : (!gs.errorFlag && NamesReplacementForm_E(gs, cs, form));
        if (!gs.errorFlag && needsReplacement) replacement.GetFromConfig_E(gs, cs, this, label, 5, it, end);

        if (!gs.errorFlag) {
            for (size_t i = 2; i < kFilterValueCount; i++) SetText_E(gs, cs, filter, i, "");
            SetText_E(gs, cs, filter, kValueType, "do_b_then_c");
            SetText_E(gs, cs, filter, kValueElse, "goto_next_filter");
            SetText_E(gs, cs, filter, kValueDisplayState, "collapsed");
            if (!old || old->kind == kOldCondition) {
                SetText_E(gs, cs, filter, kValueType, "if_a_then_b_else_c");
                SetText_E(gs, cs, filter, kValueLeftType, field.Get());
                SetText_E(gs, cs, filter, kValueRightType, "value");
                SetText_E(gs, cs, filter, kValueRightValue, value.Get());
            }
            if (old) {
                if (old->op) SetText_E(gs, cs, filter, kValueOperator, old->op);
                SetText_E(gs, cs, filter, kValueThen, old->statement);
                if (old->kind == kOldReplace) {
                    SetText_E(gs, cs, filter, kValueThenParam1, value.Get());
                    SetText_E(gs, cs, filter, kValueThenParam2, replacement.Get());
                }
                if (old->kind == kOldReplace || old->kind == kOldConvert)
                    SetText_E(gs, cs, filter, kValueThenParam3, field.Get());
            }
        }
    }

    if (gs.errorFlag) {
        delete filter;
        return;
    }
    // Replaces the stored filter with this number in its place, or appends.
    StoreOptionInstance_E(gs, cs, filter);
}
