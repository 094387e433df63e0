/*
 * Builds the page on which a configuration, the preferences or the default configuration is
 * edited, and stores posted changes on the way. GenerateMainConfigPage_E drives it: access check,
 * setup steps, choice of the category, switch to the edited file, saving, an optional log scan,
 * then head, form and body. State travels in the shared globals and configuration records, and
 * many option changes are applied as text through ApplyInternalOptions_E. The page is written
 * last, because the options and the scan decide what it shows. Failures are passed on in
 * gs.errorFlag, which callers test before going on.
 */
#include "admin/config_page.h"

#include <cstring>

#include "admin/annotation_tables.h"
#include "admin/category_buttons.h"
#include "admin/config_overview.h"
#include "admin/form_submission.h"
#include "admin/startup.h"
#include "config/name_tables.h"
#include "config/option_copies.h"
#include "config/config_types.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "database/database_setup.h"
#include "database/entry_counter.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "graphs/shading.h"
#include "log/log_setup.h"
#include "log/read_log.h"
#include "log/scan_log_info.h"
#include "reports/page_descriptor.h"
#include "reports/page_header_footer.h"
#include "reports/page_setup.h"

namespace {

// Marks a scratch option that carries a configuration's name after the colon.
const char kBeforeAddPrefix[] = "rfcfBeforeAdd:";

// The options category of a short name (1 to 24), or 0.
long OptionCategoryOf(const sstring& name) {
    // Numbering starts at 1, which leaves 0 free to mean no match and lets callers use the result
    // as a condition. Null table entries are passed over before the comparison.
    for (long category = 1; category <= 24; category++)
        if (categoryshortnames[category] && name == categoryshortnames[category]) return category;
    return 0;
}

// The names a configuration page can show.
bool IsKnownCategory(const sstring& name) { return name == "menu" || name == "overview" || OptionCategoryOf(name) > 0; }

// Reads the configuration that the add-log-data interview set aside; its name
// came through a form, so it passes the check for files named in requests.
void ReadConfigBeforeAdd_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // The prefix is 14 characters long, so "rfcfBeforeAdd:site" yields "site". The caller has
    // already matched the prefix, so the cut starts inside the text.
    sstring name = cs.internal_scratch_option.substr(strlen(kBeforeAddPrefix));
    ReadRequestConfigFile_E(gs, cs, name);
    if (gs.errorFlag) return;
    // The marker is removed both as option text and in the record itself, so that the prefix is
    // not found again and the same file read a second time.
    ApplyInternalOptions_E(gs, cs, OptionSetting("internal_scratch_option", ""), "(internal config clearing iso)");
    if (gs.errorFlag) return;
    cs.internal_scratch_option = "";
}

// The steps that derive the run's state from the options.
void DeriveRunState_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // The array order is the run order, and the first step to fail stops the rest, so later steps
    // do not work on state that was only partly set up.
    void (*const steps[])(GlobalsStruct&, ConfigStruct&) = {
        CopyConfigToGlobals_E,    PostConfigSetupDirectories_E, PostConfigSetupInterviews_E, PostConfigSetupGraph_E, PostConfigSetupDatabase_E,
        PostConfigSetupLog_E,     PostConfigSetupFilters_E,    PostConfigSetupOutput_E, PostConfigSetupPages_E};
    for (auto step : steps) {
        step(gs, cs);
        if (gs.errorFlag) return;
    }
}

// The file the page edits: the configuration in the Configs folder, or the
// default configuration file for preferences and default configuration.
sstring PageConfigFile(GlobalsStruct& gs, ConfigStruct& cs, bool isConfiguration) {
    if (!isConfiguration) {
        // An empty default name falls back to a file in the information directory. That directory
        // is joined without a separator here and below, so it must already end with one.
        sstring file = GetDefaultConfigFilename();
        return file.length() > 0 ? file : GetQuorvelInfoDirectory() + "QuorvelDefaultConfig";
    }
    sstring folder = StandardizePathname(gs, cs, GetQuorvelInfoDirectory() + "Configs");
    // The separator is added only when the standardized path lacks it, so ".../Configs" and
    // ".../Configs/" both lead to ".../Configs/name".
    if (!EndsWith(folder.c_str(), "/")) folder += "/";
    return folder + cs.config_name;
}

// Only a POST that proved the administrative password stores anything.
bool MaySave(const GlobalsStruct& gs) { return gs.passwordGiven && gs.httpMethod == "POST"; }

