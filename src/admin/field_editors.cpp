/*
 * Writes the HTML tables in which a user edits log fields and database fields, and the matrix of
 * database fields that can be limited together. A table takes a Begin call, one Add call per row
 * and an End call, in that order, since tags opened by one are closed by a later one. Control
 * names carry the row, the part number and the part total, which ties a posted value to its field.
 * Fixed text with {LABELS} goes through AddToCGIPageProcessed_E, while field values are written by
 * AddToCGIPage_E. gs.errorFlag is the shared stop signal: it is tested between steps, and once it
 * is set the functions return early.
 */
#include "admin/field_editors.h"

#include <cstdio>
#include <string>
#include <vector>

#include "admin/annotation_tables.h"
#include "admin/links_labels.h"
#include "config/field_descriptions.h"
#include "config/field_names.h"
#include "config/name_tables.h"
#include "database/xref_group.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/page_output.h"
#include "foundation/text_helpers.h"
#include "log/log_setup.h"
#include "reports/html_images.h"

namespace {

// The name tables are read from index 1 up to and including these counts, which leaves code 0 free
// to mean no entry. A name added to a table reaches the menus and MenuCode_E when its count is
// raised too.
const long kLogFieldTypeCount = 11;
const long kPositionTypeCount = 3;
// The totals become part of the control names: part 7 of log field 3 follows the pattern
// lfi-3_07_of_12. A new control therefore renames all parts of its row, and the code that reads
// the posted form has to use the same total.
const int kLogFieldParts = 12;
const int kDatabaseFieldParts = 6;

std::string Number(long n) { return std::to_string(n); }

// Log fields are edited only where the format leaves them to the user.
bool EditableFormat(const ConfigStruct& cs) { return cs.log_file_format == "Other"; }

// A source of -1 means none, and one real source is enough to make a field derived. Index 0 is a
// real source, since log_fields is counted from 0.
bool IsDerived(const LogFieldInfo& field) { return field.sourceField1 != -1 || field.sourceField2 != -1; }

// The code of the menu entry a text names (its name or its language label,
// any case); 0 when it names none, so that no entry is marked.
long MenuCode_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text, const char* const* names, long count,
                const char* prefix) {
    for (long i = 1; i <= count; i++) {
        if (EqualNoCase(text, names[i])) return i;
        // The key is built from prefix and name: LOG_FIELD_TYPE_ and a name abc give
        // {LOG_FIELD_TYPE_abc}. A text stored as a label finds its code while the page language is
        // the one it was stored in.
        sstring label = ProcessDocPage_E(gs, cs, sstring("{") + prefix + names[i] + "}");
        if (gs.errorFlag) return 0;
        // An empty expansion is passed over, since an empty text would otherwise match it and mark
        // an entry the field does not name.
        if (label.length() > 0 && EqualNoCase(text, label.c_str())) return i;
    }
    // A failed expansion above gives 0 as well, so callers test gs.errorFlag before they use the
    // code.
    return 0;
}

// A menu of language labels: "  <option", " selected" for the chosen code,
// "> " and the label of each name.
void AddLabelOptions_E(GlobalsStruct& gs, ConfigStruct& cs, const char* const* names, long count, const char* prefix,
                       long selected) {
    // With the flag in the condition the call writes nothing after an earlier failure, and the
    // caller's test after the call picks that up. A selected value of 0 marks no entry, because i
    // starts at 1.
    for (long i = 1; i <= count && !gs.errorFlag; i++) {
        AddToCGIPage_E(gs, cs, "  <option", i == selected ? " selected" : "");
        if (gs.errorFlag) return;
        // The option has no value attribute, so a browser posts the label itself. That is why
        // MenuCode_E accepts labels as well as names.
        AddToCGIPageProcessed_E(gs, cs, sstring("> {") + prefix + names[i] + "}\n");
    }
}

