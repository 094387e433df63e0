#include "admin/interview.h"

#include <algorithm>

#include "admin/first_run_checks.h"
#include "admin/form_submission.h"
#include "admin/interview_header_footer.h"
#include "admin/interview_registry.h"
#include "admin/startup.h"
#include "config/config_types.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "database/database_setup.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/page_buffer.h"
#include "foundation/page_output.h"
#include "foundation/text_helpers.h"
#include "log/log_formats.h"
#include "log/log_setup.h"
#include "reports/page_descriptor.h"
#include "reports/page_setup.h"
#include "reports/temp_config_file.h"

namespace {

// The longest configuration name a file system takes with room to spare.
const long kMaxConfigNameLength = 249;

bool IsPasswordPage(const sstring& page) {
    return page == "password" || page == "passwordc" || page == "passwordprefs" || page == "configpasswordc";
}

// The interviews that ask for a password keep their answers in a file the
// configuration reader never takes as a re-entry: reposting it waives nothing.
bool IsPasswordInterview(const sstring& interview) {
    return interview == "requirepassword" || interview == "requirepasswordc" ||
           interview == "requireconfigpasswordc";
}

// The wizards anyone may be shown: those that ask for a password and those
// that set up a fresh install. Every other one shows a configuration's
// options or reads its log (which may run its command).
bool IsOpenInterview(const sstring& interview) {
    return IsPasswordInterview(interview) || interview == "choosepassword" || interview == "chooseinfodir" ||
           interview == "chooseserverdir";
}

bool HasPendingEdit(const GlobalsStruct& gs) {
    for (long slot : gs.pendingChanges)
        if (slot != -1) return true;
    const ExpandState& e = gs.expandState;
    return e.expandLogField != -1 || e.collapseLogField != -1 || e.expandFilter != -1 || e.collapseFilter != -1 ||
           e.expandAllLogFields || e.collapseAllLogFields || e.expandAllFilters || e.collapseAllFilters;
}

bool RequestNamesOption(const GlobalsStruct& gs, const char* shortcut) {
    for (size_t i = 1; i < gs.splitArgs.size(); i++)
        if (gs.splitArgs[i] == shortcut) return true;
    return false;
}

// On the log-source page: a folder becomes a source of every file in it, and
// a recognised format takes the move past the format page.
void DetectLogFormat_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (NoCaseEqual(cs.log_source_type, "File") && IsDirectory(gs, cs, cs.log_pathname.c_str())) {
        ApplyInternalOptions_E(gs, cs,
                               OptionSetting("log_source_type", "RegularExpression") +
                                   OptionSetting("log_regular_expression_directory", cs.log_pathname) +
                                   OptionSetting("log_filename_regular_expression", ".*"),
                               "[internal config mapping directory to regexp]");
        if (gs.errorFlag) return;
        CopyConfigToGlobals_E(gs, cs);
        if (gs.errorFlag) return;
        PostConfigSetupLog_E(gs, cs);
        if (gs.errorFlag) return;
    }
    VerifyLogFileExistence_E(gs, cs);
    if (gs.errorFlag) return;
    sstring format = DetectLogFileFormat_E(gs, cs);
    if (gs.errorFlag || NoCaseEqual(format, "other")) return;
    // The option table holds the page too, so that copies of the options keep it.
    ApplyInternalOptions_E(gs, cs, OptionSetting("log_file_format", format) + OptionSetting("interview_page", "lff"),
                           "[internal config setting log format]");
    if (gs.errorFlag) return;
    cs.log_file_format = format;
    gs.cgiVariables[sstring("lff")] = format;
    cs.interview_page = "lff";
}

// Leaving the format page of a new configuration: the chosen format brings
// its log fields and the database structure that suits them.
void SetUpChosenFormat_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& chosen) {
    if (chosen.length() > 0) {
        ApplyInternalOptions_E(gs, cs, OptionSetting("log_file_format", chosen),
                               "[internal config setting log format]");
        if (gs.errorFlag) return;
        cs.log_file_format = chosen;
    }
    ApplyLogFileFormat_E(gs, cs);
    if (gs.errorFlag) return;
    ApplyFormatDefaults_E(gs, cs);
    if (gs.errorFlag) return;
    if (gs.interviewConfigFilename.length() > 0) WriteTemporaryConfigFile_E(gs, cs, gs.interviewConfigFilename);
}

