/*
 * Converts a filter's texts between the names shown to a user and the canonical names the
 * configuration uses, and describes filters in words. Normalize_E compares the texts with the
 * language module's labels and puts the canonical names in their place. AsString_E writes either
 * the quoted option form or a readable description; for the latter it first passes the texts on
 * through SetLanguageModuleVariables_E. All of it works on `texts`, the configured form, and
 * leaves the compiled codes alone.
 */
#include "log/filter.h"

#include <cstdio>

#include "config/config_types.h"
#include "config/field_descriptions.h"
#include "config/name_tables.h"
#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/text_helpers.h"

namespace {

// What the language module shows for a field name. The name is configuration
// data, so it is looked up as a name and never read as markup itself.
sstring FieldLabel_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& fieldName) {
    // For a field "foo" the key is "FIELD_NAME_foo". Where no text is defined that whole key is
    // returned, so callers do not mistake it for an error.
    sstring key = sstring("FIELD_NAME_") + fieldName;
    sstring text;
    switch (LookUpLanguageText(gs, cs, key, text)) {
        case kLanguageTextData:
            return text;
        case kLanguageTextMarkup: {
            const char* expanded = ProcessDocPage_E(gs, cs, text);
            return sstring(expanded ? expanded : "");
        }
        case kLanguageTextUndefined:
            break;
    }
    // An unknown name stands for itself.
    return key;
}

}  // namespace

Filter::Filter(GlobalsStruct& gs, ConfigStruct& cs) : gs(gs), cs(cs), pattern() {}

Filter::~Filter() {
    // regfree may only be given a pattern that regcomp has filled, and patternCompiled is set only
    // after that succeeded.
    if (patternCompiled) regfree(&pattern);
}

// False can mean that nothing changed or that an error stopped the work, so a caller has to look
// at gs.errorFlag. Names replaced before the error stay replaced.
bool Filter::Normalize_E() {
    bool changed = false;
    auto replace = [&changed](sstring& text, const sstring& label, const char* canonical) {
        // A label that equals its canonical name does not count as a change.
        if (text == label && text != canonical) {
            text = canonical;
            changed = true;
        }
    };
    // Replaces, in each text, the label of every name of a table slice.
    auto group = [&](const char* prefix, const char* const* names, long first, long last,
                     std::initializer_list<FilterText> which) {
        // The labels start at 0 while the names start at `first`: in the operator slice, which
        // begins at 2, names[5] belongs to labels[3].
        const std::vector<sstring>& labels = ExpandNamedTexts_E(gs, cs, prefix, names, first, last);
        if (gs.errorFlag) return false;
        for (long i = first; i <= last; i++) {
            if (!names[i]) continue;
            for (FilterText t : which) replace(texts[t], labels[i - first], names[i]);
        }
        return true;
    };
    const std::initializer_list<FilterText> operands = {kFilterLeftExpressionType, kFilterRightExpressionType};
    // Field names can stand in both operands and in the third parameter of both statements,
    // whereas expression types occur only in the operands.
    const std::initializer_list<FilterText> fieldTexts = {kFilterLeftExpressionType, kFilterRightExpressionType,
                                                          kFilterThenParam3, kFilterElseParam3};

    if (!group("FILTER_TYPE_", filter_type_name, 1, 3, {kFilterType})) return false;
    if (!group("FILTER_OP_", filter_op_name, 2, 14, {kFilterOperator})) return false;
    if (!group("FILTER_EXPRESSION_TYPE_", filter_expression_type_name, 101, 107, operands)) return false;

    EnsureLanguageModuleInitialized_E(gs, cs);
    if (gs.errorFlag) return false;
    for (long i = 0; cs.log_fields && i < cs.log_field_count; i++) {
        LogFieldInfo* field = cs.log_fields[i];
        if (!field) continue;
        sstring label = FieldLabel_E(gs, cs, field->name);
        if (gs.errorFlag) return false;
        for (FilterText t : fieldTexts) replace(texts[t], label, field->name.c_str());
    }
    for (FilterText t : fieldTexts) {
        // These two aliases come after the field labels, so a text that a label has just turned
        // into "path" also ends up as "page".
        replace(texts[t], sstring("path"), "page");
        replace(texts[t], sstring("datetime"), "date/time");
    }

    if (!group("FILTER_STATEMENT_", filter_statement_name, 1, 12, {kFilterThenStatementType, kFilterElseStatementType}))
        return false;
    return changed;
}