sstring SourceFieldName(const ConfigStruct& cs, long source) {
    // A derived field may have a single source, so -1 comes here in normal use and gives an empty
    // name. The upper bound and the table pointer are tested before the table is indexed.
    if (source < 0 || source >= cs.log_field_count || !cs.log_fields) return sstring();
    return cs.log_fields[source]->name;
}

// The editor of one expanded log field; every value goes back as it came.
void AddLogFieldEditor_E(GlobalsStruct& gs, ConfigStruct& cs, long n, LogFieldInfo& field) {
    // Binds row and total, so the markup below gives just the part number. That number identifies
    // the posted value and must stay with its control even if the controls change places on the
    // page.
    auto part = [&](int k) { return AnnotationFieldName("lfi", n, k, kLogFieldParts); };
    std::string number = Number(n);
    // A type code other than 0 is taken as it stands; with 0 the code is looked up from the stored
    // type name. If that finds nothing, type stays 0 and the menu has no marked entry.
    long type = field.typeCode != 0
                    ? field.typeCode
                    : MenuCode_E(gs, cs, field.typeName, log_field_type_name, kLogFieldTypeCount, "LOG_FIELD_TYPE_");
    if (gs.errorFlag) return;
    // The position follows the same rule with its own three names. Both lookups come before the
    // first tag, so a failed one leaves no half-written table.
    long position = field.positionTypeCode != 0 ? field.positionTypeCode
                                                : MenuCode_E(gs, cs, field.positionTypeName, log_position_type_name,
                                                             kPositionTypeCount, "LOG_POSITION_TYPE_");
    if (gs.errorFlag) return;

    AddToCGIPage_E(gs, cs, "<table border=0 cellpadding=0 cellspacing=0>\n");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "<tr><td align=right>{LABEL_LOG_FIELD_NAME}:\n");
    if (gs.errorFlag) return;
    // The name is user text in a quoted attribute. Escaping keeps a quote in it from ending the
    // value, and the unprocessed write keeps braces in it from being expanded as a label.
    AddToCGIPage_E(gs, cs, "</td><td><input type=text size=20 name=", part(1).c_str(), " size=10 value=\"",
                   HTMLEscape(field.name).c_str(), "\"></td>\n");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "<td align=right>{LABEL_LOG_FIELD_TYPE}:</td><td><select name=");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, part(2).c_str(), " value=\"", number.c_str(), "\">\n");
    AddLabelOptions_E(gs, cs, log_field_type_name, kLogFieldTypeCount, "LOG_FIELD_TYPE_", type);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</select></td></tr>\n");
    if (gs.errorFlag) return;

    AddToCGIPageProcessed_E(gs, cs, "<tr><td align=right>{LABEL_LOG_FIELD_POSITION}:</td>\n");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<td colspan=2><select name=", part(3).c_str(), " value=\"", number.c_str(), "\">\n");
    AddLabelOptions_E(gs, cs, log_position_type_name, kPositionTypeCount, "LOG_POSITION_TYPE_", position);
    if (gs.errorFlag) return;
    // Parts 4 and 5 share one cell: index 3 and subindex 2 appear as two boxes, 3 / 2. Both are
    // numbers turned into text and need no escaping.
    AddToCGIPage_E(gs, cs, "</select></td>\n", "<td><input type=text name=", part(4).c_str(), " size=3 value=\"",
                   Number(field.index).c_str(), "\">\n", " / ");
    AddToCGIPage_E(gs, cs, "<input type=text name=", part(5).c_str(), " size=3 value=\"",
                   Number(field.subindex).c_str(), "\">\n", "</td></tr>");
    if (gs.errorFlag) return;

    AddToCGIPageProcessed_E(gs, cs, "<tr><td align=right>{LABEL_LOG_FIELD_HIERARCHY_DIVIDER}:</td><td>\n");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<input type=text name=", part(6).c_str(), " size=3 value=\"",
                   HTMLEscape(field.dividers).c_str(), "\">\n", "</td>");
    // An unticked box posts only the hidden "f"; a ticked one "f" then "t".
    AddToCGIPage_E(gs, cs, "<td colspan=2><input type=hidden name=", part(7).c_str(), " value=f>",
                   "<input type=checkbox name=", part(7).c_str(), " value=t ",
                   field.leftToRight ? "checked>\n" : ">\n");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "{LABEL_LOG_FIELD_LEFT_RIGHT}<br>\n");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<input type=hidden name=", part(8).c_str(), " value=f>",
                   "<input type=checkbox name=", part(8).c_str(), " value=t ",
                   field.leadingDivider ? "checked>\n" : ">\n");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "{LABEL_LOG_FIELD_LEADING_DIVIDER}</td></tr>\n");
    if (gs.errorFlag) return;

    AddToCGIPageProcessed_E(gs, cs, "<tr><td align=right>{LABEL_LOG_FIELD_LEAF_ICON}:</td><td><input type=text name=");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, part(9).c_str(), " size=10 value=\"", HTMLEscape(field.leafIcon).c_str(), "\">\n",
                   "</td>\n");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "<td align=right>{LABEL_LOG_FIELD_INTERIOR_ICON}:</td><td><input type=text name=");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, part(10).c_str(), " size=10 value=\"", HTMLEscape(field.interiorIcon).c_str(), "\">\n",
                   "</td>\n");
    if (gs.errorFlag) return;

    // A saved expanded field stays expanded, and loses its "derived" marker.
    AddToCGIPage_E(gs, cs, "</tr><tr><td></td>\n", "<input type=hidden name=", part(11).c_str(),
                   " value=\"expanded\">\n", "<input type=hidden name=", part(12).c_str(), " value=\"\">\n");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</tr>\n", "</table>\n");
}