// A plain submission of the page before "done" ends the interview: the
// wizards that create a configuration save it, the others close.
void CloseInterview_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (cs.interview == "createconfig" || cs.interview == "quickstart") {
        if (!gs.passwordGiven) {
            FailWith(gs, cs, "{ERROR_ENTER_PASSWORD_TO_SAVE}");
            return;
        }
        HandleSaveClick_E(gs, cs);
        return;
    }
    ApplyInternalOptions_E(gs, cs, OptionSetting("show_options", "false"), "internal config turning off options");
    if (!gs.errorFlag) cs.show_options = false;
}

// The page the pressed button asks for; closed is set when the press ends
// the interview instead.
long TargetIndex_E(GlobalsStruct& gs, ConfigStruct& cs, long current, long count, bool& closed) {
    closed = false;
    if (gs.navigateBack) return current - 1;
    if (gs.navigateNext) return current + 1;
    if (GetCGIVar(gs, cs, "recompute").length() > 0 || GetCGIVar(gs, cs, "showmatches").length() > 0 ||
        HasPendingEdit(gs))
        return current;
    if (gs.navigateJump) {
        long dot = gs.jumpTarget.find('.');
        if (dot < 0) {
            QV_INTERNAL_ERROR(gs, cs);
            return current;
        }
        return ReadLeadingLong(gs.jumpTarget.substr(0, static_cast<unsigned long>(dot)).c_str());
    }
    if (gs.browsePathOnRequest || gs.splitArgs.size() > 1) return current;
    if (current != count - 2) return current + 1;
    closed = true;
    return current;
}

// Moves past pages with nothing to ask of this user: a custom-format page
// unless the format is custom, "start", and password pages the request has
// already answered. A move back that ends on "start" stays where it was.
long PassOverPages(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<sstring>& pages, long target,
                   long current) {
    const long last = static_cast<long>(pages.size()) - 1;
    const long step = gs.navigateBack ? -1 : 1;
    bool answered = gs.passwordGiven || gs.passwordExempt;
    for (int pass = 0; pass < 3; pass++) {
        const sstring& page = pages[static_cast<size_t>(target)];
        if (page == "olff" && !(cs.log_file_format == "Other")) target += step;
        if (pages[static_cast<size_t>(std::clamp(target, 0L, last))] == "start") target += 1;
        target = std::clamp(target, 0L, last);
        if (IsPasswordPage(pages[static_cast<size_t>(target)]) && answered) target += step;
        target = std::clamp(target, 0L, last);
    }
    if (pages[static_cast<size_t>(target)] == "start") target = current;
    return target;
}

void StepsBeforeMove_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<sstring>& pages) {
    void (*const setup[])(GlobalsStruct&, ConfigStruct&) = {PostConfigSetupDatabase_E, PostConfigSetupLog_E,
                                                           PostConfigSetupDirectories_E, PostConfigSetupGraph_E,
                                                           PostConfigSetupPages_E};
    for (auto step : setup) {
        step(gs, cs);
        if (gs.errorFlag) return;
    }
    if (cs.interview_page == "configname" && GetCGIVar(gs, cs, "wtcf").length() > kMaxConfigNameLength) {
        FailWith(gs, cs, "{ERROR_CONFIG_NAME_TOO_LONG}", {ToSstring(std::to_string(kMaxConfigNameLength))});
        return;
    }
    if (cs.interview_page == "lp" && std::find(pages.begin(), pages.end(), sstring("lff")) != pages.end() &&
        !gs.browsePathOnRequest && !gs.navigateBack && GetCGIVar(gs, cs, "showmatches").length() == 0 &&
        !RequestNamesOption(gs, "salst")) {
        DetectLogFormat_E(gs, cs);
        if (gs.errorFlag) return;
    }
    ApplyInternalOptions_E(gs, cs, OptionSetting("help_on", ""), "[internal config 2]");
    if (gs.errorFlag) return;

    gs.interviewConfigFilename = sstring();
    // The erase confirmation of a stored configuration names that file instead.
    if (cs.interview == "startup" || cs.interview == "chooseinfodir" || cs.interview_page == "done" ||
        StoredConfigurationToConfirm(cs).length() > 0)
        return;
    const char* name = IsPasswordInterview(cs.interview) ? "passwordinterview" : "interview";
    sstring path = GetTempConfigFilename_E(gs, cs, name);
    if (gs.errorFlag) return;
    gs.interviewConfigFilename = path;
    cs.read_from_config_file = path;
    ApplyInternalOptions_E(gs, cs, OptionSetting("read_from_config_file", path), "[internal config switching rfcf]");
    if (gs.errorFlag) return;
    WriteTemporaryConfigFile_E(gs, cs, gs.interviewConfigFilename);
}

