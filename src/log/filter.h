// One compiled log filter: if A then B else C, do B then C, or do B.
#ifndef QUORVEL_LOG_FILTER_H
#define QUORVEL_LOG_FILTER_H

#include <ctime>
#include <regex.h>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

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

class Filter {
public:
    // An empty filter: all texts empty, every flag false.
    Filter(GlobalsStruct& gs, ConfigStruct& cs);
    ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // Replaces localized names by canonical ones; true when anything changed.
    // Stops (false) when a name cannot be expanded.
    bool Normalize();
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
};

#endif
