/*
 * Draws the form controls with which a user picks the log's format, its source, and its date and
 * time formats. The controls take their current state from the configuration, while the Show
 * Matches listing reads mostly what the request has just posted, so it can try values that are not
 * saved yet. Control names are the option shortcuts, which ties each posted field to its option.
 * Every step that can fail sets gs.errorFlag, and the methods stop writing once they see it.
 */
#include "admin/log_source_editors.h"

#include <dirent.h>
#include <regex.h>

#include "admin/annotation_tables.h"
#include "admin/links_labels.h"
#include "admin/value_editors.h"
#include "config/name_tables.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/page_output.h"
#include "foundation/text_helpers.h"

namespace {

const long kNoLengthLimit = 2147483647;
// Formats are numbered from 1, so lfft_name must be readable up to index 24. The last number is
// also the "other" format, which the quick start skips; a format added to the table affects both
// constants.
const long kFormatCount = 24;
const long kFormatOther = 24;

// The option's label followed by its help link.
void AddOptionLabel_E(GlobalsStruct& gs, ConfigStruct& cs, const char* shortcut) {
    sstring label = GetCommandLabel_E(gs, cs, shortcut);
    if (gs.errorFlag) return;
    AddHelpOnLinkLabel_E(gs, cs, shortcut, label.c_str());
}

// "checked " when the source type reads as that kind.
const char* CheckedIf(const sstring& type, const char* kind) { return EqualNoCase(type, kind) ? "checked " : ""; }

// The names of the directory's entries that the expression matches, ", "
// between them; entries beginning with "." are left out. Problems are shown
// in place: they are no error of the run.
void AddMatchingFiles_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& directory, const sstring& expression) {
    regex_t compiled;
    // An empty expression lists everything and compiles nothing, so compiled stays unset; each
    // later use of it, freeing included, has to be guarded by matchAll.
    bool matchAll = expression.length() == 0;
    // The expression is not anchored: "log" also matches "access.log.1", and "^" and "$" are
    // needed to match a whole name. REG_NOSUB is enough because only yes or no is asked, never a
    // position.
    if (!matchAll && regcomp(&compiled, expression.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", expression);
        AddToCGIPageProcessed_E(gs, cs, "{ERROR_COMPILING_REGEXP}");
        return;
    }
    DIR* dir = opendir(directory.c_str());
    if (!dir) {
        if (!matchAll) regfree(&compiled);
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", directory);
        AddToCGIPageProcessed_E(gs, cs, "{ERROR_READ_DIR_CONTENTS}");
        return;
    }
    AddToCGIPageProcessed_E(gs, cs, "<br><b>{MATCHING_FILES}</b>: ");
    bool first = true;
    // An output error ends the loop instead of returning, so that the directory and the expression
    // are still released below.
    while (!gs.errorFlag) {
        // Names come in the order the directory gives them, unsorted, and subdirectories are
        // listed too, since only the name is tested.
        struct dirent* entry = readdir(dir);
        if (!entry) break;
        if (entry->d_name[0] == '.') continue;
        if (!matchAll && regexec(&compiled, entry->d_name, 0, nullptr, 0) != 0) continue;
        // File names may contain characters that HTML treats as markup, hence the escaping.
        AddToCGIPage_E(gs, cs, first ? "" : ", ", HTMLEscape(sstring(entry->d_name)).c_str());
        first = false;
    }
    closedir(dir);
    if (!matchAll) regfree(&compiled);
}

// The listing asked for by the Show Matches button of this request. It
// reads a directory the request names, so on the web it needs the
// administrative proof, and it lists only for the regular expression choice:
// a file or command source is never taken for a directory.
void AddShowMatches_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (GetCGIVar(gs, cs, "showmatches").length() == 0) return;
    AddToCGIPage_E(gs, cs, "<br>");
    if (gs.errorFlag) return;
    sstring type = GetCGIVar(gs, cs, "lst");
    // A request that posts no source type is judged by the configured one.
    if (type.length() == 0) type = cs.log_source_type;
    if (!EqualNoCase(type, "RegularExpression")) {
        AddToCGIPageProcessed_E(gs, cs, "{MATCHES_NEED_REGEXP_SOURCE}");
        return;
    }
    if (gs.webMode && !gs.passwordGiven) {
        AddToCGIPageProcessed_E(gs, cs, "{MATCHES_NEED_PASSWORD}");
        return;
    }
    // Both values come from the request, not from the configuration. An empty expression lists
    // every name that does not begin with a dot, and an empty directory cannot be opened, so it
    // ends in the read error message.
    AddMatchingFiles_E(gs, cs, GetCGIVar(gs, cs, "lred"), GetCGIVar(gs, cs, "lfre"));
}