// Makes the target the current page and keeps the answers with it. The
// file never holds a browse's pick; the page being drawn still sees it.
void MoveTo_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& target) {
    ApplyInternalOptions_E(gs, cs, OptionSetting("interview_page", target) + OptionSetting("interview", cs.interview),
                           "[internal interview page config]");
    if (gs.errorFlag) return;
    cs.interview_page = target;
    if (gs.interviewConfigFilename.length() > 0) WriteTemporaryConfigFile_E(gs, cs, gs.interviewConfigFilename);
}

// The page is built whole before any of it goes out: a page function that
// fails leaves only the error report.
void DrawPage_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<sstring>& pages, long target) {
    const long count = static_cast<long>(pages.size());
    long back = target == 1 ? -1 : target - 1;
    long next = target + 1 == count ? -1 : target + 1;
    const sstring& name = pages[static_cast<size_t>(target)];

    const InterviewPageMap& functions = InterviewPageFunctions();
    auto function = functions.find(name);
    if (function == functions.end() || !function->second) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    sstring title = InterviewPageTitle_E(gs, cs, name);
    if (gs.errorFlag) return;
    BufferedOutput built(gs, cs);
    AddInterviewHeaderToCGIPage_E(gs, cs, title);
    if (gs.errorFlag) return;
    PageDescriptor descriptor(gs, cs);
    function->second(gs, cs, descriptor);
    if (gs.errorFlag) return;
    AddInterviewFooterToCGIPage_E(gs, cs, pages, target, back, next);
    if (gs.errorFlag) return;
    built.Restore();
    SendBuiltPageAndStop_E(gs, cs, built.Text());
}

// One request of the current interview: a move by the buttons, or with
// redraw the current page shown again.
void RunInterview_E(GlobalsStruct& gs, ConfigStruct& cs, bool redraw) {
    InitInterviews(gs);
    const InterviewMap& interviews = Interviews();
    auto found = interviews.find(cs.interview);
    if (found == interviews.end()) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    const std::vector<sstring>& pages = found->second;
    // Checked before anything is read or shown; the check sends the password
    // page itself.
    if (gs.webMode && !IsOpenInterview(cs.interview) && !gs.passwordGiven && !gs.passwordExempt &&
        !PassesMenuCheck_E(gs, cs))
        return;
    // Callers may name the interview in the record alone; the option table
    // follows it, so that copies of the options keep it.
    ApplyInternalOptions_E(
        gs, cs, OptionSetting("interview", cs.interview) + OptionSetting("interview_page", cs.interview_page),
        "[internal interview page config]");
    if (gs.errorFlag) return;

    StepsBeforeMove_E(gs, cs, pages);
    if (gs.errorFlag) return;

    auto position = std::find(pages.begin(), pages.end(), cs.interview_page);
    if (position == pages.end()) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    const long current = static_cast<long>(position - pages.begin());
    const long last = static_cast<long>(pages.size()) - 1;
    if (redraw) {
        MoveTo_E(gs, cs, pages[static_cast<size_t>(current)]);
        if (gs.errorFlag) return;
        if (current == last) return;
        DrawPage_E(gs, cs, pages, current);
        return;
    }
    bool closed = false;
    long target = TargetIndex_E(gs, cs, current, static_cast<long>(pages.size()), closed);
    if (gs.errorFlag) return;
    if (closed) {
        CloseInterview_E(gs, cs);
        return;
    }

    // Any button that leaves the format page of a new configuration sets up
    // the chosen format, Back included.
    if (pages[static_cast<size_t>(current)] == "lff" && cs.config_name.length() == 0) {
        sstring chosen = GetCGIVar(gs, cs, "lff");
        if (chosen.length() > 0) chosen = NormalizeLogFileFormat_E(gs, cs, chosen);
        if (gs.errorFlag) return;
        SetUpChosenFormat_E(gs, cs, chosen);
        if (gs.errorFlag) return;
    }

    target = std::clamp(target, 0L, last);
    target = PassOverPages(gs, cs, pages, target, current);

    MoveTo_E(gs, cs, pages[static_cast<size_t>(target)]);
    if (gs.errorFlag) return;
    if (target == last) return;
    DrawPage_E(gs, cs, pages, target);
}

}  // namespace

void GenerateInterviewPage_E(GlobalsStruct& gs, ConfigStruct& cs) { RunInterview_E(gs, cs, false); }

void RedrawInterviewPage_E(GlobalsStruct& gs, ConfigStruct& cs) { RunInterview_E(gs, cs, true); }

void StartInterview_E(GlobalsStruct& gs, ConfigStruct& cs, const char* interview) {
    cs.interview = interview;
    cs.interview_page = "start";
    GenerateInterviewPage_E(gs, cs);
}
