/*
 * Turns two constant tables into the maps that answer which pages an interview has and which
 * function draws a page. InitInterviews fills both maps together, and the accessors then hand out
 * references to them without a lock. It must therefore have returned before either accessor's map
 * is used.
 */
#include "admin/interview_registry.h"

#include <initializer_list>
#include <mutex>

#include "admin/interview_pages.h"

namespace {

// Empty until FillMaps has run; nothing here writes to the two maps afterwards, which is what lets
// several threads read them at once.
InterviewMap interviews;
InterviewPageMap interviewPageFunctions;
std::once_flag interviewsInitialized;

struct InterviewEntry {
    // Points at the array behind the braces, which lasts as long as the namespace-scope table;
    // FillMaps copies the names into strings of the map's own.
    const char* name;
    std::initializer_list<const char*> pages;
};

// Every list starts with "start" and ends with "done"; quickstart and
// createconfig share their pages and differ by name only.
const InterviewEntry kInterviews[] = {
    {"requirepassword", {"start", "password", "done"}},
    {"requirepasswordc", {"start", "passwordc", "done"}},
    {"requireconfigpasswordc", {"start", "configpasswordc", "done"}},
    {"chooseinfodir", {"start", "quorvelinfo", "done"}},
    {"chooseserverdir", {"start", "sd", "checksd", "done"}},
    {"choosepassword", {"start", "choosepassword", "done"}},
    {"preferences", {"start", "passwordprefs", "choosepassword", "prefsoptions", "prefscomplete", "done"}},
    {"admin", {"start", "passwordprefs", "adminpage", "done"}},
    {"saveexisting", {"start", "password", "configname", "done"}},
    {"deleteconfig", {"start", "verifydelete", "configdeleted", "done"}},
    {"movequorvelprefs", {"start", "movequorvelprefs", "done"}},
    {"createconfig", {"start", "lp", "lff", "configname", "done"}},
    {"quickstart", {"start", "lp", "lff", "configname", "done"}},
    {"editconfig", {"start", "password", "options", "configname", "configcreated", "done"}},
    {"verifydbdelete", {"start", "verifydbdelete", "done"}},
    {"addlogdata", {"start", "lp", "done"}},
};

// Each page name used in kInterviews needs a row here with the same spelling. The compiler does
// not compare the two tables, so a mistyped name shows up only as a failed lookup at run time.
const struct {
    const char* name;
    InterviewPageFunction function;
} kPages[] = {
    {"start", InterviewPage_start},
    {"password", InterviewPage_password},
    {"passwordc", InterviewPage_passwordc},
    {"configpasswordc", InterviewPage_configpasswordc},
    {"passwordprefs", InterviewPage_passwordprefs},
    {"lp", InterviewPage_lp},
    {"lff", InterviewPage_lff},
    {"configname", InterviewPage_configname},
    {"options", InterviewPage_options},
    {"quorvelinfo", InterviewPage_quorvelinfo},
    {"sd", InterviewPage_sd},
    {"checksd", InterviewPage_checksd},
    {"movequorvelprefs", InterviewPage_movequorvelprefs},
    {"prefscomplete", InterviewPage_prefscomplete},
    {"prefsoptions", InterviewPage_prefsoptions},
    {"choosepassword", InterviewPage_choosepassword},
    {"adminpage", InterviewPage_adminpage},
    {"verifydelete", InterviewPage_verifydelete},
    {"configdeleted", InterviewPage_configdeleted},
    {"configcreated", InterviewPage_configcreated},
    {"verifydbdelete", InterviewPage_verifydbdelete},
    {"done", InterviewPage_done},
};

void FillMaps() {
    for (const InterviewEntry& entry : kInterviews) {
        std::vector<sstring> pages;
        for (const char* page : entry.pages) pages.push_back(page);
        // Assignment by key means that a name listed twice would keep its last list. The order
        // within a list is kept: deleteconfig becomes a vector of four names, from "start" to
        // "done".
        interviews[entry.name] = pages;
    }
    for (const auto& page : kPages) interviewPageFunctions[page.name] = page.function;
}

}  // namespace

// The server may run requests on several threads: the one filling is guarded.
void InitInterviews(GlobalsStruct&) { std::call_once(interviewsInitialized, FillMaps); }

// Before InitInterviews this is an empty map, not an error.
const InterviewMap& Interviews() { return interviews; }

const InterviewPageMap& InterviewPageFunctions() { return interviewPageFunctions; }
