#include "config/console_only_options.h"

#include <string>

#include <gtest/gtest.h>

#include "config/config_types.h"
#include "initialised_pair.h"

namespace {

struct Case {
    const char* line;
    const char* name;
    bool consoleOnly;
};

// The real option table: the console-only options with values that would make
// a run print, and neighbours that stay open to requests.
const Case kCases[] = {
    {"ps true page", "print_subitems", true},  {"gh allroots", "get_hits", true},
    {"ghbn allroots", "get_hits_by_number", true}, {"pv true", "print_version", true},
    {"v 2", "verbose", true},                  {"v 7", "verbose", true},
    {"v 0", "verbose", false},                 {"sb bytes", "sort_by", false},
};

enum Source { kRequest, kFormWithoutPassword, kFormWithPassword, kConsole };

// Applies the line as the source does; returns the error key written, "" for none.
std::string ApplyFrom(Source source, const char* line, std::string* param1 = nullptr) {
    InitialisedPair p;
    p.gs.webMode = source != kConsole;
    p.gs.passwordGiven = source == kFormWithPassword;
    p.cs.security_level = 1;
    long verbose = GetLongConfigVar_E(p.gs, p.cs, "verbose", 0);
    bool form = source == kFormWithoutPassword || source == kFormWithPassword;
    ReadConfigString_E(p.gs, p.cs, sstring(line), form ? "(internal CGI form config)" : "command line", !form, form,
                       false, false);
    if (param1) *param1 = p.p.Local("PARAM1");
    std::string error = p.p.ErrorText();
    if (!error.empty()) {
        // A refused line leaves the option as it was.
        ResetErrorStream(p.gs, p.cs);
        EXPECT_EQ(GetLongConfigVar_E(p.gs, p.cs, "verbose", 0), verbose);
    }
    return error;
}

}  // namespace

TEST(ConsoleOnlyOptions, WebRequestsAndPasswordlessFormsCannotSetThem) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        std::string name;
        EXPECT_EQ(ApplyFrom(kRequest, c.line, &name), c.consoleOnly ? "{ERROR_CGI_PROTECTED}" : "");
        if (c.consoleOnly) {
            EXPECT_EQ(name, c.name);
        }
        EXPECT_EQ(ApplyFrom(kFormWithoutPassword, c.line), c.consoleOnly ? "{ERROR_PROTECTED_PASSWORD}" : "");
        EXPECT_EQ(ApplyFrom(kFormWithPassword, c.line), "");
        EXPECT_EQ(ApplyFrom(kConsole, c.line), "");
    }
}