// Reads the log source into the scan record, which the overview then shows.
void ScanLogSource_E(GlobalsStruct& gs, ConfigStruct& cs, ScanLogInfo* scan, const sstring& configFile) {
    // The caller has just emptied the two interview options; for the scan they are set to
    // configpage again, together with the overview category and the file being edited.
    sstring text = OptionSetting("interview", "configpage") + OptionSetting("interview_page", "configpage") +
                   OptionSetting("active_category", "overview") + OptionSetting("read_from_config_file", configFile);
    ApplyInternalOptions_E(gs, cs, text, "(internal config switching rfcf 2)");
    if (gs.errorFlag) return;
    // The reader fills the scan record attached to the record.
    ScanLogInfo* attached = gs.scanLogInfo;
    // The caller's record is attached only while the log is read. It is detached before the error
    // test, so a failed read also puts the earlier pointer back.
    gs.scanLogInfo = scan;
    EntryCounter scanner(gs, cs, false);
    ReadLog_E(gs, cs, &scanner, false, false);
    gs.scanLogInfo = attached;
    if (gs.errorFlag) return;
    // Set only after a read without errors. GenerateMainConfigPage_E tests this flag to decide
    // whether a scan is still due, and the category set next makes WriteBody_E choose the overview
    // panel.
    scan->complete = true;
    cs.active_category = "overview";
}

// Gives the title bar the colour of the button group that the active category belongs to; a name
// that is neither overview nor menu gets the options colour. The reference points into cs and
// lasts no longer than it.
const CCColor& HeaderBaseColour(const ConfigStruct& cs) {
    if (cs.active_category == "overview") return cs.summary_button_color;
    if (cs.active_category == "menu") return cs.menu_button_color;
    return cs.options_button_color;
}

// Writes everything from the opening tag to the title bar, with the page's name on the left and
// the category's label on the right. If both flags were set, the preferences texts would win.
void WriteHead_E(GlobalsStruct& gs, ConfigStruct& cs, bool isPreferences, bool isDefaultConfig) {
    const char* titleKey = isPreferences     ? "{PREFERENCES_TITLE}"
                           : isDefaultConfig ? "{DEFAULT_CONFIGURATION_PAGE_TITLE}"
                                             : "{CONFIGURATION_PAGE_TITLE}";
    AddToCGIPage_E(gs, cs, "<html>\n<head>\n<title>");
    AddToCGIPageProcessed_E(gs, cs, sstring(titleKey) + "</title>\n");
    AddToCGIPage_E(gs, cs, "</head>\n<body bgcolor=#ffffff>\n");
    if (gs.errorFlag) return;
    // DeriveRunState_E has run this step before, but option text has been applied since then, and
    // the title bar colour is worked out next.
    PostConfigSetupGraph_E(gs, cs);
    if (gs.errorFlag) return;

    sstring colour = TitleBarColor(cs, HeaderBaseColour(cs));
    sstring label = GetCategoryLabel_E(gs, cs, cs.active_category.c_str(), false);
    if (gs.errorFlag) return;
    const char* labelKey = isPreferences     ? "{PREFERENCES_LABEL}</font>\n"
                           : isDefaultConfig ? "{DEFAULT_CONFIGURATION_PAGE_LABEL}</font>\n"
                                             : "{CONFIGURATION_PAGE_LABEL}</font>\n";
    AddToCGIPage_E(gs, cs, "<table cellpadding=5 width=100% border=0 cellspacing=0>\n");
    AddToCGIPage_E(gs, cs, "<tr><td align=left bgcolor=", colour.c_str(), "><font size=+2>\n");
    AddToCGIPageProcessed_E(gs, cs, labelKey);
    AddToCGIPage_E(gs, cs, "</td>\n<td align=right bgcolor=", colour.c_str(), "><font size=+2>\n");
    // GetCategoryLabel_E hands an unknown name back unchanged, so the label is escaped before it
    // enters the page.
    AddToCGIPage_E(gs, cs, HTMLEscape(label).c_str(), "</font>\n</td></tr>\n</table>\n");
}