// One menu of the date or time format: the entries in their order, the one
// whose code equals the derived code marked selected.
struct FormatEntry {
    // Begins with the ">" that closes the option tag, which leaves room for " selected" before it.
    // An entry without that character would break the menu.
    const char* text;
    long code;
};

// Selection goes by code, not by position, so entries can be reordered freely. For code 9 the date
// menu writes "<option selected>yyyy-mm-dd". A code that no entry has marks nothing, and a browser
// then shows the first entry. With no value attribute, the entry's text is what gets posted.
void AddFormatMenu_E(GlobalsStruct& gs, ConfigStruct& cs, const char* shortcut, const FormatEntry* entries,
                     size_t count, long code) {
    AddToCGIPage_E(gs, cs, "<tr><td align=right>\n");
    if (gs.errorFlag) return;
    AddOptionLabel_E(gs, cs, shortcut);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, ":\n", "</td><td>\n", "<select name=", shortcut, ">\n");
    for (size_t i = 0; i < count && !gs.errorFlag; i++)
        AddToCGIPage_E(gs, cs, "  <option", entries[i].code == code ? " selected" : "", entries[i].text);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</select>\n", "</td></tr>\n");
}

}  // namespace

void AddLogFileFormatAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    SetCurrentSubtableType_E(gs, cs, SubtableNone);
    if (gs.errorFlag) return;
    AddOptionLabel_E(gs, cs, "lff");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, ": <select name=lff>\n");
    bool quickStart = cs.interview == "quickstart";
    for (long f = 1; f <= kFormatCount && !gs.errorFlag; f++) {
        // The quick start has no page to describe a format of one's own.
        if (f == kFormatOther && quickStart) continue;
        sstring key = sstring("{LOG_FORMAT_DESCRIPTION_") + lfft_name[f] + "}";
        // Expanded here only for the comparison below; the option's visible text is written from
        // the key itself.
        sstring description = ProcessDocPage_E(gs, cs, key);
        if (gs.errorFlag) return;
        // The configured format may be a name or a posted description, so both are tried, ignoring
        // case. The length test keeps an empty setting from matching a format whose description is
        // empty.
        bool selected = EqualNoCase(cs.log_file_format, lfft_name[f]) ||
                        (description.length() > 0 && EqualNoCase(cs.log_file_format, description.c_str()));
        // No value attribute: the form posts the description, which the
        // format resolver reads as well as the name.
        AddToCGIPage_E(gs, cs, "<option ", selected ? "selected" : "", "> ");
        if (gs.errorFlag) return;
        AddToCGIPageProcessed_E(gs, cs, key + "\n");
    }
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</select><p>\n");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "{OTHER_LOG_FORMAT_OPTIONS_LABEL}<p>\n");
}