// The options of the database field menu: every log field but the separate
// date and time fields, which are counted through the date/time field.
void AddLogFieldOptions_E(GlobalsStruct& gs, ConfigStruct& cs, long selected) {
    long date = gs.specialLogFieldNumbers[kSpecialLogDate];
    long time = gs.specialLogFieldNumbers[kSpecialLogTime];
    for (long i = 0; i < cs.log_field_count && !gs.errorFlag; i++) {
        // Skipping an entry does not renumber the rest: i stays the index in log_fields, which is
        // what selected is compared with.
        if (i == date || i == time) continue;
        // The value keeps the name exact; option text alone would lose blanks.
        sstring name = HTMLEscape(cs.log_fields[i]->name);
        AddToCGIPage_E(gs, cs, "  <option value=\"", name.c_str(), i == selected ? "\" selected> " : "\"> ",
                       name.c_str(), "\n");
    }
}

// The row heads and boxes of the cross-reference matrix.
void AddXrefMatrix_E(GlobalsStruct& gs, ConfigStruct& cs, long fields) {
    AddToCGIPage_E(gs, cs, "<p>\n");
    if (gs.errorFlag) return;
    // The groups are built before the matrix is drawn, because the boxes below take their first
    // state from IsXreffed.
    BuildXrefGroupsFromConfig_E(gs, cs);
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "<hr>{SIMULTANEOUS_LIMITS_TEXT}<p>\n");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<table border=1 cellspacing=0 cellpadding=3>\n", "<tr><td></td>\n");
    // Filled by the heading row and read again for the row heads, so a name is looked up and
    // escaped once. Entry f belongs to database field f, counted from 0.
    std::vector<sstring> names;
    for (long f = 0; f < fields && !gs.errorFlag; f++) {
        names.push_back(HTMLEscape(GetFieldNameFromDBFieldNum_E(gs, cs, f)));
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "<td align=center bgcolor=#e0e0e0><b>", names.back().c_str(), "</b></td>\n");
    }
    // Needed before the rows: after a failure the loop may have stopped with fewer names than
    // fields, and the rows index names without a bound test.
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</tr>\n");
    // The last field's diagonal pair comes with every row head: it has no row.
    std::string last = Number(fields - 1);
    // With four fields last is 3 and the pair is named xref3x3. Rows 0 to 2 repeat it, so the form
    // posts the same name and value three times.
    std::string lastPair = "<input type=hidden name=xref" + last + "x" + last + " value=t>";
    // The last field needs no row, since its pairs with the others stand in its column. Four
    // fields give rows 0, 1 and 2 with 3, 2 and 1 boxes, so the six possible pairs appear once
    // each.
    for (long r = 0; r + 1 < fields && !gs.errorFlag; r++) {
        std::string row = Number(r);
        AddToCGIPage_E(gs, cs, "<tr>\n", "<td bgcolor=#e0e0e0 align=right>\n", lastPair.c_str(), "<b>\n",
                       names[static_cast<size_t>(r)].c_str(), "</b>\n", "</td>\n");
        for (long c = 0; c < fields && !gs.errorFlag; c++) {
            std::string column = Number(c);
            // A pair is offered with the smaller number first: fields 1 and 2 have the box
            // xref1x2, and the cell at row 2, column 1 is blank. The diagonal posts t without a
            // visible box. The boxes have no hidden partner here, so an unticked pair posts
            // nothing.
            if (c < r)
                AddToCGIPage_E(gs, cs, "<td>&nbsp;</td>\n");
            else if (c == r)
                AddToCGIPage_E(gs, cs, "<td align=center bgcolor=#f0f0f0>\n", "<input type=hidden name=xref",
                               row.c_str(), "x", row.c_str(), " value=t>&nbsp;\n", "</td>\n");
            else
                AddToCGIPage_E(gs, cs, "<td align=center bgcolor=#f0f0f0>\n",
                               ("<input type=checkbox name=xref" + row + "x" + column).c_str(),
                               IsXreffed(gs, cs, r, c) ? " checked" : "", ">\n", "</td>\n");
        }
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "</tr>\n");
    }
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</table>\n");
}

}  // namespace

