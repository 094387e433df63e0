/*
 * Builds the HTML editors of one option category. GenerateCategoryAnnotationTable_E walks the
 * configured options in order and passes those it keeps to GenerateAnnotation_E, which picks an
 * editor by shortcut, number of values or name; the database field, log field or filter rows
 * follow where the category has them. Rows share HTML tables through gs.currentSubtableType:
 * SetCurrentSubtableType_E continues or replaces the open table to suit the next row.
 * CloseCurrentSubtable_E ends the last table but leaves the recorded type, so a category starts by
 * resetting it. Failures travel in gs.errorFlag, which is tested between writing steps.
 */
#include "admin/annotation_tables.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "admin/field_editors.h"
#include "admin/filter_editor.h"
#include "admin/log_source_editors.h"
#include "admin/value_editors.h"
#include "config/config_types.h"
#include "config/field_descriptions.h"
#include "config/name_tables.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/globals_struct.h"
#include "foundation/page_output.h"
#include "log/filter.h"

namespace {

// Categories with a table of their own after the plain options.
const ConfigCategory kCategoryLogField = 7;
const ConfigCategory kCategoryFilter = 9;
const ConfigCategory kCategoryStructure = 10;

// True for the types whose rows share one table layout, so that a switch to a header kind can go
// on inside the open table instead of closing it.
bool IsFourColumnKind(SubtableType type) {
    return type == SubtableFourColumn || type == SubtableColor || type == SubtablePoint;
}

// The four-column kinds that need a row of column labels, either red, green, blue or x, y, z,
// above their rows.
bool IsHeaderKind(SubtableType type) { return type == SubtableColor || type == SubtablePoint; }

// Options a category table never draws: the file names the form itself
// carries, the group matrix that has an editor of its own, and the
// cut-offs of counts the configuration does not keep.
bool SkippedInCategoryTable(const ConfigStruct& cs, const sstring& shortcut) {
    if (shortcut == "rfcf" || shortcut == "wtcf" || shortcut == "crg") return true;
    if (!cs.count_bandwidth && (shortcut == "mbtr" || shortcut == "bc")) return true;
    if (!cs.count_hits && (shortcut == "mhtr" || shortcut == "hc")) return true;
    return false;
}

// Rows are numbered from 1 while the array starts at 0, so row 1 edits databaseFields[0]. Number 0
// with a null field is kept for the single row drawn when there are no fields, or no database
// record at all.
void DrawDatabaseFieldTable_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    SetCurrentSubtableType_E(gs, cs, SubtableDatabaseFields);
    if (gs.errorFlag) return;
    DatabaseInfo* db = gs.dbInfo;
    long count = (db && db->databaseFields) ? db->numDatabaseFields : 0;
    if (count == 0) {
        AddDatabaseFieldInfoAnnotation_E(gs, cs, page, "dfi", 0, nullptr);
        if (gs.errorFlag) return;
    }
    for (long i = 1; i <= count; i++) {
        AddDatabaseFieldInfoAnnotation_E(gs, cs, page, "dfi", static_cast<int>(i), db->databaseFields[i - 1]);
        if (gs.errorFlag) return;
    }
}

void DrawLogFieldTable_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    SetCurrentSubtableType_E(gs, cs, SubtableLogFields);
    if (gs.errorFlag) return;
    long count = cs.log_fields ? cs.log_field_count : 0;
    bool anyOrdinary = false;
    for (long i = 0; i < count; i++) {
        // Derived fields and null entries do not count as ordinary. With two fields that are both
        // derived, the table gets the blank row 0 first and then rows 1 and 2.
        if (cs.log_fields[i] && !(cs.log_fields[i]->marker == "derived")) anyOrdinary = true;
    }
    if (!anyOrdinary) {
        // The row that lets a first log field be added.
        LogFieldInfo blank(gs, cs);
        AddLogFieldAnnotation_E(gs, cs, page, "lfi", 0, &blank);
        if (gs.errorFlag) return;
    }
    for (long i = 1; i <= count; i++) {
        AddLogFieldAnnotation_E(gs, cs, page, "lfi", i, cs.log_fields[i - 1]);
        if (gs.errorFlag) return;
    }
}

