// Form controls of option values on the configuration pages.
#include "admin/value_editors.h"

#include <cstdio>

#include "admin/annotation_tables.h"
#include "admin/links_labels.h"
#include "config/config_types.h"
#include "config/read_command_line_config.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/page_output.h"
#include "reports/html_images.h"

namespace {

// Writes the option's label with its help link; false after an error.
bool WriteLabel_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& shortcut, const sstring& label) {
    AddHelpOnLinkLabel_E(gs, cs, shortcut.c_str(), label.c_str());
    return !gs.errorFlag;
}

// The label row cell shared by the single-value rows: "<tr><td align=right>",
// the label and its help link. False after an error.
bool StartLabelledRow_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& shortcut) {
    // The label is fetched before the row is opened, so a failed lookup leaves no half-written row
    // on the page. The cell stays open on success: the caller's next write must begin with the
    // colon and the closing tag of the label cell.
    sstring label = GetCommandLabel_E(gs, cs, shortcut.c_str());
    if (gs.errorFlag) return false;
    AddToCGIPage_E(gs, cs, "<tr><td align=right>");
    if (gs.errorFlag) return false;
    return WriteLabel_E(gs, cs, shortcut, label);
}

// Draws the security mode as three radio buttons instead of a text field. The label cell spans
// three rows, one for each mode, so a further mode needs an entry in both arrays, a larger loop
// bound and a larger rowspan.
void AddSecurityModeRadios_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& value) {
    // The two arrays are paired by index: modes[i] is compared with the stored value, while
    // texts[i] finishes the tag with the value that is posted and its caption.
    static const char* const modes[3] = {"browse_and_modify", "browse_and_modify_limited", "browse_only"};
    static const char* const texts[3] = {"value=browse_and_modify> Browse and Modify</td></tr>",
                                         "value=browse_and_modify_limited> Browse and Modify, Limited</td></tr>",
                                         "value=browse_only> Browse Only</td></tr>"};
    AddToCGIPage_E(gs, cs, "<tr><td align=right rowspan=3>\n");
    if (gs.errorFlag) return;
    sstring label = GetCommandLabel_E(gs, cs, "sm");
    if (gs.errorFlag) return;
    if (!WriteLabel_E(gs, cs, "sm", label)) return;
    AddToCGIPage_E(gs, cs, ":</td>\n");
    if (gs.errorFlag) return;
    for (int i = 0; i < 3; i++) {
        AddToCGIPage_E(gs, cs, "<td colspan=3><input type=radio name=sm \n");
        if (gs.errorFlag) return;
        // The whole name is compared, so browse_and_modify_limited does not also check
        // browse_and_modify. A value equal to none of the three leaves every button unchecked, and
        // the browser then posts nothing for sm.
        if (value == modes[i]) {
            AddToCGIPage_E(gs, cs, "checked ");
            if (gs.errorFlag) return;
        }
        AddToCGIPageProcessed_E(gs, cs, texts[i]);
        if (gs.errorFlag) return;
    }
}

}  // namespace

bool OptionEditorsShown(GlobalsStruct& gs, ConfigStruct& cs) {
    // The record is tested first; the request variable is read only when both tests fail.
    if (cs.show_options || cs.interview.length() > 0) return true;
    // The configuration pages are asked for by the request's interview name:
    // their editors draw even where the option itself has been cleared.
    sstring asked = GetCGIVar(gs, cs, "i");
    // With show_options off and no interview, a request with i=configpage still gets its rows,
    // while one with i=scheduling gets none.
    return asked == "configpage" || asked == "preferences" || asked == "defaultconfig";
}

// Selects the four-column subtable before drawing, because the checkbox row is laid out for it:
// one empty cell and one spanning three. Passing true for formMode asks for the checkbox, not the
// flip link.
void ConfigBool::GenerateAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                                      ConfigCommand& option) const {
    SetCurrentSubtableType_E(gs, cs, SubtableFourColumn);
    if (gs.errorFlag) return;
    AddCheckboxAnnotation_E(gs, cs, page, true, option.Shortcut(), value);
}