sstring Filter::AsString_E(bool configurationForm) {
    if (gs.errorFlag) return sstring();
    if (configurationForm) {
        // Each text as one quoted token that reads back as exactly that text.
        sstring line;
        for (const sstring& text : texts) {
            sstring token = QuoteOptionValue(text, true);
            // A token that comes back bare gets its quotes here. The order of the tokens is that
            // of FilterText, which a reader of the line depends on.
            if (token[0] != '"') token = sstring("\"") + token + "\"";
            line += token;
            line += " ";
        }
        return line;
    }
    // The position is not known here, so the description is expanded with THIS_FILTER_NUMBER set
    // to 1.
    SetLanguageModuleVariables_E(0);
    if (gs.errorFlag) return sstring();
    const char* description = ProcessDocPage_E(gs, cs, "{FILTER_DESCRIPTION}");
    if (gs.errorFlag || !description) return sstring();
    return sstring(description);
}

void Filter::SetLanguageModuleVariables_E(long position) {
    const struct {
        const char* name;
        const sstring* value;
    } variables[] = {
        {"THIS_FILTER_TYPE", &texts[kFilterType]},
        {"THIS_FILTER_LEFT_EXPRESSION_TYPE", &texts[kFilterLeftExpressionType]},
        {"THIS_FILTER_LEFT_EXPRESSION_VALUE", &texts[kFilterLeftExpressionValue]},
        {"THIS_FILTER_RIGHT_EXPRESSION_TYPE", &texts[kFilterRightExpressionType]},
        {"THIS_FILTER_RIGHT_EXPRESSION_VALUE", &texts[kFilterRightExpressionValue]},
        {"THIS_FILTER_EXPRESSION_OPERATOR", &texts[kFilterOperator]},
        {"THIS_FILTER_THEN_STATEMENT_TYPE", &texts[kFilterThenStatementType]},
        {"THIS_FILTER_THEN_STATEMENT_PARAM1", &texts[kFilterThenParam1]},
        {"THIS_FILTER_THEN_STATEMENT_PARAM2", &texts[kFilterThenParam2]},
        {"THIS_FILTER_THEN_STATEMENT_PARAM3", &texts[kFilterThenParam3]},
        {"THIS_FILTER_ELSE_STATEMENT_TYPE", &texts[kFilterElseStatementType]},
        {"THIS_FILTER_ELSE_STATEMENT_PARAM1", &texts[kFilterElseParam1]},
        {"THIS_FILTER_ELSE_STATEMENT_PARAM2", &texts[kFilterElseParam2]},
        {"THIS_FILTER_ELSE_STATEMENT_PARAM3", &texts[kFilterElseParam3]},
    };
    // Positions count from 0 but users see filters numbered from 1.
    SetLanguageModuleLocalVariable_E(gs, cs, "THIS_FILTER_NUMBER", LongText(position + 1));
    for (const auto& v : variables) {
        // Tested at the start of each round, so a failure in setting the number above is caught as
        // well.
        if (gs.errorFlag) return;
        SetLanguageModuleLocalVariable_E(gs, cs, v.name, *v.value);
    }
}

sstring Filter::FilterResultName_E(FilterResult result) {
    if (result == kFilterResultAccept) return sstring("accept");
    if (result == kFilterResultReject) return sstring("reject");
    if (result == kFilterResultGotoNext) return sstring("goto_next_filter");
    // A jump shows its position counted from 0: a statement that goes to filter 5 has the result 4
    // and reads "goto 4".
    return sstring("goto ") + LongText(result);
}