void DrawFilterTable_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    long count = cs.filters ? static_cast<long>(cs.filters->size()) : 0;
    for (long i = 1; i <= count; i++) {
        SetCurrentSubtableType_E(gs, cs, SubtableFilters);
        if (gs.errorFlag) return;
        Filter* filter = (*cs.filters)[static_cast<size_t>(i - 1)];
        // A missing filter gets no row but still uses up its number, so a row's number stays its
        // position in the list plus one: with the second of three filters null, the rows are 1, 3
        // and the final 4.
        if (!filter) continue;
        AddFilterAnnotation_E(gs, cs, page, "lf", static_cast<int>(i), *filter);
        if (gs.errorFlag) return;
    }
    // The row of the final default filter, which carries the button that adds
    // a filter at the end.
    SetCurrentSubtableType_E(gs, cs, SubtableFilters);
    if (gs.errorFlag) return;
    Filter last(gs, cs);
    AddFilterAnnotation_E(gs, cs, page, "lf", static_cast<int>(count + 1), last);
}

// The value at index as a whole number; 0 when it is missing. Marks it read.
long ValueAt(ConfigCommand& option, size_t index) {
    std::vector<ConfigVar*>& values = option.Variables();
    if (index >= values.size() || !values[index]) return 0;
    values[index]->used = true;
    return values[index]->GetAsLong();
}

// Visible marker for an option that no branch of GenerateAnnotation_E takes. The bold tags go out
// as they are; the keys in braces need the processed call to be replaced by their texts.
void WriteUnhandledOption_E(GlobalsStruct& gs, ConfigStruct& cs) {
    AddToCGIPage_E(gs, cs, "<b>");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "{INTERNAL_ERROR} {INTERNAL_CONTACT}");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</b><br>\n");
}

}  // namespace

const char* const kClearPasswordFieldPrefix = "clearpassword_";

// Padding follows m, not k, so all parts of one value have the same width: ("lfi", 4, 3, 12) gives
// "lfi-4_03_of_12", while ("ldv", 0, 2, 3) gives "ldv_2_of_3". Without the zero, "_10" would sort
// before "_2".
sstring AnnotationFieldName(const sstring& shortcut, long instance, int k, int m) {
    char tail[64];
    if (m >= 10)
        snprintf(tail, sizeof tail, "_%02d_of_%d", k, m);
    else
        snprintf(tail, sizeof tail, "_%d_of_%d", k, m);
    sstring name = shortcut;
    if (instance != 0) {
        char number[32];
        snprintf(number, sizeof number, "-%ld", instance);
        name += number;
    }
    return name + tail;
}

void GenerateCategoryAnnotationTable_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                                       ConfigCategory category, bool framed) {
    // Guards the index into categoryshortnames. A category outside 1 to 24 still gets its frame,
    // with an empty short name in the title key.
    bool named = category >= 1 && category <= 24;
    if (framed) {
        BeginAnnotationTable(gs, cs, named ? categoryshortnames[category] : "");
        if (gs.errorFlag) return;
    }
    // Set directly, without closing anything: the previous category has already written its end
    // tag but left its type recorded. If that old type stayed, a first row of the same type would
    // be written with no table open around it.
    gs.currentSubtableType = SubtableNone;

    if (cs.config_commands) {
        for (ConfigCommand* option : *cs.config_commands) {
            // Entries that are null, belong to another category or cannot be set are passed over
            // before any markup is written for them.
            if (!option || option->Category() != category || !option->IsSettable()) continue;
            sstring shortcut = option->Shortcut() ? option->Shortcut() : "";
            if (SkippedInCategoryTable(cs, shortcut)) continue;
            GenerateAnnotation_E(gs, cs, page, *option);
            if (gs.errorFlag) return;
            // A named format brings its own fields and dates: the rest of the
            // category applies to "Other" only.
            if (shortcut == "lff" && !(cs.log_file_format == "Other")) break;
        }
    }

    // At most one of these conditions holds for a given category, so one error check after the
    // three is enough. They also run when the loop above stopped early at the log format.
    if (category == kCategoryStructure) DrawDatabaseFieldTable_E(gs, cs, page);
    if (category == kCategoryLogField) DrawLogFieldTable_E(gs, cs, page);
    if (category == kCategoryFilter) DrawFilterTable_E(gs, cs, page);
    if (gs.errorFlag) return;

    // Must come before the frame is ended, because the open subtable lies inside the frame's cell.
    CloseCurrentSubtable_E(gs, cs);
    if (gs.errorFlag) return;
    if (framed) EndAnnotationTable(gs, cs);
}