// Opens the form that WriteBody_E closes, so the category buttons and the panel's fields are sent
// with it. The hidden fields bring the edited file and the page variant back with the next
// request.
void WriteFormStart_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& configFile, bool isPreferences,
                      bool isDefaultConfig) {
    AddToCGIPage_E(gs, cs, "<form action=\"", HTMLEscape(gs.programName).c_str(), "\" method=POST>\n");
    AddToCGIPage_E(gs, cs, "<input type=hidden name=rfcf value=\"", HTMLEscape(configFile).c_str(), "\">\n");
    const char* variant = isPreferences ? "preferences" : isDefaultConfig ? "defaultconfig" : "configpage";
    AddToCGIPage_E(gs, cs, "<input type=hidden name=i value=", variant, ">\n");
    AddToCGIPage_E(gs, cs, "<input type=hidden name=ip value=", variant, ">\n");
    if (isPreferences || isDefaultConfig) AddToCGIPage_E(gs, cs, "<input type=hidden name=bfip value=", variant, ">\n");
    if (gs.errorFlag) return;
    // Fetched and checked before its field is written, so a failure does not leave a form with an
    // empty proof.
    sstring proof = AdministrativeProof_E(gs, cs);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<input name=password_checksum type=hidden value=\"", HTMLEscape(proof).c_str(), "\">\n");
}

// Lays out two columns, the buttons on the left and the panel of the active category on the right,
// then closes the table, the form and the body opened by the earlier writers.
void WriteBody_E(GlobalsStruct& gs, ConfigStruct& cs, ScanLogInfo* scan, bool isPreferences, bool isDefaultConfig) {
    AddToCGIPage_E(gs, cs, "<table width=100% border=0 cellspacing=0 cellpadding=0><tr>\n<td valign=top width=109>\n");
    if (gs.errorFlag) return;
    GenerateCategoryButtons_E(gs, cs, isPreferences, isDefaultConfig);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<center>\n<table border=0>\n<tr><td align=center>\n");
    AddToCGIPageProcessed_E(gs, cs, "<input type=submit name=mainmenu value=\"{ADMIN_BUTTON}\">\n");
    AddToCGIPage_E(gs, cs, "</td></tr></table>\n</center>\n</td><td valign=top>\n");
    if (gs.errorFlag) return;

    if (cs.active_category == "overview") {
        GenerateConfigurationOverview_E(gs, cs, scan);
    } else if (cs.active_category == "menu") {
        GenerateConfigurationMenu_E(gs, cs, isPreferences, isDefaultConfig);
    } else if (long category = OptionCategoryOf(cs.active_category)) {
        // The category is 1 to 24 here. A name outside the list gives 0, skips this branch and
        // leaves the right column without a panel, which is not treated as an error.
        PageDescriptor atRoots(gs, cs);
        if (gs.errorFlag) return;
        GenerateCategoryAnnotationTable_E(gs, cs, atRoots, static_cast<ConfigCategory>(category), false);
    }
    if (gs.errorFlag) return;

    // Keeps the right panel wide whatever its contents.
    std::string widening = "<br>";
    // Each round adds a non-breaking space and an ordinary one. The ordinary spaces let the
    // browser wrap the text, so it fills the column's width without forcing the page wider.
    for (int i = 0; i < 1000; i++) widening += "&nbsp; ";
    widening += "<br>\n";
    AddToCGIPage_E(gs, cs, widening.c_str());
    AddToCGIPage_E(gs, cs, "</td></tr></table>\n</form>\n</body>\n");
}

}  // namespace

// Callers return on false without testing the error flag, so a refusal must have been answered by
// the time this returns.
bool MayShowConfigurationPages_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!gs.webMode) return true;
    return PassesMenuCheck_E(gs, cs);
}