void AddExpandCollapseButton_E(GlobalsStruct& gs, ConfigStruct& cs, bool expanded, const char* what, long n,
                               const char* collapseLabel, const char* expandLabel) {
    const char* image = expanded ? "down.gif" : "right.gif";
    // Makes the icon file when it is missing; the button names it itself.
    GenerateHTMLImageString_E(gs, cs, image, expanded ? 11 : 6, expanded ? 6 : 11, false);
    if (gs.errorFlag) return;
    sstring src = EscapeLinkTarget(ImageFolderURL(gs, cs, gs.pictsDirectory) + image);
    AddToCGIPage_E(gs, cs, "<input type=image border=0 src=\"", src.c_str(), "\"");
    if (gs.errorFlag) return;
    // The label comes in as a bare key and gets its braces and closing quote here, so that it is
    // expanded on the way out. Width and height swap with the image: 11 by 6 when expanded, 6 by
    // 11 when collapsed.
    std::string size = expanded ? " width=11 height=6 value=\"{" : " width=6 height=11 value=\"{";
    AddToCGIPageProcessed_E(gs, cs, (size + (expanded ? collapseLabel : expandLabel) + "}\"").c_str());
    if (gs.errorFlag) return;
    // The name states the action, not the present state: for logfield and 3 an expanded row gets
    // collapselogfield3. Browsers post an image input as click coordinates, with .x and .y added
    // to this name.
    AddToCGIPage_E(gs, cs, " name=", expanded ? "collapse" : "expand", what, Number(n).c_str());
}