// Dispatches one option; the order of the tests matters. Shortcuts with an editor of their own
// come first, then options with a single value, which draw themselves, and only then the options
// whose several values form a point or a colour. Options drawn elsewhere have empty branches so
// that they do not reach the error text at the end.
void GenerateAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, ConfigCommand& option) {
    const sstring shortcut = option.Shortcut() ? option.Shortcut() : "";
    const sstring name = option.Name() ? option.Name() : "";
    std::vector<ConfigVar*>& values = option.Variables();

    if (shortcut == "lff") {
        // Asking for SubtableNone ends the open table, so this editor's output does not land
        // between the rows of another one.
        SetCurrentSubtableType_E(gs, cs, SubtableNone);
        if (!gs.errorFlag) AddLogFileFormatAnnotation_E(gs, cs, page);
    } else if (shortcut == "lp" || shortcut == "lfre" || shortcut == "lred" || shortcut == "lc") {
        // Drawn by the log source editor.
    } else if (shortcut == "lst") {
        SetCurrentSubtableType_E(gs, cs, SubtableNone);
        if (!gs.errorFlag) AddLogSourceAnnotation_E(gs, cs, page);
    } else if (shortcut == "ldf") {
        SetCurrentSubtableType_E(gs, cs, SubtableFourColumn);
        if (!gs.errorFlag) AddLogDateFormatAnnotation_E(gs, cs, page);
    } else if (shortcut == "ltf") {
        SetCurrentSubtableType_E(gs, cs, SubtableFourColumn);
        if (!gs.errorFlag) AddLogTimeFormatAnnotation_E(gs, cs, page);
    } else if (values.size() == 1 && values[0]) {
        values[0]->GenerateAnnotation_E(gs, cs, page, option);
    } else if (shortcut == "lfi") {
        // Drawn by the log field table.
    } else if (shortcut == "ldv") {
        SetCurrentSubtableType_E(gs, cs, SubtablePoint);
        if (gs.errorFlag) return;
        long x = ValueAt(option, 0), y = ValueAt(option, 1), z = ValueAt(option, 2);
        AddColorOrPointAnnotation_E(gs, cs, page, shortcut, 0, x, y, z);
    } else if (shortcut == "pcsc") {
        SetCurrentSubtableType_E(gs, cs, SubtableColor);
        if (gs.errorFlag) return;
        // The first value is the slice number, not a colour part, so the colour is read from index
        // 1 on. This is why the shortcut is tested before the "_color" suffix, whose branch reads
        // red from index 0. The number is passed on as the instance, where other colours pass 0.
        long slice = ValueAt(option, 0);
        // Slices beyond the configured maximum get no row: with a maximum of 8, slice 8 is drawn
        // and slice 9 is not.
        if (slice > cs.max_pie_chart_slices) return;
        long red = ValueAt(option, 1), green = ValueAt(option, 2), blue = ValueAt(option, 3);
        AddColorOrPointAnnotation_E(gs, cs, page, shortcut, static_cast<int>(slice), red, green, blue);
    } else if (name.length() >= 6 && strcmp(name.c_str() + name.length() - 6, "_color") == 0) {
        SetCurrentSubtableType_E(gs, cs, SubtableColor);
        if (gs.errorFlag) return;
        long red = ValueAt(option, 0), green = ValueAt(option, 1), blue = ValueAt(option, 2);
        AddColorOrPointAnnotation_E(gs, cs, page, shortcut, 0, red, green, blue);
    } else if (shortcut == "dfi" || shortcut == "lf") {
        // Drawn by the database field and filter tables.
    } else {
        WriteUnhandledOption_E(gs, cs);
    }
}

// Moves the page from the recorded table kind to the wanted one in one of three ways: nothing is
// written, a label row is added inside the open table, or the old table is closed and a new one
// opened. It has to be called before a row is written, since the row itself does not open a table.
void SetCurrentSubtableType_E(GlobalsStruct& gs, ConfigStruct& cs, SubtableType type) {
    SubtableType current = static_cast<SubtableType>(gs.currentSubtableType);
    if (type == current) return;
    // Plain rows have the four columns of a colour or point table: they go on in it.
    if (IsHeaderKind(current) && type == SubtableFourColumn) return;
    // Going from plain rows to colours, or from colours to points, adds the new labels to the
    // table already open; openTable is false so that no second table starts inside it.
    if (IsHeaderKind(type) && IsFourColumnKind(current)) {
        BeginFourColumnAnnotationSection_E(gs, cs, true, type == SubtableColor, false);
        if (gs.errorFlag) return;
        gs.currentSubtableType = type;
        return;
    }

    CloseCurrentSubtable_E(gs, cs);
    if (gs.errorFlag) return;
    switch (type) {
        case SubtableFourColumn:
            AddToCGIPage_E(gs, cs, "<table border=0>\n");
            break;
        case SubtableLogFields:
            BeginLogFieldAnnotationSection_E(gs, cs);
            break;
        case SubtableFilters:
            BeginFilterAnnotationSection_E(gs, cs);
            break;
        case SubtableDatabaseFields:
            BeginDatabaseFieldInfoAnnotationSection_E(gs, cs);
            break;
        case SubtableColor:
        case SubtablePoint:
            BeginFourColumnAnnotationSection_E(gs, cs, true, type == SubtableColor, true);
            break;
        case SubtableNone:
            break;
    }
    if (gs.errorFlag) return;
    // Recorded only once the opening markup is written, so after a failed start the field does not
    // claim a table of the new kind.
    gs.currentSubtableType = type;
}

