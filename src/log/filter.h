// One compiled log filter: if A then B else C, do B then C, or do B.
#ifndef QUORVEL_LOG_FILTER_H
#define QUORVEL_LOG_FILTER_H

#include <ctime>
#include <regex.h>

#include <vector>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class LogEntry;

// Positions of the filter's texts: values 3 to 17 of a log_filter line.
enum FilterText {
    kFilterType = 0,
    kFilterLeftExpressionType,
    kFilterLeftExpressionValue,
    kFilterOperator,
    kFilterRightExpressionType,
    kFilterRightExpressionValue,
    kFilterThenStatementType,
    kFilterThenParam1,
    kFilterThenParam2,
    kFilterThenParam3,
    kFilterElseStatementType,
    kFilterElseParam1,
    kFilterElseParam2,
    kFilterElseParam3,
    kFilterDisplayState,
    kFilterTextCount
};

// What running a filter gives: accept, reject, go on with the next filter,
// or (n >= 0) continue with the filter at position n, counted from 0.
typedef long FilterResult;
const FilterResult kFilterResultAccept = -99;
const FilterResult kFilterResultReject = -98;
const FilterResult kFilterResultGotoNext = -97;

// Operand sources that are not log fields (0 to 99 are log field numbers).
const long kExpressionNone = 101;
const long kExpressionEntireLine = 102;
const long kExpressionValue = 103;
const long kExpressionRegularExpression = 104;
const long kExpressionFilterNumberResult = 105;
const long kExpressionFilterNumberAccepts = 106;
const long kExpressionFilterNumberRejects = 107;

// What an evaluated operand is compared as.
enum FilterOperandType { kOperandText = 0, kOperandTime = 1, kOperandInteger = 2, kOperandTruth = 3 };

// Statement codes (filter_statement_name).
enum FilterStatementCode {
    kStatementAccept = 1,
    kStatementReject,
    kStatementReplaceFirst,
    kStatementReplaceLast,
    kStatementReplaceAll,
    kStatementSetField,
    kStatementAddSuffix,
    kStatementAddPrefix,
    kStatementLowercase,
    kStatementUppercase,
    kStatementGotoNextFilter,
    kStatementGotoFilterNumber
};

// Most replacements one replace_all may make in one value; a statement that
// keeps creating new matches stops there with an error.
const long kMaxReplacementsPerValue = 1000000;

class Filter {
public:
    // An empty filter: all texts empty, every flag false.
    Filter(GlobalsStruct& gs, ConfigStruct& cs);
    ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // Replaces localized names by canonical ones; true when anything changed.
    // Stops (false) when a name cannot be expanded.
    bool Normalize_E();
    // With configurationForm, the fifteen texts as option text (what a
    // log_filter line holds from its third value on); otherwise the filter
    // in readable words, as plain text (escape it for a page). Empty after
    // an error.
    sstring AsString_E(bool configurationForm);
    // The texts as local language variables (THIS_FILTER_...) for messages;
    // position counts from 0.
    void SetLanguageModuleVariables_E(long position);
    // "accept", "reject", "goto_next_filter" or "goto " and the position.
    sstring FilterResultName_E(FilterResult result);

    // Compiling and running (filter_run.cpp).
    // Turns the texts into codes, once. False, with the error set, for an
    // unknown name or a filter number outside 1 to the filter count.
    bool Compile_E();
    // Runs the filter (at position, counted from 0) on the entry, compiling
    // it first when needed. Reject after an error.
    FilterResult DoFilter_E(LogEntry& entry, long position);
    // The truth of the condition A.
    bool EvaluateA_E(LogEntry& entry);
    // Evaluates the left or right operand: its kind and the value of that kind
    // (text is always set, to a text that lives at least as long as the entry).
    void GetOperand_E(LogEntry& entry, bool left, FilterOperandType& kind, const char*& text, long& number,
                      time_t& time, bool& truth);
    // A field operand's value, or the operand's value text.
    const char* GetStringOperand_E(LogEntry& entry, bool left);
    FilterResult DoB_E(LogEntry& entry);
    FilterResult DoC_E(LogEntry& entry);
    FilterResult DoStatement_E(LogEntry& entry, bool thenStatement);
    // The three name look-ups of compiling; false, with the error set, for an unknown name.
    bool CompileStatementType_E(const sstring& text, long& statement);
    bool CompileExpressionType_E(const sstring& text, long& type);
    bool CompileFieldNum_E(const sstring& text, long& field);
    // Values read from the texts once and kept.
    long GetLeftExpressionLong();
    long GetRightExpressionLong();
    time_t GetLeftExpressionTimeT_E();
    time_t GetRightExpressionTimeT_E();
    time_t GetRightExpressionOlderThanTimeT_E();
    // Null, with the error set, when the pattern does not compile.
    regex_t* GetRightExpressionRegexT_E();
    long GetThenStatementParam1Long();
    long GetElseStatementParam1Long();
    long GetThenStatementParam3_E();
    long GetElseStatementParam3_E();

    GlobalsStruct& gs;
    ConfigStruct& cs;
    bool compiled = false;
    long filterType = 0;
    long leftExpressionType = 0;
    bool leftNumberKnown = false;
    long leftNumber = 0;
    bool integerComparison = false;
    bool timeComparison = false;
    bool leftTimeKnown = false;
    time_t leftTime = 0;
    long operatorCode = 0;
    long rightExpressionType = 0;
    bool rightNumberKnown = false;
    long rightNumber = 0;
    bool rightTimeKnown = false;
    time_t rightTime = 0;
    bool cutoffKnown = false;
    time_t cutoffTime = 0;
    bool patternCompiled = false;
    regex_t pattern;
    long thenStatement = 0;
    bool thenNumberKnown = false;
    long thenNumber = 0;
    bool elseNumberKnown = false;
    long elseNumber = 0;
    bool thenFieldResolved = false;
    long thenField = -1;
    long elseStatement = 0;
    bool elseFieldResolved = false;
    long elseField = -1;
    sstring texts[kFilterTextCount];
    // The texts as compiled: the value texts and statement parameters with
    // their percent escapes decoded. The texts themselves stay as configured,
    // so that they are written back unchanged.
    sstring compiledTexts[kFilterTextCount];
    // Where statements build new values; kept, so that they grow only to the
    // longest value and then allocate no more.
    std::vector<char> valueBuffer;
    std::vector<char> pendingBuffer;
};

#endif