// Offers up to three kinds of source: a file, a regular expression over a directory, or a command.
// On the wizard's "lp" page with the advanced option off, only the file field appears; on every
// other page all three do, whatever that option says. The four-column section begun near the top
// is closed by the table tag written last, so all rows belong between the two.
void AddLogSourceAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    SetCurrentSubtableType_E(gs, cs, SubtableNone);
    if (gs.errorFlag) return;
    bool wizardPage = cs.interview_page == "lp";
    // The wizard's log source page offers the file form alone until its
    // "more options" link is followed.
    bool full = cs.show_advanced_log_source_types || !wizardPage;
    const sstring& type = cs.log_source_type;

    if (full) {
        AddToCGIPage_E(gs, cs, "<b>");
        if (gs.errorFlag) return;
        AddOptionLabel_E(gs, cs, "lst");
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "</b>:<p>\n");
        if (gs.errorFlag) return;
    }
    BeginFourColumnAnnotationSection_E(gs, cs, false, false, true);
    if (gs.errorFlag) return;

    if (full) {
        AddToCGIPage_E(gs, cs, "<tr><td colspan=4><input name=lst type=radio ", CheckedIf(type, "File"));
        if (gs.errorFlag) return;
        AddToCGIPageProcessed_E(gs, cs, "value=File> {LOG_SOURCE_FILE_LABEL}</td><td></td></tr>\n");
    } else {
        // With no radio buttons to choose from, a hidden field still posts lst=File, so the path
        // goes in together with its source type.
        AddToCGIPage_E(gs, cs, "<input name=lst type=hidden value=File>\n");
    }
    if (gs.errorFlag) return;
    AddStringAnnotation_E(gs, cs, page, "lp", cs.log_pathname, kNoLengthLimit, true);
    if (gs.errorFlag) return;

    if (wizardPage) {
        AddToCGIPage_E(gs, cs, "<tr><td colspan=4>");
        if (gs.errorFlag) return;
        // While the option is false the link asks for "salst+t", which brings in the other source
        // kinds; once it is true the same link hides them again.
        AddTurnDownAnnotation_E(gs, cs, page, false, "salst", cs.show_advanced_log_source_types, "",
                                "{MORE_OPTIONS_LABEL}");
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "</td></tr>\n");
        if (gs.errorFlag) return;
    }

    if (full) {
        // The three radio buttons share the name lst, so a browser posts one of them. A source
        // type that matches none of the three kinds leaves them all unchecked.
        AddToCGIPage_E(gs, cs, "<tr><td colspan=4><input name=lst type=radio ", CheckedIf(type, "RegularExpression"));
        if (gs.errorFlag) return;
        AddToCGIPageProcessed_E(gs, cs, "value=RegularExpression> {LOG_SOURCE_REGEXP_LABEL}</td></tr>\n");
        if (gs.errorFlag) return;
        AddStringAnnotation_E(gs, cs, page, "lred", cs.log_regular_expression_directory, kNoLengthLimit, true);
        if (gs.errorFlag) return;
        AddStringAnnotation_E(gs, cs, page, "lfre", cs.log_filename_regular_expression, kNoLengthLimit, false);
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "<tr><td></td><td colspan=3>\n");
        if (gs.errorFlag) return;
        AddToCGIPageProcessed_E(gs, cs, "<table width=300><tr><td><font size=-1>{REGEXP_NOTE}</font>\n");
        if (gs.errorFlag) return;
        // The button submits the form with a showmatches field. The next drawing of the page finds
        // that field in AddShowMatches_E and puts the listing right below the button; without it
        // that call writes nothing.
        AddToCGIPage_E(gs, cs, "</td></tr></table></td><td></td></tr>\n",
                       "<tr><td></td><td colspan=3><table width=300><tr><td>"
                       "<input type=submit name=showmatches value=\"Show Matches\">\n");
        if (gs.errorFlag) return;
        AddShowMatches_E(gs, cs);
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "</td></tr></table></td></tr>\n", "<tr><td colspan=4><input name=lst type=radio ",
                       CheckedIf(type, "Command"));
        if (gs.errorFlag) return;
        AddToCGIPageProcessed_E(gs, cs, "value=Command> {LOG_SOURCE_COMMAND_LABEL}</td></tr>\n");
        if (gs.errorFlag) return;
        AddStringAnnotation_E(gs, cs, page, "lc", cs.log_command, kNoLengthLimit, false);
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</table>\n");
}

// Writes one table row and no table tag, so it has to be called inside a table that is already
// open. The same holds for the time format below.
void AddLogDateFormatAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    // Codes 4, 5, 12 and 14 stand for formats that hold date and time together, and they appear in
    // the time menu as well. A code must keep its meaning in both tables.
    static const FormatEntry kDateFormats[] = {
        {">mm/dd/yy\n", 0},
        {">mm/dd/yyyy\n", 3},
        {">dd/mm/yy\n", 1},
        {">m/d/yy\n", 2},
        {">dd/mmm/yyyy:hh:mm:ss\n", 4},
        {">mm/dd/yyyy:hh:mm:ss\n", 5},
        {">yyyy-mm-dd\n", 9},
        {">yyyy/mm/dd\n", 10},
        {">mmm dd\n", 13},
        {">yyyymmdd\n", 11},
        {">seconds_since_jan1_1970\n", 14},
        {">www mmm dd hh:mm:ss yyyy\n", 12},
    };
    SetCurrentSubtableType_E(gs, cs, SubtableFourColumn);
    if (gs.errorFlag) return;
    AddFormatMenu_E(gs, cs, "ldf", kDateFormats, sizeof(kDateFormats) / sizeof(kDateFormats[0]),
                    cs.log_date_format_code);
}

void AddLogTimeFormatAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    static const FormatEntry kTimeFormats[] = {
        {">hh:mm:ss\n", 6},
        {">h:mm:ss AM/PM\n", 8},
        {">dd/mmm/yyyy:hh:mm:ss\n", 4},
        {">mm/dd/yyyy hh:mm:ss\n", 5},
        {">hhmm\n", 7},
        {">seconds_since_jan1_1970\n", 14},
        {">www mmm dd hh:mm:ss yyyy\n", 12},
    };
    SetCurrentSubtableType_E(gs, cs, SubtableFourColumn);
    if (gs.errorFlag) return;
    // The count is computed from the array, so a new entry needs no other change here.
    AddFormatMenu_E(gs, cs, "ltf", kTimeFormats, sizeof(kTimeFormats) / sizeof(kTimeFormats[0]),
                    cs.log_time_format_code);
}