// Writes the end tag that matches the recorded type and nothing for SubtableNone. Calling it twice
// with no new type set in between would write the end tag twice, so callers set the type
// afterwards or stop using it.
void CloseCurrentSubtable_E(GlobalsStruct& gs, ConfigStruct& cs) {
    switch (static_cast<SubtableType>(gs.currentSubtableType)) {
        case SubtableFourColumn:
        case SubtableColor:
        case SubtablePoint:
            AddToCGIPage_E(gs, cs, "</table>\n");
            break;
        case SubtableLogFields:
            EndLogFieldAnnotationSection_E(gs, cs);
            break;
        case SubtableFilters:
            EndFilterAnnotationSection_E(gs, cs);
            break;
        case SubtableDatabaseFields:
            EndDatabaseFieldInfoAnnotationSection_E(gs, cs);
            break;
        case SubtableNone:
            break;
    }
}

void BeginFourColumnAnnotationSection_E(GlobalsStruct& gs, ConfigStruct& cs, bool headerRow, bool color,
                                        bool openTable) {
    if (openTable) {
        AddToCGIPage_E(gs, cs, "<table border=0>\n");
        if (gs.errorFlag) return;
    }
    // With openTable true and headerRow false this gives a bare table; with the two reversed it
    // gives just the label row for a table already open.
    if (!headerRow) return;
    static const char* const colorLabels[3] = {"{RED_LABEL}", "{GREEN_LABEL}", "{BLUE_LABEL}"};
    static const char* const pointLabels[3] = {"{X_LABEL}", "{Y_LABEL}", "{Z_LABEL}"};
    AddToCGIPage_E(gs, cs, "<tr><td></td>");
    if (gs.errorFlag) return;
    for (int column = 0; column < 3; column++) {
        AddToCGIPage_E(gs, cs, "<td align=left><b>");
        if (gs.errorFlag) return;
        // The labels are keys in braces, so they go through the processed call, while the tags
        // around them are written as they stand.
        AddToCGIPageProcessed_E(gs, cs, color ? colorLabels[column] : pointLabels[column]);
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "</b></td>");
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "<td></td>", "</tr>\n");
}

void EndFourColumnAnnotationSection_E(GlobalsStruct& gs, ConfigStruct& cs) { AddToCGIPage_E(gs, cs, "</table>\n"); }

// Opens a one-column outer table: the first row holds the category's title, and the second row's
// cell is left open for the subtables until EndAnnotationTable closes it.
void BeginAnnotationTable(GlobalsStruct& gs, ConfigStruct& cs, const sstring& categoryShortName) {
    AddToCGIPage_E(gs, cs, "<center><table bgcolor=#c0c0c0 border=1>\n");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, sstring("<tr><td><b>{CATEGORY_NAME_") + categoryShortName + "}</b></td></tr>\n");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<tr><td>\n");
}

void EndAnnotationTable(GlobalsStruct& gs, ConfigStruct& cs) {
    // The submit tag is left unfinished here on purpose: the next call adds its value attribute
    // and the last one the closing bracket. Its caption depends on whether cs.interview holds any
    // text.
    AddToCGIPage_E(gs, cs, "</td></tr></table></center>\n", "<center><input name=recompute type=submit\n");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, cs.interview.length() > 0 ? "value=\"{SAVE_THESE_OPTIONS_BUTTON}\""
                                                               : "value=\"{RECOMPUTE_PAGE_WITH_THESE_OPTIONS_BUTTON}\"");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "></center><br>\n", "<hr>\n");
}
