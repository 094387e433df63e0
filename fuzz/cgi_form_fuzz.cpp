// CGI and form input: an input is a request's query text, a line feed, and a
// POST body. The query is cut into items and read as a web request's option
// text; the body is read into form variables both ways (from standard input
// as a CGI program, from memory as the built-in server), and the variables
// become form option text read as an administration form's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/read_command_line_config.h"
#include "config/read_config_file.h"
#include "foundation/cgi_util.h"
#include "fuzz_pair.h"

namespace {

void ReadQuery(FuzzPair& pair, const std::string& query) {
    GlobalsStruct& gs = pair.gs;
    std::string program = "quorvel";
    char* argv[] = {&program[0], const_cast<char*>(query.c_str()), nullptr};
    gs.argc = 2;
    gs.argv = argv;
    SplitCommandLine_E(gs, pair.cs);
    gs.argv = nullptr;
    gs.argc = 0;
    if (gs.errorFlag) return;
    sstring request;
    for (size_t i = 1; i < gs.splitArgs.size(); i++) request += RequestTextItem(gs.splitArgs[i]) + " ";
    ReadConfigString2_E(gs, pair.cs, request, "CGI command line", true, false, false, false, true);
}

// As a CGI program reads it: CONTENT_LENGTH bytes of standard input.
void ReadBodyFromInput(FuzzPair& pair, const std::string& body) {
    if (body.empty()) return;
    FILE* in = fmemopen(const_cast<char*>(body.data()), body.size(), "r");
    if (!in) abort();
    FILE* standardInput = stdin;
    stdin = in;
    setenv("CONTENT_LENGTH", std::to_string(body.size()).c_str(), 1);
    get_cgi_form_vars_E(pair.gs, pair.cs);
    unsetenv("CONTENT_LENGTH");
    stdin = standardInput;
    fclose(in);
}

// The form's variables as option text, in the order of their names, read
// as the administration form's text is.
void ReadForm(FuzzPair& pair) {
    GlobalsStruct& gs = pair.gs;
    gs.cgiPartText = sstring();
    gs.cgiPendingBaseName = sstring();
    gs.cgiLastPartNumber = 0;
    sstring formText;
    for (const auto& variable : gs.cgiVariables) {
        AddCGIToConfig_E(gs, pair.cs, variable.first, variable.second, formText);
        if (gs.errorFlag) return;
    }
    ReadConfigString_E(gs, pair.cs, formText, "(internal CGI form config)", false, true, false, false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzPair::Get("");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPair& pair = FuzzPair::Get("");
    GlobalsStruct& gs = pair.gs;
    pair.Begin();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\n');
    const std::string query = input.substr(0, split);
    const std::string body = split == std::string::npos ? std::string() : input.substr(split + 1);

    // A request of a configuration that may be changed, so that its options
    // are read rather than refused.
    gs.webMode = true;
    pair.cs.security_level = 1;
    ReadQuery(pair, query);
    if (!gs.errorFlag && !body.empty()) {
        std::string inMemory = body;
        ParseCGIPostArgs_E(gs, pair.cs, &inMemory[0]);
        gs.cgiVariables.clear();
    }
    if (!gs.errorFlag) ReadBodyFromInput(pair, body);
    if (!gs.errorFlag) ReadForm(pair);
    // Reported on the console: an error page would go to standard output.
    gs.webMode = false;
    pair.cs.security_level = 0;
    pair.ReportAndClear();
    gs.splitArgs.clear();
    gs.cgiVariables.clear();
    gs.cgiVariableCount = 0;
    return 0;
}
