// Compiling a Filter's texts into codes and running it on a log entry.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "config/field_descriptions.h"
#include "config/name_tables.h"
#include "foundation/config_struct.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/markup.h"
#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"
#include "log/derived_fields.h"
#include "log/filter.h"
#include "log/parse_log_entry.h"

namespace {

// Field type codes that make Compile_E choose comparison by time or by number instead of by text.
const long kLogFieldTypeDateTime = 3;
const long kLogFieldTypeInteger = 9;

// Operator codes (filter_op_name).
enum OperatorCode {
    // The code for an empty operator text. A filter that evaluates no condition can keep it;
    // evaluating a condition with it is an internal error.
    kOpNone = 0,
    // The values are indexes into filter_op_name, so this order and that table must be changed
    // together.
    kOpEquals = 2,
    kOpNotEquals,
    kOpContains,
    kOpStartsWith,
    kOpEndsWith,
    kOpLessThan,
    kOpGreaterThan,
    kOpGreaterThanOrEqual,
    kOpLessThanOrEqual,
    kOpOlderThan,
    kOpAnd,
    kOpOr,
    kOpMatches
};

// A missing list counts as no filters, so loops over the count never touch a null pointer.
long FilterCount(const ConfigStruct& cs) { return cs.filters ? static_cast<long>(cs.filters->size()) : 0; }

// The position (from 0) of a filter in the configuration's list; -1 when it is not there.
long PositionOf(const ConfigStruct& cs, const Filter* filter) {
    for (long i = 0; i < FilterCount(cs); i++) {
        // Compares pointers, so two filters with equal texts keep their own positions. Callers add
        // 1 for messages, which makes a filter outside the list show as number 0.
        if ((*cs.filters)[i] == filter) return i;
    }
    return -1;
}

// A message of the filter run at level 3 (the filter's texts are set as variables).
void Say_E(GlobalsStruct& gs, ConfigStruct& cs, const LogEntry& entry, const char* key) {
    // Tested first, so that a silent run pays neither for the verbosity test nor for expanding the
    // message.
    if (entry.filterMessagesOff) return;
    std::ostream* out = OutputStreamWithVerbose(gs, cs, 3);
    if (!out) return;
    const char* text = ProcessDocPage_E(gs, cs, key);
    if (text) *out << text;
}

bool IsFieldOperand(long type) { return type >= 0 && type < 100; }

// strtol(text, nullptr, 10); a text that begins with fewer than 18 digits,
// the usual field value, is read directly.
long DecimalValue(const char* text) {
    long value = 0;
    int i = 0;
    for (; i < 18 && IsDigit(text[i]); i++) value = value * 10 + (text[i] - '0');
    // With 18 digits read there may be more to come, so strtol takes over and handles the range.
    // It also gets texts that do not begin with a digit, such as "-5"; "123abc" gives 123 either
    // way.
    if (i > 0 && i < 18) return value;
    return strtol(text, nullptr, 10);
}

bool IsFilterNumberOperand(long type) {
    return type == kExpressionFilterNumberResult || type == kExpressionFilterNumberAccepts ||
           type == kExpressionFilterNumberRejects;
}

// The log field with this name (the highest number when several have it), or -1.
long LogFieldNamed(const ConfigStruct& cs, const sstring& name) {
    for (long i = cs.log_field_count - 1; i >= 0; i--) {
        if (cs.log_fields[i] && cs.log_fields[i]->name == name) return i;
    }
    return -1;
}

bool FieldHasType_E(GlobalsStruct& gs, ConfigStruct& cs, long field, long typeCode) {
    // Operand codes that do not name a field, such as kExpressionValue, have no field type and
    // give false.
    if (!IsFieldOperand(field) || field >= cs.log_field_count || !cs.log_fields[field]) return false;
    long type = cs.log_fields[field]->GetLogFieldType_E();
    // An error also gives false, so the caller has to test the error flag before trusting the
    // answer.
    return !gs.errorFlag && type == typeCode;
}

// The last place where pattern (not empty) starts in text, or null.
const char* LastOccurrence(const char* text, const char* pattern) {
    const char* last = nullptr;
    // Moves on by one character, so overlapping matches count: "aa" in "aaa" is found last at
    // position 1. An empty pattern would match at every step, even at the terminator, and lead the
    // search past the end.
    for (const char* p = strstr(text, pattern); p; p = strstr(p + 1, pattern)) last = p;
    return last;
}

void Append(std::vector<char>& buffer, const char* text, size_t n) { buffer.insert(buffer.end(), text, text + n); }

// How many leading bytes of text, in whole groups of eight, hold no letter
// from `from` to `from` + 25 (the letters a case change alters); a group
// with one is left to the caller's byte-by-byte look.
size_t SkipUnchangedWord(const char* text, size_t length, char from) {
    const uint64_t ones = 0x0101010101010101ULL;
    const uint64_t low = ones * 127;
    // A byte below 128 lies in the range when adding (127 - (from - 1))
    // sets its top bit and subtracting it from (127 + from + 26) leaves it
    // set; bytes of 128 and above never count.
    const uint64_t above = ones * static_cast<uint64_t>(127 - (from - 1));
    // For 'A' (65) `above` is 63 and this is 218 in each byte: 65 + 63 and 218 - 90 both reach
    // 128, while 64 + 63 and 218 - 91 give 127. For 'a' they are 31 and 250. No sum exceeds 255
    // and no difference is negative, so nothing carries from one byte into the next.
    const uint64_t below = ones * static_cast<uint64_t>(127 + from + 26);
    size_t at = 0;
    while (at + 8 <= length) {
        uint64_t x;
        // Copied instead of read through a cast pointer, because the text need not be aligned for
        // an 8-byte read.
        memcpy(&x, text + at, 8);
        // `~x` rules out bytes of 128 and above. Masked with `low`, the byte 0xC1 would otherwise
        // look like 0x41, the letter 'A'.
        if (((below - (x & low)) & ~x & ((x & low) + above)) & (ones * 128)) break;
        at += 8;
    }
    return at;
}

// A field or a value text: an operand GetOperand_E reads as plain text.
bool IsPlainOperand(long type) { return IsFieldOperand(type) || type == kExpressionValue || type == kExpressionNone; }

// Both operands are plain texts and the operator compares them as texts.
bool ComparesPlainTexts(const Filter& filter) {
    // EvaluateA_E uses this to skip GetOperand_E, so the answer may be true only where that method
    // would give two text operands. A change to the way it classifies operands has to be made here
    // too.
    if (!IsPlainOperand(filter.leftExpressionType) || !IsPlainOperand(filter.rightExpressionType)) return false;
    switch (filter.operatorCode) {
        // These three look at text even when a field is a number or a date, so the comparison
        // flags do not matter.
        case kOpContains:
        case kOpStartsWith:
        case kOpEndsWith: return true;
        case kOpEquals:
        case kOpNotEquals:
        case kOpLessThan:
        case kOpGreaterThan:
        case kOpGreaterThanOrEqual:
        case kOpLessThanOrEqual: return !filter.timeComparison && !filter.integerComparison;
        default: return false;
    }
}

// Runs the filter at position as an operand of another: counted with the
// entry's runs, and refused when the nesting is deeper than the filters are
// many, which only a circle of filters naming each other can make.
FilterResult RunNestedFilter_E(GlobalsStruct& gs, ConfigStruct& cs, LogEntry& entry, long position) {
    long count = FilterCount(cs);
    // Compile_E has already checked the numbers that filters name, so a position outside the list
    // is an internal error and not a configuration error.
    if (position < 0 || position >= count) {
        QV_INTERNAL_ERROR(gs, cs);
        return kFilterResultReject;
    }
    // With 3 filters a nested run may start at depth 0, 1 or 2 and is refused at 3.
    if (entry.filterDepth >= count) {
        FailWith(gs, cs, "{ERROR_FILTER_REFERS_TO_ITSELF}", {LongText(position + 1)});
        return kFilterResultReject;
    }
    if (!entry.CountFilterRun_E(position)) return kFilterResultReject;
    // Nothing returns between the two depth changes, so the depth is correct again after a failed
    // run too.
    entry.filterDepth++;
    FilterResult result = (*cs.filters)[position]->DoFilter_E(entry, position);
    entry.filterDepth--;
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Compiling

bool Filter::CompileStatementType_E(const sstring& text, long& statement) {
    // The codes double as indexes into filter_statement_name.
    for (long code = kStatementAccept; code <= kStatementGotoFilterNumber; code++) {
        if (text == filter_statement_name[code]) {
            statement = code;
            return true;
        }
    }
    // A short form of the jump statement, accepted besides the name in the table.
    if (text == "goto") {
        statement = kStatementGotoFilterNumber;
        return true;
    }
    FailWith(gs, cs, "{ERROR_UNKNOWN_FILTER_STATEMENT_TYPE}", {text});
    return false;
}

bool Filter::CompileExpressionType_E(const sstring& text, long& type) {
    // An operand without a type is valid: it is treated as plain text, like a value.
    if (text.length() == 0) {
        type = kExpressionNone;
        return true;
    }
    // The fixed expression names are tried before the log fields, so a field that shares one of
    // these names cannot be reached as an operand.
    for (long code = kExpressionNone; code <= kExpressionFilterNumberRejects; code++) {
        if (text == filter_expression_type_name[code]) {
            type = code;
            return true;
        }
    }
    long field = LogFieldNamed(cs, text);
    if (field >= 0) {
        // The field number itself becomes the type code; IsFieldOperand tells the two apart by the
        // range 0 to 99.
        type = field;
        return true;
    }
    FailWith(gs, cs, "{ERROR_UNKNOWN_FILTER_EXPRESSION_TYPE}", {text});
    return false;
}

bool Filter::CompileFieldNum_E(const sstring& text, long& field) {
    // No field is a valid choice, kept as -1, and DoStatement_E then changes nothing. An unknown
    // name leaves -1 too, but returns false with the error set.
    if (text.length() == 0) {
        field = -1;
        return true;
    }
    field = LogFieldNamed(cs, text);
    if (field >= 0) return true;
    FailWith(gs, cs, "{ERROR_UNKNOWN_FILTER_FIELD_TYPE}", {text});
    return false;
}

bool Filter::Compile_E() {
    if (gs.errorFlag) return false;
    // The texts are compiled once; changing them afterwards has no effect on a compiled filter.
    if (compiled) return true;

    const sstring& type = texts[kFilterType];
    filterType = 0;
    for (long code = 1; code <= 3; code++) {
        if (type == filter_type_name[code]) filterType = code;
    }
    if (filterType == 0) {
        FailWith(gs, cs, "{ERROR_UNKNOWN_FILTER_TYPE}", {type});
        return false;
    }

    // Must come before the first use of the Get...Long and Get...TimeT_E methods: they read
    // compiledTexts and keep what they found, so a number read earlier would stay 0.
    for (long i = 0; i < kFilterTextCount; i++) compiledTexts[i] = texts[i];
    for (FilterText t : {kFilterLeftExpressionValue, kFilterRightExpressionValue, kFilterThenParam1, kFilterThenParam2,
                         kFilterThenParam3, kFilterElseParam1, kFilterElseParam2, kFilterElseParam3})
        compiledTexts[t].ConvertEscapeSequencesS();

    if (!CompileExpressionType_E(texts[kFilterLeftExpressionType], leftExpressionType)) return false;
    if (!CompileExpressionType_E(texts[kFilterRightExpressionType], rightExpressionType)) return false;

    // One integer field on either side is enough. As numbers 1000 is greater than 900, but as
    // texts "1000" sorts before "900".
    integerComparison = FieldHasType_E(gs, cs, leftExpressionType, kLogFieldTypeInteger) ||
                        FieldHasType_E(gs, cs, rightExpressionType, kLogFieldTypeInteger);
    if (gs.errorFlag) return false;
    // Both flags can be set, with a date field on one side and an integer field on the other;
    // GetOperand_E then compares by time.
    timeComparison = FieldHasType_E(gs, cs, leftExpressionType, kLogFieldTypeDateTime) ||
                     FieldHasType_E(gs, cs, rightExpressionType, kLogFieldTypeDateTime);
    if (gs.errorFlag) return false;

    if (!CompileStatementType_E(texts[kFilterThenStatementType], thenStatement)) return false;
    // Both statements are looked up whatever the filter type, so the text of one that never runs
    // must be a known name as well.
    if (!CompileStatementType_E(texts[kFilterElseStatementType], elseStatement)) return false;

    // Looks up the decoded text, so a field name may be written with percent escapes.
    if (!CompileFieldNum_E(compiledTexts[kFilterThenParam3], thenField)) return false;
    thenFieldResolved = true;
    if (!CompileFieldNum_E(compiledTexts[kFilterElseParam3], elseField)) return false;
    elseFieldResolved = true;

    const sstring& op = texts[kFilterOperator];
    // -1 marks an operator that has not been recognised, because 0 is already the code for an
    // empty one.
    operatorCode = -1;
    if (op.length() == 0) operatorCode = kOpNone;
    for (long code = 0; code <= kOpMatches; code++) {
        // The table has unnamed positions, which are null and must be skipped before comparing.
        if (filter_op_name[code] && op == filter_op_name[code]) operatorCode = code;
    }
    if (operatorCode < 0) {
        // Put back to 0, so that the -1 marker does not remain in the filter after the error.
        operatorCode = 0;
        FailWith(gs, cs, "{ERROR_UNKNOWN_FILTER_OPERATOR_TYPE}", {op});
        return false;
    }

    // Every filter a jump or an operand names must exist.
    long count = FilterCount(cs);
    // Pairs each place that can hold a filter number with the condition under which it does, the
    // text to show in the error and the method that reads it.
    struct NumberUse {
        bool used;
        FilterText text;
        long (Filter::*value)();
    } uses[] = {
        {thenStatement == kStatementGotoFilterNumber, kFilterThenParam1, &Filter::GetThenStatementParam1Long},
        {elseStatement == kStatementGotoFilterNumber, kFilterElseParam1, &Filter::GetElseStatementParam1Long},
        {IsFilterNumberOperand(leftExpressionType), kFilterLeftExpressionValue, &Filter::GetLeftExpressionLong},
        {IsFilterNumberOperand(rightExpressionType), kFilterRightExpressionValue, &Filter::GetRightExpressionLong},
    };
    for (const NumberUse& use : uses) {
        if (!use.used) continue;
        // Reading through the method also stores the number for later runs. A text without a
        // leading number reads as 0 and is refused below.
        long number = (this->*use.value)();
        // Filter numbers start at 1. The count is that of the moment of compiling, so the list has
        // to be complete before a filter that refers to a later one is compiled.
        if (number < 1 || number > count) {
            FailWith(gs, cs, "{ERROR_FILTER_NUMBER_OUT_OF_RANGE}",
                     {LongText(PositionOf(cs, this) + 1), compiledTexts[use.text], LongText(count)});
            return false;
        }
    }

    // Set only after every check has passed; a filter that failed is never taken as compiled.
    compiled = true;
    return true;
}

// ---------------------------------------------------------------------------
// Values read once

long Filter::GetLeftExpressionLong() {
    // Parsed at the first call and then kept, since the text is the same for every log entry. The
    // flag is separate because 0 is a valid number.
    if (!leftNumberKnown) {
        leftNumber = strtol(compiledTexts[kFilterLeftExpressionValue].c_str(), nullptr, 10);
        leftNumberKnown = true;
    }
    return leftNumber;
}

long Filter::GetRightExpressionLong() {
    if (!rightNumberKnown) {
        rightNumber = strtol(compiledTexts[kFilterRightExpressionValue].c_str(), nullptr, 10);
        rightNumberKnown = true;
    }
    return rightNumber;
}

time_t Filter::GetLeftExpressionTimeT_E() {
    if (!leftTimeKnown) {
        // The value text is turned into a time once, while a field's time has to be worked out
        // anew for each entry.
        leftTime = DateTimeItemToTime(compiledTexts[kFilterLeftExpressionValue].c_str());
        leftTimeKnown = true;
    }
    return leftTime;
}

time_t Filter::GetRightExpressionTimeT_E() {
    if (!rightTimeKnown) {
        rightTime = DateTimeItemToTime(compiledTexts[kFilterRightExpressionValue].c_str());
        rightTimeKnown = true;
    }
    return rightTime;
}

time_t Filter::GetRightExpressionOlderThanTimeT_E() {
    if (!cutoffKnown) {
        long days = strtol(compiledTexts[kFilterRightExpressionValue].c_str(), nullptr, 10);
        // The text holds a number of days: "30" puts the cutoff 30 days before now. It is fixed at
        // first use, so later entries in a long run are measured against the same moment.
        cutoffTime = LocalWallClockNow() - static_cast<time_t>(days) * kSecondsPerDay;
        cutoffKnown = true;
    }
    return cutoffTime;
}

regex_t* Filter::GetRightExpressionRegexT_E() {
    if (!patternCompiled) {
        const sstring& text = compiledTexts[kFilterRightExpressionValue];
        // REG_NOSUB fits because only match or no match is asked for; regexec is called without
        // room for positions.
        if (regcomp(&pattern, text.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
            FailWith(gs, cs, "{ERROR_COMPILING_REGEXP}", {text});
            return nullptr;
        }
        // Set only on success, because the destructor frees the pattern when this is true.
        patternCompiled = true;
    }
    return &pattern;
}

long Filter::GetThenStatementParam1Long() {
    if (!thenNumberKnown) {
        thenNumber = strtol(compiledTexts[kFilterThenParam1].c_str(), nullptr, 10);
        thenNumberKnown = true;
    }
    // Still counted from 1, as written in the configuration; DoStatement_E subtracts 1 to get a
    // position.
    return thenNumber;
}

long Filter::GetElseStatementParam1Long() {
    if (!elseNumberKnown) {
        elseNumber = strtol(compiledTexts[kFilterElseParam1].c_str(), nullptr, 10);
        elseNumberKnown = true;
    }
    return elseNumber;
}

long Filter::GetThenStatementParam3_E() {
    // Compile_E normally resolves the field. The result -1 means either no field or an error, so
    // callers test the error flag first.
    if (!thenFieldResolved) {
        if (!CompileFieldNum_E(compiledTexts[kFilterThenParam3], thenField)) return -1;
        thenFieldResolved = true;
    }
    return thenField;
}

long Filter::GetElseStatementParam3_E() {
    if (!elseFieldResolved) {
        if (!CompileFieldNum_E(compiledTexts[kFilterElseParam3], elseField)) return -1;
        elseFieldResolved = true;
    }
    return elseField;
}

// ---------------------------------------------------------------------------
// Running

namespace {

// Marks the entry's filter steps silent, or not, for one filter run.
class FilterMessagesScope {
public:
    // Keeps the previous setting instead of assuming one, because a nested filter run uses the
    // same entry.
    FilterMessagesScope(LogEntry& entry, bool off) : entry(entry), saved(entry.filterMessagesOff) {
        entry.filterMessagesOff = off;
    }
    // Restoring in the destructor covers each return of DoFilter_E, including those after an
    // error.
    ~FilterMessagesScope() { entry.filterMessagesOff = saved; }
    FilterMessagesScope(const FilterMessagesScope&) = delete;
    FilterMessagesScope& operator=(const FilterMessagesScope&) = delete;

private:
    LogEntry& entry;
    bool saved;
};

}  // namespace

FilterResult Filter::DoFilter_E(LogEntry& entry, long position) {
    if (gs.errorFlag) return kFilterResultReject;
    // Whether filter messages are shown cannot change while one line is read.
    if (entry.filterTalk < 0) entry.filterTalk = OutputStreamWithVerbose(gs, cs, 3) != nullptr ? 1 : 0;
    const bool talk = entry.filterTalk != 0;
    FilterMessagesScope messages(entry, !talk);
    if (talk) {
        // Setting all the variables is needed only for messages, so a silent run leaves it out.
        SetLanguageModuleVariables_E(position);
        if (gs.errorFlag) return kFilterResultReject;
    }
    Say_E(gs, cs, entry, "{MSG_FILTERING}\n");
    // Compiling waits until the first run. A failure has set the error, and the entry is rejected.
    if (!compiled && !Compile_E()) return kFilterResultReject;

    switch (filterType) {
        case 1: {  // if_a_then_b_else_c
            bool condition = EvaluateA_E(entry);
            if (gs.errorFlag) return kFilterResultReject;
            Say_E(gs, cs, entry, condition ? "{MSG_FILTER_EXPRESSION_TRUE}\n" : "{MSG_FILTER_EXPRESSION_FALSE}\n");
            FilterResult result = condition ? DoB_E(entry) : DoC_E(entry);
            return gs.errorFlag ? kFilterResultReject : result;
        }
        case 2: {  // do_b_then_c
            FilterResult result = DoB_E(entry);
            if (gs.errorFlag) return kFilterResultReject;
            // Only accept or reject in B ends the filter. Any other result of B is dropped, a jump
            // included, and the result of C counts.
            if (result == kFilterResultAccept || result == kFilterResultReject) return result;
            result = DoC_E(entry);
            return gs.errorFlag ? kFilterResultReject : result;
        }
        case 3: {  // do_b
            FilterResult result = DoB_E(entry);
            return gs.errorFlag ? kFilterResultReject : result;
        }
        default:
            // Compile_E lets only the types 1 to 3 through.
            QV_INTERNAL_ERROR(gs, cs);
            return kFilterResultReject;
    }
}

namespace {

// The result of a statement that changes no value, in a run that shows no
// messages; 0 for any other (no such result is 0: that is a jump to filter 1).
FilterResult QuickStatementResult(const LogEntry& entry, long statement) {
    // With messages on, DoStatement_E has to run even for these statements, since it announces the
    // step.
    if (!entry.filterMessagesOff) return 0;
    switch (statement) {
        case kStatementAccept: return kFilterResultAccept;
        case kStatementReject: return kFilterResultReject;
        case kStatementGotoNextFilter: return kFilterResultGotoNext;
        // A jump to a filter number lands here although it changes no value: its result can be 0,
        // which this function uses for "no quick result".
        default: return 0;
    }
}

}  // namespace

FilterResult Filter::DoB_E(LogEntry& entry) {
    // A shortcut only: DoStatement_E gives the same result for these statements.
    FilterResult quick = QuickStatementResult(entry, thenStatement);
    return quick != 0 ? quick : DoStatement_E(entry, true);
}

FilterResult Filter::DoC_E(LogEntry& entry) {
    FilterResult quick = QuickStatementResult(entry, elseStatement);
    return quick != 0 ? quick : DoStatement_E(entry, false);
}

const char* Filter::GetStringOperand_E(LogEntry& entry, bool left) {
    long type = left ? leftExpressionType : rightExpressionType;
    // Fetching a field can compute it and so can fail; the caller has to test the error flag
    // before using the text.
    if (IsFieldOperand(type)) return entry.GetFieldByLogFieldNum_E(type);
    return compiledTexts[left ? kFilterLeftExpressionValue : kFilterRightExpressionValue].c_str();
}

void Filter::GetOperand_E(LogEntry& entry, bool left, FilterOperandType& kind, const char*& text, long& number,
                          time_t& time, bool& truth) {
    // Every output gets a value before the first return, so callers never read an unset one, even
    // after an error.
    kind = kOperandText;
    text = "";
    number = 0;
    time = 0;
    truth = false;
    if (gs.errorFlag) return;
    long type = left ? leftExpressionType : rightExpressionType;
    const sstring& valueText = compiledTexts[left ? kFilterLeftExpressionValue : kFilterRightExpressionValue];

    switch (type) {
        case kExpressionEntireLine:
            // An entry without a line is compared as an empty text.
            text = entry.line ? entry.line : "";
            return;
        case kExpressionRegularExpression:
            text = valueText.c_str();
            return;
        case kExpressionFilterNumberResult:
        case kExpressionFilterNumberAccepts:
        case kExpressionFilterNumberRejects: {
            long n = left ? GetLeftExpressionLong() : GetRightExpressionLong();
            // Numbers count from 1 and positions from 0. The nested filter works on the same
            // entry, so the changes it makes to fields remain.
            FilterResult result = RunNestedFilter_E(gs, cs, entry, n - 1);
            if (gs.errorFlag) return;
            if (type == kExpressionFilterNumberResult) {
                if (result == kFilterResultAccept) {
                    text = "accept";
                } else if (result == kFilterResultReject) {
                    text = "reject";
                } else if (result == kFilterResultGotoNext) {
                    text = "goto_next_filter";
                } else {
                    // `jump` is gone when this method returns, so its text moves to the pool. The
                    // number is the position: a jump to filter 5 gives "goto 4".
                    char jump[40];
                    snprintf(jump, sizeof jump, "goto %ld", result);
                    text = AddTempString_E(gs, cs, jump);
                }
                return;
            }
            kind = kOperandTruth;
            // A nested filter that ends in a jump or goes on to the next filter neither accepts
            // nor rejects, so both kinds of operand are false for it.
            truth = result == (type == kExpressionFilterNumberAccepts ? kFilterResultAccept : kFilterResultReject);
            return;
        }
        default:
            break;
    }

    text = GetStringOperand_E(entry, left);
    if (gs.errorFlag) return;
    bool field = IsFieldOperand(type);
    switch (operatorCode) {
        case kOpEquals:
        case kOpNotEquals:
        case kOpLessThan:
        case kOpGreaterThan:
        case kOpGreaterThanOrEqual:
        case kOpLessThanOrEqual:
            // Time is tested before integer and so wins when the two operands are fields of
            // different types.
            if (timeComparison) {
                kind = kOperandTime;
                time = field ? DateTimeItemToTime(text) : (left ? GetLeftExpressionTimeT_E() : GetRightExpressionTimeT_E());
            } else if (integerComparison) {
                kind = kOperandInteger;
                // A field is read anew for each entry, a value text only once for the filter.
                number = field ? DecimalValue(text) : (left ? GetLeftExpressionLong() : GetRightExpressionLong());
            }
            return;
        case kOpContains:
        case kOpStartsWith:
        case kOpEndsWith:
        case kOpMatches:
            return;
        case kOpOlderThan:
            kind = kOperandTime;
            // The two sides are read differently: the left text is a date-time item, the right one
            // a number of days that becomes the cutoff.
            time = left ? DateTimeItemToTime(text) : GetRightExpressionOlderThanTimeT_E();
            return;
        case kOpAnd:
        case kOpOr:
            // Only filter_number_accepts and _rejects operands have a truth value.
            kind = kOperandTruth;
            return;
        default:
            QV_INTERNAL_ERROR(gs, cs);
            return;
    }
}

bool Filter::EvaluateA_E(LogEntry& entry) {
    Say_E(gs, cs, entry, "{MSG_EVALUATING_FILTER_EXPRESSION}\n");
    if (ComparesPlainTexts(*this)) {
        // Two texts: what GetOperand_E gives for these operands and operators.
        const char* leftText = GetStringOperand_E(entry, true);
        if (gs.errorFlag) return false;
        const char* rightText = GetStringOperand_E(entry, false);
        if (gs.errorFlag) return false;
        switch (operatorCode) {
            case kOpEquals: return strcmp(leftText, rightText) == 0;
            case kOpNotEquals: return strcmp(leftText, rightText) != 0;
            case kOpContains: return strstr(leftText, rightText) != nullptr;
            case kOpStartsWith: return StartsWith(leftText, rightText);
            case kOpEndsWith: return EndsWith(leftText, rightText);
            case kOpLessThan: return strcmp(leftText, rightText) < 0;
            case kOpGreaterThan: return strcmp(leftText, rightText) > 0;
            case kOpGreaterThanOrEqual: return strcmp(leftText, rightText) >= 0;
            case kOpLessThanOrEqual: return strcmp(leftText, rightText) <= 0;
            default: break;
        }
    }
    FilterOperandType leftKind, rightKind;
    const char *leftText, *rightText;
    long leftValue, rightValue;
    time_t leftWhen, rightWhen;
    bool leftTruth, rightTruth;
    GetOperand_E(entry, true, leftKind, leftText, leftValue, leftWhen, leftTruth);
    if (gs.errorFlag) return false;
    // Evaluated even when the left side already decides an "and" or "or", so with two filter
    // operands both filters run and both can change the entry.
    GetOperand_E(entry, false, rightKind, rightText, rightValue, rightWhen, rightTruth);
    if (gs.errorFlag) return false;

    // The left operand's kind decides how the two are compared; worked out
    // only for the operators that compare.
    auto order = [&]() -> int {
        if (leftKind == kOperandText) return strcmp(leftText, rightText);
        // Compared instead of subtracted, because the difference of two large numbers could
        // overflow.
        if (leftKind == kOperandInteger) return leftValue < rightValue ? -1 : (leftValue > rightValue ? 1 : 0);
        return leftWhen < rightWhen ? -1 : (leftWhen > rightWhen ? 1 : 0);
    };

    switch (operatorCode) {
        case kOpEquals: return order() == 0;
        case kOpNotEquals: return order() != 0;
        case kOpContains: return strstr(leftText, rightText) != nullptr;
        case kOpStartsWith: return StartsWith(leftText, rightText);
        case kOpEndsWith: return EndsWith(leftText, rightText);
        case kOpLessThan: return order() < 0;
        case kOpGreaterThan: return order() > 0;
        case kOpGreaterThanOrEqual: return order() >= 0;
        // An item exactly at the cutoff counts as older, because the cutoff itself is included.
        case kOpLessThanOrEqual:
        case kOpOlderThan: return order() <= 0;
        case kOpAnd: return leftTruth && rightTruth;
        case kOpOr: return leftTruth || rightTruth;
        case kOpMatches: {
            regex_t* compiledPattern = GetRightExpressionRegexT_E();
            // The pattern did not compile and the error is set; DoFilter_E then rejects the entry.
            if (!compiledPattern) return false;
            // regexec returns 0 for a match. The pattern may match anywhere in the text unless it
            // is anchored with ^ or $.
            return regexec(compiledPattern, leftText, 0, nullptr, 0) == 0;
        }
        default:
            QV_INTERNAL_ERROR(gs, cs);
            return false;
    }
}

FilterResult Filter::DoStatement_E(LogEntry& entry, bool thenStatement) {
    Say_E(gs, cs, entry, thenStatement ? "{MSG_DOING_FILTER_STATEMENT_B}\n" : "{MSG_DOING_FILTER_STATEMENT_C}\n");
    // The parameter hides the member of the same name, so the member needs `this->`.
    long statement = thenStatement ? this->thenStatement : elseStatement;
    switch (statement) {
        case kStatementAccept: return kFilterResultAccept;
        case kStatementReject: return kFilterResultReject;
        case kStatementGotoNextFilter: return kFilterResultGotoNext;
        case kStatementGotoFilterNumber:
            // From the number in the text to a position: "1" gives 0, the first filter. Compile_E
            // has checked that the filter exists.
            return (thenStatement ? GetThenStatementParam1Long() : GetElseStatementParam1Long()) - 1;
        // These statements change a field and share the code below: read the value, build the new
        // one in `out`, store it.
        case kStatementReplaceFirst:
        case kStatementReplaceLast:
        case kStatementReplaceAll:
        case kStatementSetField:
        case kStatementAddSuffix:
        case kStatementAddPrefix:
        case kStatementLowercase:
        case kStatementUppercase:
            break;
        default:
            QV_INTERNAL_ERROR(gs, cs);
            return kFilterResultReject;
    }

    long field = thenStatement ? GetThenStatementParam3_E() : GetElseStatementParam3_E();
    if (gs.errorFlag) return kFilterResultReject;
    // Without a field there is nothing to change, and the run goes on with the next filter.
    if (field < 0) return kFilterResultGotoNext;
    const char* value = entry.GetFieldByLogFieldNum_E(field);
    if (gs.errorFlag) return kFilterResultReject;
    const sstring& p1 = compiledTexts[thenStatement ? kFilterThenParam1 : kFilterElseParam1];
    const sstring& p2 = compiledTexts[thenStatement ? kFilterThenParam2 : kFilterElseParam2];
    const char* find = p1.c_str();
    size_t findLength = p1.length();
    size_t valueLength = strlen(value);

    std::vector<char>& out = valueBuffer;
    // Clearing keeps the memory, so later values are built without allocating again. The new text
    // is built apart from `value`, which is still being read.
    out.clear();
    switch (statement) {
        case kStatementReplaceFirst:
        case kStatementReplaceLast: {
            // An empty text to find occurs nowhere: nothing is replaced.
            if (findLength == 0) return kFilterResultGotoNext;
            const char* at = statement == kStatementReplaceFirst ? strstr(value, find) : LastOccurrence(value, find);
            if (!at) return kFilterResultGotoNext;
            // Text before the match, replacement, text after it: replacing "-" by "+" in "a-b-c"
            // gives "a+b-c" for the first match and "a-b+c" for the last.
            Append(out, value, static_cast<size_t>(at - value));
            Append(out, p2.c_str(), p2.length());
            Append(out, at + findLength, strlen(at + findLength));
            break;
        }
        case kStatementReplaceAll: {
            if (findLength == 0) return kFilterResultGotoNext;
            // No match in the value: none can arise before a first
            // replacement, so the value stays as it is.
            if (!strstr(value, find)) return kFilterResultGotoNext;
            // The leftmost match is replaced until none is left; where the
            // replacement holds the text to find that would never end, so
            // then the value is gone through once, left to right. Text to
            // read next is kept reversed in `pending` (its top is the next
            // character); a match may begin no earlier than `floor`.
            const bool onePass = strstr(p2.c_str(), find) != nullptr;
            // A value may grow as long as a line the run reads, and no longer.
            const size_t longestValue = std::max<size_t>(kTempStringPoolSize - 1,
                                                         cs.log_block_size > 0 ? cs.log_block_size : 0);
            std::vector<char>& pending = pendingBuffer;
            pending.assign(value, value + valueLength);
            // With the next character at the end, taking one and putting text back both work at
            // the end of the vector and move nothing else.
            std::reverse(pending.begin(), pending.end());
            size_t floor = 0;
            long replacements = 0;
            while (!pending.empty()) {
                out.push_back(pending.back());
                pending.pop_back();
                // Only the end of `out` can complete a match, as one character is added at a time.
                // The size test keeps the match wholly after `floor`, out of text already inserted
                // in the one-pass case.
                if (out.size() < floor + findLength || memcmp(out.data() + out.size() - findLength, find, findLength) != 0)
                    continue;
                out.resize(out.size() - findLength);
                // A replacement that does not hold the text to find can still form it together
                // with its neighbours, again and again, so both count and length are bounded. The
                // sum is the length the whole value would have, tested before it grows.
                if (++replacements > kMaxReplacementsPerValue ||
                    out.size() + p2.length() + pending.size() > longestValue) {
                    FailWith(gs, cs, "{ERROR_FILTER_REPLACE_ALL_LIMIT}",
                             {LongText(PositionOf(cs, this) + 1), LongText(kMaxReplacementsPerValue),
                              LongText(static_cast<long>(longestValue))});
                    return kFilterResultReject;
                }
                // Replacing "a" by "aa" in "ba" gives "baa": `floor` moves to 3, behind the
                // inserted text, so its letters are not matched again.
                if (onePass) {
                    Append(out, p2.c_str(), p2.length());
                    floor = out.size();
                } else {
                    // The replacement and the characters before it that could
                    // begin a new match are read again.
                    for (size_t i = p2.length(); i > 0; i--) pending.push_back(p2[i - 1]);
                    // A match that reaches into the replacement can use at most findLength - 1
                    // characters before it. For "//" replaced by "/" in "a///b", the first match
                    // leaves "a" in `out`; that goes back, "a//b" is read again and the result is
                    // "a/b".
                    size_t back = std::min(findLength - 1, out.size());
                    for (size_t i = 0; i < back; i++) {
                        // Moved from the end of `out` one by one, which puts them back in reading
                        // order on the reversed `pending`.
                        pending.push_back(out.back());
                        out.pop_back();
                    }
                }
            }
            if (replacements == 0) return kFilterResultGotoNext;
            break;
        }
        case kStatementSetField:
            // The old value is ignored, so an empty parameter empties the field.
            Append(out, find, findLength);
            break;
        case kStatementAddSuffix:
            Append(out, value, valueLength);
            Append(out, find, findLength);
            break;
        case kStatementAddPrefix:
            Append(out, find, findLength);
            Append(out, value, valueLength);
            break;
        case kStatementLowercase:
        case kStatementUppercase: {
            // The first letter of the range to change and of the range it becomes; both have 26
            // letters.
            const char from = statement == kStatementLowercase ? 'A' : 'a';
            const char to = statement == kStatementLowercase ? 'a' : 'A';
            // A value with no letter to change stays as it is.
            size_t first = SkipUnchangedWord(value, valueLength, from);
            while (first < valueLength && !(value[first] >= from && value[first] <= from + 25)) first++;
            // Leaving here avoids building and storing an identical value.
            if (first == valueLength) return kFilterResultGotoNext;
            out.resize(valueLength);
            char* changed = out.data();
            // The bytes before the first letter to change are already known to stay the same, so
            // they are copied in one go.
            memcpy(changed, value, first);
            for (size_t i = first; i < valueLength; i++) {
                char c = value[i];
                // 'C' becomes 'C' - 'A' + 'a', which is 'c'. Only the 26 ASCII letters change;
                // bytes of 128 and above, as in UTF-8 text, are kept.
                changed[i] = c >= from && c <= from + 25 ? static_cast<char>(c - from + to) : c;
            }
            break;
        }
        default:
            break;
    }
    // The pieces were added without a terminator, and the new value is passed on as a C string.
    out.push_back('\0');
    entry.SetFieldByLogFieldNum_E(field, out.data());
    // A statement that changes a value never accepts or rejects by itself; only an error makes it
    // reject.
    return gs.errorFlag ? kFilterResultReject : kFilterResultGotoNext;
}