void BeginLogFieldAnnotationSection_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // The table shows the fields the options give now.
    PostConfigSetupLog_E(gs, cs);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<table width=100% cellpadding=3 border=1>\n", "<tr>");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "<td bgcolor=\"#e0e0e0\"><center><b>{EDIT_LABEL}</b></center></td>");
    if (gs.errorFlag) return;
    // Read after PostConfigSetupLog_E, so the heading goes by the field count which that call
    // leaves.
    if (cs.log_field_count > 0) {
        AddToCGIPageProcessed_E(gs, cs, "<td bgcolor=\"#e0e0e0\"><center><b>{NUMBER_LABEL}</b></center></td>");
        if (gs.errorFlag) return;
    }
    AddToCGIPageProcessed_E(gs, cs, "<td bgcolor=\"#e0e0e0\"><center><b>{LOG_FIELD_INFORMATION_LABEL}</b>");
    if (gs.errorFlag) return;
    AddHelpOnLinkLabel_E(gs, cs, "lfi", "");
    if (gs.errorFlag) return;
    if (EditableFormat(cs)) {
        AddToCGIPageProcessed_E(gs, cs, "<input type=submit name=expandalllogfields value=\"{EXPAND_ALL_BUTTON}\">\n");
        if (gs.errorFlag) return;
        AddToCGIPageProcessed_E(gs, cs,
                                "<input type=submit name=collapsealllogfields value=\"{COLLAPSE_ALL_BUTTON}\">\n");
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</center></td>", "</tr>\n");
}

void AddLogFieldAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&, const sstring&, long n,
                             LogFieldInfo* field) {
    bool derived = field && IsDerived(*field);
    bool editable = EditableFormat(cs);
    std::string number = Number(n);
    AddToCGIPage_E(gs, cs, "<tr>\n", "<td align=center>\n");
    if (gs.errorFlag) return;
    // The cell is written in any case and stays empty for a derived field or a format that fixes
    // its fields, which keeps the columns lined up.
    if (!derived && editable) {
        AddToCGIPageProcessed_E(gs, cs,
                                ("<input type=submit value={ADD_BUTTON} name=addlogfield" + number + ">\n").c_str());
        if (gs.errorFlag) return;
        // Row 0 stands for an empty list: there is nothing to delete, but Add has to stay, or no
        // first field could be made from this table.
        if (n != 0) {
            AddToCGIPageProcessed_E(
                gs, cs, ("<input type=submit value={DELETE_BUTTON} name=dellogfield" + number + ">\n").c_str());
            if (gs.errorFlag) return;
        }
    }
    AddToCGIPage_E(gs, cs, "</td>\n");
    if (gs.errorFlag) return;

    if (n == 0 || !field) {
        AddToCGIPage_E(gs, cs, "<td></td><td>\n");
        if (gs.errorFlag) return;
        AddToCGIPageProcessed_E(gs, cs, "{NO_LOG_FIELDS_DEFINED}\n");
    } else {
        AddToCGIPage_E(gs, cs, "<td align=center><font size=+1><b>", number.c_str(), "</b></font></td>", "<td>\n");
        if (gs.errorFlag) return;
        if (derived) {
            // Names are data: the template shows them escaped, never as markup.
            SetLanguageModuleLocalVariable_E(gs, cs, "LOG_FIELD_NAME", field->name);
            // The variables have to be set before {DERIVED_FIELD_LABEL} is expanded, since its
            // text draws on them. With sourceField1 at 4 and sourceField2 at -1, the first gets
            // the name of log_fields[4] and the second an empty text.
            SetLanguageModuleLocalVariable_E(gs, cs, "DERIVED_FROM_FIELD1", SourceFieldName(cs, field->sourceField1));
            SetLanguageModuleLocalVariable_E(gs, cs, "DERIVED_FROM_FIELD2", SourceFieldName(cs, field->sourceField2));
            if (gs.errorFlag) return;
            AddToCGIPageProcessed_E(gs, cs, "{DERIVED_FIELD_LABEL}");
        } else {
            // Any text other than the exact word expanded means collapsed, so a field with an
            // empty state is shown as a single line. The editor posts the same word in part 11.
            bool expanded = field->displayState == "expanded";
            if (editable) {
                AddExpandCollapseButton_E(gs, cs, expanded, "logfield", n, "COLLAPSE_FIELD_INFO", "EXPAND_FIELD_INFO");
                if (gs.errorFlag) return;
                AddToCGIPageProcessed_E(gs, cs, ">\n");
                if (gs.errorFlag) return;
            }
            if (expanded)
                AddLogFieldEditor_E(gs, cs, n, *field);
            else
                AddToCGIPage_E(gs, cs, "<font size=+1><b> ", HTMLEscape(field->name).c_str(), " field</b></font>\n");
        }
    }
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</td>\n", "</tr>\n");
}