void GenerateMainConfigPage_E(GlobalsStruct& gs, ConfigStruct& cs, ScanLogInfo* scan, bool isPreferences,
                              bool isDefaultConfig) {
    // Checked before anything is read: the page names the log and the
    // database folder, and a scan reads the log or runs its command.
    if (!MayShowConfigurationPages_E(gs, cs)) return;
    bool isConfiguration = !isPreferences && !isDefaultConfig;
    if (StartsWith(cs.internal_scratch_option, kBeforeAddPrefix)) {
        // Comes before DeriveRunState_E, so the directories, database and log settings are derived
        // from the configuration just read.
        ReadConfigBeforeAdd_E(gs, cs);
        if (gs.errorFlag) return;
    }
    DeriveRunState_E(gs, cs);
    if (gs.errorFlag) return;

    // The clicked name comes with the request. An unknown one is dropped to an empty text, which
    // leaves the active category as it was.
    sstring clicked = IsKnownCategory(gs.clickedCategory) ? gs.clickedCategory : sstring("");
    // The default configuration has no menu panel.
    if (isDefaultConfig && cs.active_category == "menu" && clicked.length() == 0) clicked = "logsource";
    if (clicked.length() > 0) {
        cs.active_category = clicked;
        sstring text = OptionSetting("interview", "configpage") + OptionSetting("interview_page", "configpage") +
                       OptionSetting("active_category", clicked);
        ApplyInternalOptions_E(gs, cs, text, "(internal config setting ac)");
        if (gs.errorFlag) return;
    }
    // Only a configuration takes the name: the default configuration file
    // would hand it to every later run.
    if (isConfiguration && cs.config_name.length() == 0) {
        // The name has to exist before PageConfigFile appends it to the folder; with an empty one
        // the path would be the Configs folder itself.
        ApplyInternalOptions_E(gs, cs, OptionSetting("config_name", "untitled"), "(internal config naming untitled)");
        if (gs.errorFlag) return;
        cs.config_name = "untitled";
    }

    sstring configFile = PageConfigFile(gs, cs, isConfiguration);
    cs.read_from_config_file = configFile;
    // Applied before the save below. The scanlog mark is added only when the caller passed a scan
    // record.
    sstring switching = OptionSetting("interview", "") + OptionSetting("interview_page", "") +
                        OptionSetting("fill_pathname_fields_with", "") + OptionSetting("show_configuration_status", "") +
                        OptionSetting("read_from_config_file", configFile);
    if (scan) switching += OptionSetting("internal_scratch_option", "scanlog");
    ApplyInternalOptions_E(gs, cs, switching, "(internal config switching rfcf 2)");
    if (gs.errorFlag) return;

    if (MaySave(gs)) {
        // The name becomes part of a file path, so it is checked before writing. The preferences
        // and the default configuration do not take their path from it and skip the check.
        if (isConfiguration && !CheckConfigurationName_E(gs, cs, cs.config_name)) return;
        // A web run's bare name goes to the Configs folder, made when missing.
        WriteConfigFile_E(gs, cs, isConfiguration && gs.webMode ? cs.config_name : configFile);
        if (gs.errorFlag) return;
    }

    // Tested after the save, so leaving for the main menu with a posted form still stores its
    // changes first.
    if (GetCGIVar(gs, cs, "mainmenu").length() > 0) {
        ApplyInternalOptions_E(gs, cs, OptionSetting("interview", "") + OptionSetting("interview_page", ""),
                               "(internal handling mainmenu)");
        if (gs.errorFlag) return;
        MainMenu_E(gs, cs, false);
        return;
    }

    // A finished scan (one kept by a resident configuration) is shown, not read again.
    if (scan && !scan->complete) {
        ScanLogSource_E(gs, cs, scan, configFile);
        if (gs.errorFlag) return;
    }

    // A page buffer the caller installed (the page after a database job)
    // takes the page; the caller sends it.
    bool buffered = gs.currentPageBuffer != nullptr;
    // The answer was taken once, before anything is written, so the page's start and its end
    // follow the same branch.
    if (!buffered) {
        StartCGIPage_E(gs, cs);
        if (gs.errorFlag) return;
    }
    WriteHead_E(gs, cs, isPreferences, isDefaultConfig);
    if (gs.errorFlag) return;
    WriteFormStart_E(gs, cs, configFile, isPreferences, isDefaultConfig);
    if (gs.errorFlag) return;
    WriteBody_E(gs, cs, scan, isPreferences, isDefaultConfig);
    if (gs.errorFlag) return;
    if (buffered) {
        CloseCGIPage_E(gs, cs);
        return;
    }
    FinishPageAndRun_E(gs, cs);
}

// With shortForm set, "menu" becomes the key "{CATEGORY_NAME_SHORT_menu}", otherwise
// "{CATEGORY_NAME_menu}". A null short name is treated as an empty one, and a failed expansion
// gives an empty label.
sstring GetCategoryLabel_E(GlobalsStruct& gs, ConfigStruct& cs, const char* shortName, bool shortForm) {
    sstring name = shortName ? shortName : "";
    // Only the known names become language keys: an option value must never
    // reach the markup expander as markup.
    if (!IsKnownCategory(name)) return name;
    sstring key = sstring(shortForm ? "{CATEGORY_NAME_SHORT_" : "{CATEGORY_NAME_") + name + "}";
    const char* label = ProcessDocPage_E(gs, cs, key);
    if (gs.errorFlag) return sstring("");
    return sstring(label);
}

// The label may hold language keys in braces. The value is not escaped here, so a caller with
// plain text must escape it first.
void AddConfigInfoTableRow_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& label, const sstring& value) {
    AddToCGIPage_E(gs, cs, "<tr><td align=right valign=top><b>");
    AddToCGIPageProcessed_E(gs, cs, label);
    AddToCGIPage_E(gs, cs, ":</b></td><td>", value.c_str(), "</td></tr>\n");
}
