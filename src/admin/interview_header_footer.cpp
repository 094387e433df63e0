/*
 * Builds the document around an interview page's questions in two halves. The header opens a
 * layout table and a POST form whose hidden fields hold the configuration file, the interview and
 * the page; the footer draws the buttons for the neighbouring pages, may add a jump menu, and
 * closes what the header opened. DrawPage_E runs the page function between the two, so fields
 * written there belong to the same form. Failures travel in gs.errorFlag, which callers must test
 * after each half.
 */
#include "admin/interview_header_footer.h"

#include <sys/stat.h>

#include "admin/form_submission.h"
#include "config/post_config_setup.h"
#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "graphs/shading.h"
#include "reports/page_header_footer.h"

namespace {

// The title and button bars' colour: shaded facing the viewer.
sstring BarColor(ConfigStruct& cs) { return TitleBarColor(cs, cs.interview_title_color); }

void HiddenField_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name, const sstring& value) {
    AddToCGIPage_E(gs, cs, "<input type=hidden name=", name, " value=\"", HTMLEscape(value).c_str(), "\">\n");
}

// The button that ends the interview on the page before "done".
const char* LastButton(const sstring& interview) {
    if (interview == "requirepasswordc" || interview == "verifydbdelete" || interview == "requireconfigpasswordc")
        return "<input type=submit name=next value={NEXT_BUTTON}>";
    if (interview == "saveexisting" || interview == "createconfig" || interview == "quickstart")
        return "<input type=submit name=save value={SAVE_BUTTON}>";
    if (interview == "addlogdata") return "<input type=submit name=addlogfinish value=\"{ADD_LOG_FINISH_BUTTON}\">";
    return "<input type=submit name=finish value={FINISH_BUTTON}>";
}

}  // namespace

// The name is tested before it is joined to the folder, so no path is built from one that
// ConfigurationNameProblem objects to. A path returned here also keeps StepsBeforeMove_E from
// switching the run to a temporary file.
sstring StoredConfigurationToConfirm(const ConfigStruct& cs) {
    if (!(cs.interview == "verifydbdelete") || ConfigurationNameProblem(cs.config_name)) return sstring();
    sstring path = GetQuorvelInfoDirectory() + "Configs/" + cs.config_name;
    struct stat file;
    // lstat describes a symbolic link itself, so a link fails the regular-file test and counts as
    // not stored, as does a folder or a missing file.
    if (lstat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return sstring();
    return path;
}

// The title is the language variable named after the page: lp is looked up as
// INTERVIEW_PAGE_NAME_lp. The bare page name also comes back on an error, so the caller must look
// at gs.errorFlag before using the result.
sstring InterviewPageTitle_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& page) {
    EnsureLanguageModuleInitialized_E(gs, cs);
    if (gs.errorFlag || !gs.currentLanguageModule) return page;
    return gs.currentLanguageModule->GetVariable_E(gs, cs, sstring("INTERVIEW_PAGE_NAME_") + page);
}

void AddInterviewHeaderToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& pageTitle) {
    AddToCGIPage_E(gs, cs, "<html>\n", "<head>\n", "<title>", pageTitle.c_str(), "</title>\n");
    AddToCGIPage_E(gs, cs, "</head>\n", "<body bgcolor=#ffffff>\n");
    if (gs.errorFlag) return;
    PostConfigSetupGraph_E(gs, cs);
    if (gs.errorFlag) return;
    sstring color = BarColor(cs);
    AddToCGIPage_E(gs, cs, "<table width=100% bgcolor=", color.c_str(), " border=0 cellspacing=5 cellpadding=5>\n",
                   "<tr>\n");
    AddToCGIPageProcessed_E(gs, cs, "<td align=center><font size=+2>{INTERVIEW_PAGE_TITLE}</font></td>\n");
    AddToCGIPage_E(gs, cs, "</tr></table>\n", "<table width=100% border=0 cellspacing=0 cellpadding=5><tr><td>\n");
    AddToCGIPage_E(gs, cs, "<form action=\"", HTMLEscape(gs.programName).c_str(), "\" method=POST>\n");
    if (gs.errorFlag) return;
    sstring stored = StoredConfigurationToConfirm(cs);
    // When a stored configuration's database is to be erased this is that configuration's path;
    // otherwise it is the interview's own file, or empty for interviews such as startup that
    // StepsBeforeMove_E gives none.
    HiddenField_E(gs, cs, "rfcf", stored.length() > 0 ? stored : gs.interviewConfigFilename);
    HiddenField_E(gs, cs, "i", cs.interview);
    if (gs.errorFlag) return;
    // Only a path browse reads bfip, and a browse lists only with the proof:
    // a form without it carries nothing that asks for one.
    sstring proof = AdministrativeProof_E(gs, cs);
    if (gs.errorFlag) return;
    if (proof.length() > 0) HiddenField_E(gs, cs, "bfip", cs.interview_page);
    HiddenField_E(gs, cs, "ip", cs.interview_page);
}

void AddInterviewFooterToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<sstring>& pages,
                                   long current, long back, long next) {
    sstring color = BarColor(cs);
    AddToCGIPage_E(gs, cs, "<p>\n", "<table width=100% bgcolor=", color.c_str(),
                   " cellspacing=0 cellpadding=2 border=0>\n");
    AddToCGIPage_E(gs, cs, "<tr><td align=center width=50%>&nbsp;");
    if (gs.errorFlag) return;
    if (back != -1) AddToCGIPageProcessed_E(gs, cs, "<input type=submit name=back value={BACK_BUTTON}>");
    AddToCGIPage_E(gs, cs, "</td>\n", "<td align=center width=50%>&nbsp;");
    if (gs.errorFlag) return;
    if (next != -1) {
        // With five pages the last index is 4, so the page at index 3 has next equal to 4 and gets
        // the closing button, while index 2 gets a plain Next.
        bool last = next == static_cast<long>(pages.size()) - 1;
        AddToCGIPageProcessed_E(gs, cs,
                                last ? LastButton(cs.interview) : "<input type=submit name=next value={NEXT_BUTTON}>");
    }
    AddToCGIPage_E(gs, cs, "</td></tr>\n", "</table>\n");
    if (gs.errorFlag) return;

    // The menu leaves out the first and last entries, so four pages are the fewest that offer a
    // choice: indices 1 and 2.
    if (pages.size() >= 4 && cs.enable_interview_jump_navigation) {
        AddToCGIPage_E(gs, cs, "<p>\n", "<center>\n",
                       "Choose a page below and click <b>Jump</b> to go directly to that page of the current "
                       "interview:<br>\n",
                       "<select name=jumpto>\n");
        for (long k = 1; k + 1 < static_cast<long>(pages.size()) && !gs.errorFlag; k++) {
            sstring title = InterviewPageTitle_E(gs, cs, pages[static_cast<size_t>(k)]);
            if (gs.errorFlag) return;
            // The option has no value attribute, so the browser submits its text, which starts
            // with the index and a dot. TargetIndex_E reads the number before the first dot, so an
            // entry numbered 3 jumps to index 3; the two must keep the same form.
            AddToCGIPage_E(gs, cs, "<option ", k == current ? "selected" : "", ">",
                           ToSstring(std::to_string(k)).c_str(), ". ");
            AddToCGIPage_E(gs, cs, title.c_str(), "\n");
        }
        AddToCGIPage_E(gs, cs, "</select>\n", "<input type=submit name=jump value=Jump>\n", "</center>\n");
        if (gs.errorFlag) return;
    }
    // Made after the page's body: a page that stores a new password sends
    // the proof of that one, so that its own buttons still count.
    sstring proof = AdministrativeProof_E(gs, cs);
    if (gs.errorFlag) return;
    HiddenField_E(gs, cs, "password_checksum", proof);
    AddToCGIPage_E(gs, cs, "</form>\n", "</td></tr></table>\n", "</body>\n");
    if (gs.errorFlag) return;
    CloseCGIPage_E(gs, cs);
}