void EndLogFieldAnnotationSection_E(GlobalsStruct& gs, ConfigStruct& cs) {
    AddToCGIPage_E(gs, cs, "</table>\n", "<center>\n", "<table border=0 cellpadding=0 cellspacing=0>\n");
    if (gs.errorFlag) return;
    // The legend follows the buttons of the rows: Delete is explained when there are fields, and a
    // format that fixes its fields gets a notice in place of both explanations.
    if (EditableFormat(cs)) {
        AddToCGIPageProcessed_E(gs, cs,
                                "<tr><td align=right><b>{ADD_BUTTON}</b>:</td><td>{ADD_FIELD_EXPLANATION}</td></tr>");
        if (gs.errorFlag) return;
        if (cs.log_field_count > 0) {
            AddToCGIPageProcessed_E(
                gs, cs, "<tr><td align=right><b>{DELETE_BUTTON}</b>:</td><td>{DELETE_FIELD_EXPLANATION}</td></tr>\n");
            if (gs.errorFlag) return;
        }
    } else {
        AddToCGIPageProcessed_E(gs, cs, "<tr><td align=center><p><b>{EDITING_DISABLED}</b></td></tr>\n");
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</table>\n", "</center>\n");
}

void BeginDatabaseFieldInfoAnnotationSection_E(GlobalsStruct& gs, ConfigStruct& cs) {
    AddToCGIPage_E(gs, cs, "<center>\n", "<table cellpadding=3 border=1>\n", "<tr>");
    // The labels stand in the order of the cells that AddDatabaseFieldInfoAnnotation_E writes, so
    // a new column needs a change in both places. The test at the top of the loop covers the write
    // before it, and the one after the loop covers the last label.
    for (const char* label : {"EDIT_LABEL", "NUMBER_LABEL", "TYPE_LABEL", "COLLAPSE_LABEL", "SUPPRESS_LABEL",
                              "OMIT_LABEL", "INCLUDE_LEAVES_LABEL"}) {
        if (gs.errorFlag) return;
        AddToCGIPageProcessed_E(
            gs, cs, (std::string("<td bgcolor=\"#e0e0e0\"><center><b>{") + label + "}</b></center></td>").c_str());
    }
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</tr>\n");
}

// A null field gives the placeholder row, which offers Add alone. Unlike the log field rows, these
// have no collapsed form and do not depend on the format, so their controls are shown at once.
void AddDatabaseFieldInfoAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&,
                                      const sstring& shortcut, int n, DatabaseFieldInfo* field) {
    std::string number = Number(n);
    auto part = [&](int k) { return AnnotationFieldName(shortcut, n, k, kDatabaseFieldParts); };
    AddToCGIPage_E(gs, cs, "<tr>\n", "<td align=center>\n");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, ("<input type=submit value={ADD_BUTTON} name=addfield" + number + ">\n").c_str());
    if (gs.errorFlag) return;
    if (field) {
        AddToCGIPageProcessed_E(gs, cs,
                                ("<input type=submit value={DELETE_BUTTON} name=delfield" + number + ">\n").c_str());
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</td>\n");
    if (gs.errorFlag) return;

    if (!field) {
        AddToCGIPage_E(gs, cs, "<td colspan=5>");
        if (gs.errorFlag) return;
        AddToCGIPageProcessed_E(gs, cs, "{NO_DATABASE_FIELDS}");
    } else {
        // The menu lists the fields of the format as it now reads.
        ApplyLogFileFormat_E(gs, cs);
        if (gs.errorFlag) return;
        // Asked for after the format is applied, because the number is compared with indexes of
        // cs.log_fields as that call leaves it. Taken earlier, it could mark the wrong option.
        long logField = field->GetLogFieldNum_E();
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "<td align=center><font size=+1><b>", number.c_str(), "</b></font></td>", "<td>");
        AddToCGIPage_E(gs, cs, "<select name=", part(1).c_str(), " value=\"", Number(logField).c_str(), "\">\n");
        AddLogFieldOptions_E(gs, cs, logField);
        if (gs.errorFlag) return;
        // Part 2 is posted with a fixed word and shows no control. It shares a cell with part 3,
        // so the six parts fill five cells.
        AddToCGIPage_E(gs, cs, "</select></td>", "<td align=center>\n", "<input type=hidden name=", part(2).c_str(),
                       " value=extended2>\n");
        AddToCGIPage_E(gs, cs, "<input type=text name=", part(3).c_str(), " size=5 value=\"",
                       Number(field->collapsedLevels).c_str(), "\"></td>\n");
        AddToCGIPage_E(gs, cs, "<td align=center><input type=text name=", part(4).c_str(), " size=5 value=\"",
                       Number(field->lowestUnsuppressedLevel).c_str(), "\"></td>\n");
        // The hidden input makes an unticked box post false; a ticked one posts true after it. The
        // log field editor uses f and t for the same purpose, so the two forms need different
        // words when they are read.
        AddToCGIPage_E(gs, cs, "<td align=center>\n", "<input type=hidden name=", part(5).c_str(), " value=false>\n");
        AddToCGIPage_E(gs, cs, "<input type=checkbox name=", part(5).c_str(), " value=true ",
                       field->leavesOnly ? "checked>" : ">", "</td>\n");
        AddToCGIPage_E(gs, cs, "<td align=center>\n", "<input type=hidden name=", part(6).c_str(), " value=false>\n");
        AddToCGIPage_E(gs, cs, "<input type=checkbox name=", part(6).c_str(), " value=true ",
                       field->alwaysIncludeLeaves ? "checked>" : ">");
    }
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</td>\n", "</tr>\n");
}