// The label cell and a field cell spanning three columns fill the four-column subtable chosen
// first.
void ConfigLong::GenerateAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                                      ConfigCommand& option) const {
    SetCurrentSubtableType_E(gs, cs, SubtableFourColumn);
    if (gs.errorFlag) return;
    AddIntegerAnnotation_E(gs, cs, page, option.Shortcut(), value, min, max);
}

// The limits are handed on because the row builds a temporary ConfigBytes from them to format the
// size.
void ConfigBytes::GenerateAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                                       ConfigCommand& option) const {
    SetCurrentSubtableType_E(gs, cs, SubtableFourColumn);
    if (gs.errorFlag) return;
    AddBytesAnnotation_E(gs, cs, page, option.Shortcut(), value, min, max);
}

// A null text is drawn as an empty field. kLargestLong as the length gives the field no maxlength,
// and the final false leaves out the browse button.
void ConfigString::GenerateAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                                        ConfigCommand& option) const {
    SetCurrentSubtableType_E(gs, cs, SubtableFourColumn);
    if (gs.errorFlag) return;
    AddStringAnnotation_E(gs, cs, page, option.Shortcut(), text ? text : "", kLargestLong, false);
}

// Differs from the plain string only in the final true, which standardizes the path, takes over a
// path just chosen in the browser and adds the browse button.
void ConfigPathname::GenerateAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                                          ConfigCommand& option) const {
    SetCurrentSubtableType_E(gs, cs, SubtableFourColumn);
    if (gs.errorFlag) return;
    AddStringAnnotation_E(gs, cs, page, option.Shortcut(), text ? text : "", kLargestLong, true);
}

void ConfigPermissions::GenerateAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                                             ConfigCommand& option) const {
    SetCurrentSubtableType_E(gs, cs, SubtableFourColumn);
    if (gs.errorFlag) return;
    AddPermissionsAnnotation_E(gs, cs, page, option.Shortcut(), static_cast<long>(mode));
}

// Draws a boolean in one of two ways. Without formMode it writes a pair of links that flip the
// option at once; with formMode it writes a table row whose value travels with the posted form.
// Each way has its own test of whether to draw.
void AddCheckboxAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&, bool formMode,
                             const sstring& shortcut, bool value) {
    if (!formMode) {
        // A flip link: one click sets the option to the other value.
        if (!(cs.show_options || shortcut == "so" || shortcut == "ss")) return;
        // The link carries the opposite of the current value: shortcut so gives "so+f" while the
        // option is on and "so+t" while it is off. The image below shows the current value
        // instead.
        sstring flip = shortcut + (value ? "+f" : "+t");
        AddLinkStart_E(gs, cs, flip.c_str(), false);
        if (gs.errorFlag) return;
        GenerateHTMLImage_E(gs, cs, value ? "check.gif" : "uncheck.gif", 9, 9, false);
        if (gs.errorFlag) return;
        AddLinkEnd_E(gs, cs);
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, " ");
        if (gs.errorFlag) return;
        sstring label = GetCommandLabel_E(gs, cs, shortcut.c_str());
        if (gs.errorFlag) return;
        // The label gets a second link with the same target as the image, so that the blank
        // between them stays outside both.
        AddLinkStart_E(gs, cs, flip.c_str(), false);
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, label.c_str());
        if (gs.errorFlag) return;
        AddLinkEnd_E(gs, cs);
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "<br>\n");
        return;
    }

    if (!OptionEditorsShown(gs, cs)) return;
    // The hidden "f" comes first: an unchecked box posts only it, a checked
    // one posts "t" after it, and the later value is the one kept.
    AddToCGIPage_E(gs, cs, "<tr><td></td><td colspan=3>\n");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<input name=", shortcut.c_str(), " type=hidden value=f>\n");
    if (gs.errorFlag) return;
    // The tag stays open until " value=t> " is written, which is why "checked " has to be added in
    // between.
    AddToCGIPage_E(gs, cs, "<input name=", shortcut.c_str(), " type=checkbox ");
    if (gs.errorFlag) return;
    if (value) {
        AddToCGIPage_E(gs, cs, "checked ");
        if (gs.errorFlag) return;
    }
    sstring label = GetCommandLabel_E(gs, cs, shortcut.c_str());
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, " value=t> ");
    if (gs.errorFlag) return;
    if (!WriteLabel_E(gs, cs, shortcut, label)) return;
    AddToCGIPage_E(gs, cs, "</td></tr>\n");
}

void AddIntegerAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&, const sstring& shortcut,
                            long value, long, long) {
    if (!OptionEditorsShown(gs, cs)) return;
    if (!StartLabelledRow_E(gs, cs, shortcut)) return;
    // Large enough for a 64-bit long, which needs at most 20 characters with its sign, and the
    // terminator.
    char number[32];
    snprintf(number, sizeof number, "%ld", value);
    AddToCGIPage_E(gs, cs, ": </td><td colspan=3><input name=", shortcut.c_str(), " type=text value=", number,
                   "></td></tr>\n");
}

void AddBytesAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&, const sstring& shortcut,
                          long value, long min, long max) {
    if (!OptionEditorsShown(gs, cs)) return;
    if (!StartLabelledRow_E(gs, cs, shortcut)) return;
    // The size as the option writer gives it: with a unit where that reads back
    // as the same count, else exactly, so that posting the form keeps the value.
    ConfigBytes size(value, min, max);
    const char* text = size.AsString_E(gs, cs, false);
    if (gs.errorFlag) return;
    // The size may carry a unit, so it is escaped and written inside quotes, unlike the bare
    // digits of the integer row.
    sstring shown = HTMLEscape(text ? text : "");
    AddToCGIPage_E(gs, cs, ": </td><td colspan=3><input name=", shortcut.c_str(), " type=text value=\"",
                   shown.c_str(), "\"></td></tr>\n");
}

void AddPermissionsAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&, const sstring& shortcut,
                                long value) {
    if (!OptionEditorsShown(gs, cs)) return;
    if (!StartLabelledRow_E(gs, cs, shortcut)) return;
    char octal[32];
    // Permissions are shown in octal with at least three digits: 493 becomes 755 and 4 becomes
    // 004. Three is only the minimum, so 1005 prints as 1755.
    snprintf(octal, sizeof octal, "%03lo", static_cast<unsigned long>(value));
    AddToCGIPage_E(gs, cs, ": </td><td><input maxwidth=3 name=", shortcut.c_str(), " type=text value=", octal,
                   "></td><td></td><td></td></tr>\n");
}

void AddStringAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&, const sstring& shortcut,
                           const sstring& value, long maxLength, bool pathname) {
    // The value is shown as stored (its escapes were decoded when it was read),
    // so that posting the form back gives the same value.
    if (!OptionEditorsShown(gs, cs)) return;
    // This comes before any output because the radio buttons write their own row and label.
    if (shortcut == "sm") {
        AddSecurityModeRadios_E(gs, cs, value);
        return;
    }

    sstring label = GetCommandLabel_E(gs, cs, shortcut.c_str());
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<tr><td align=right>");
    if (gs.errorFlag) return;
    if (!WriteLabel_E(gs, cs, shortcut, label)) return;
    // The input tag is opened here and completed in pieces: the size next, then the type and value
    // in the password or text branch. Nothing else may be written to the page in between.
    AddToCGIPage_E(gs, cs, ":\n ", "</td><td colspan=3><input name=", shortcut.c_str());
    if (gs.errorFlag) return;
    // A limit of 59 gives size=59 and maxlength=59. From 60 upwards the field is 60 wide with no
    // maxlength, so a longer value scrolls and is not cut.
    if (maxLength < 60) {
        char sizes[64];
        snprintf(sizes, sizeof sizes, " size=%ld maxlength=%ld", maxLength, maxLength);
        AddToCGIPage_E(gs, cs, sizes);
    } else {
        AddToCGIPage_E(gs, cs, " size=60");
    }
    if (gs.errorFlag) return;

    // Tested before the value is written anywhere. The clearing box has no hidden companion as
    // boolean rows have, so unchecked it posts nothing.
    if (IsPasswordOption(cs, shortcut)) {
        // A password is never sent to the browser; an empty field keeps it,
        // and the box beside it removes it.
        AddToCGIPage_E(gs, cs, " type=password value=\"\">\n", "<input name=", kClearPasswordFieldPrefix,
                       shortcut.c_str(), " type=checkbox value=t> ");
        if (gs.errorFlag) return;
        AddToCGIPageProcessed_E(gs, cs, "{CLEAR_PASSWORD_LABEL}");
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "\n</td></tr>\n");
        return;
    }
    AddToCGIPage_E(gs, cs, " type=text value=\"");
    if (gs.errorFlag) return;

    if (!pathname) {
        // Escaping keeps a quote inside the value from ending the attribute early.
        AddToCGIPage_E(gs, cs, HTMLEscape(value).c_str(), "\">\n", "</td></tr>\n");
        return;
    }

    // The path browser hands back the path just chosen for this option.
    sstring shown = value;
    // One setting serves all path options, so the prefix tells whose path it holds. For a shortcut
    // xy, "xy-cC-/logs/a.log" fills this field with /logs/a.log; any other prefix leaves the
    // stored value in place.
    sstring chosenPrefix = shortcut + "-cC-";
    const sstring& chosen = cs.fill_pathname_fields_with;
    if (chosen.length() >= chosenPrefix.length() && chosen.substr(0, chosenPrefix.length()) == chosenPrefix)
        shown = chosen.substr(chosenPrefix.length());
    // Applied to stored and chosen paths alike, after the prefix is gone, so the form posts back
    // the standardized path even where the stored one was spelled differently.
    shown = StandardizePathname(gs, cs, shown);
    AddToCGIPage_E(gs, cs, HTMLEscape(shown).c_str(), "\">");
    if (gs.errorFlag) return;
    // The text stops inside the button's name, which the write below completes with the shortcut,
    // as in browsefor_xy. A browser posts only the submit button pressed, so that name identifies
    // the option to browse for.
    AddToCGIPageProcessed_E(gs, cs, gs.generatingStatistics
                                        ? "</td><td><input type=submit value=\"{BROWSE_BUTTON}\" name=browsefos_"
                                        : "</td><td><input type=submit value=\"{BROWSE_BUTTON}\" name=browsefor_");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, shortcut.c_str(), ">\n", "</td></tr>\n");
}

// Writes one row with three number fields. It does not choose the subtable type itself; its label
// cell and three single cells need a four-column table.
void AddColorOrPointAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&, const sstring& shortcut,
                                 int instance, long first, long second, long third) {
    if (!OptionEditorsShown(gs, cs)) return;
    AddToCGIPage_E(gs, cs, "<tr><td align=right>");
    if (gs.errorFlag) return;
    sstring label = GetCommandLabel_E(gs, cs, shortcut.c_str());
    if (gs.errorFlag) return;
    if (instance != 0) {
        // A negative result means not found. Only these two spellings are recognized; a label with
        // neither stays as it is.
        long at = label.find("(number)");
        if (at < 0) at = label.find("(NUMBER)");
        if (at >= 0) {
            char number[32];
            snprintf(number, sizeof number, "%d", instance);
            unsigned long start = static_cast<unsigned long>(at);
            // The placeholder is 8 characters long. With instance 3, "Slice (number) color" is
            // found at 6 and joined again from position 14, giving "Slice 3 color".
            label = label.substr(0, start) + number + label.substr(start + 8);
        }
    }
    if (!WriteLabel_E(gs, cs, shortcut, label)) return;
    AddToCGIPage_E(gs, cs, "\n : </td>");
    if (gs.errorFlag) return;
    const long values[3] = {first, second, third};
    // k counts from 1 for the field name, hence k - 1 for the array: the first field shows
    // values[0].
    for (int k = 1; k <= 3; k++) {
        char number[32];
        snprintf(number, sizeof number, "%ld", values[k - 1]);
        sstring name = AnnotationFieldName(shortcut, instance, k, 3);
        AddToCGIPage_E(gs, cs, "<td align=left><input name=", name.c_str(), " type=text size=3 value=", number,
                       "></td>");
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</tr>\n");
}