void EndDatabaseFieldInfoAnnotationSection_E(GlobalsStruct& gs, ConfigStruct& cs) {
    AddToCGIPage_E(gs, cs, "</table>\n", "<center>\n", "<table border=0 cellpadding=0 cellspacing=0>\n");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs,
                            "<tr><td align=right><b>{ADD_BUTTON}</b>:</td><td>{ADD_FIELD_EXPLANATION}</td></tr>");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(
        gs, cs, "<tr><td align=right><b>{DELETE_BUTTON}</b>:</td><td>{DELETE_FIELD_EXPLANATION}</td></tr>\n");
    // These texts leave their last cell open so that the help link lands inside it, and the loop
    // body closes cell and row. A row added here must end in the same way.
    for (const char* row : {"<tr><td align=right><b>{COLLAPSE_LABEL}</b>:</td><td>{COLLAPSE_EXPLANATION}",
                            "<tr><td align=right><b>{SUPPRESS_LABEL}</b>:</td><td>{SUPPRESS_EXPLANATION}",
                            "<tr><td align=right><b>{OMIT_LABEL}</b>:</td><td>{OMIT_EXPLANATION}",
                            "<tr><td valign=top align=right><b>{INCLUDE_LEAVES_LABEL}</b>:</td><td>"
                            "{INCLUDE_LEAVES_EXPLANATION}"}) {
        if (gs.errorFlag) return;
        AddToCGIPageProcessed_E(gs, cs, row);
        if (gs.errorFlag) return;
        AddHelpOnLinkLabel_E(gs, cs, "dfi", "");
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "</td></tr>\n");
    }
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</table>\n", "</center>\n");
    if (gs.errorFlag) return;
    // Without database information the count is 0, and the section ends after the legend.
    long fields = gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0;
    // One field cannot be limited together with another.
    if (fields < 2) return;
    AddXrefMatrix_E(gs, cs, fields);
}
