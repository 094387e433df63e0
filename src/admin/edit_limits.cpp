/*
 * Serves the page on which the limit of one database field is edited as a tree of checkboxes with
 * hit or byte counts. GenerateEditLimitsPage_E checks passwords, prepares the database and the
 * page descriptor, and turns posted boxes into a FieldLimit on cs.stats_page_descriptor. After
 * that, either the apply button turns the limits into option text or SendPage_E draws the tree.
 * Between requests the open rows are kept in the expanded_edit_limits_items option, inside a
 * temporary configuration file that the form names. The descriptor must exist before boxes are
 * applied or rows drawn.
 */
#include "admin/edit_limits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "config/config_types.h"
#include "config/field_names.h"
#include "config/item_names.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "database/database_folder.h"
#include "database/database_setup.h"
#include "database/hit_queries.h"
#include "database/itemnums.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "log/log_setup.h"
#include "reports/field_limit.h"
#include "reports/html_images.h"
#include "reports/page_descriptor.h"
#include "reports/page_setup.h"
#include "reports/temp_config_file.h"

// Each number ends with a comma and each field with a semicolon. With items 2 and 5 open in field
// 0, none in field 1 and item 1 in field 2, the text is "2,5,;;1,;". ReadExpandedItems depends on
// these end marks.
sstring ExpandedItemsText(const EditLimitFlags& flags) {
    std::string text;
    for (const auto& field : flags) {
        // Slot 0 is skipped because item numbers start at 1.
        for (size_t item = 1; item < field.size(); item++)
            if (field[item]) text += std::to_string(item) + ",";
        text += ";";
    }
    return ToSstring(text);
}

// The reverse of ExpandedItemsText. It only sets flags and clears none, and the caller must have
// sized them, since the sizes decide which fields and items are accepted. Text without its end
// mark is ignored: "2,5" sets nothing, and "2,5;" sets only item 2.
void ReadExpandedItems(const sstring& text, EditLimitFlags& flags) {
    std::string all = text.c_str();
    size_t field = 0;
    for (size_t start = 0, end; (end = all.find(';', start)) != std::string::npos; start = end + 1, field++) {
        if (field >= flags.size()) return;
        std::string piece = all.substr(start, end - start);
        for (size_t from = 0, comma; (comma = piece.find(',', from)) != std::string::npos; from = comma + 1) {
            std::string part = piece.substr(from, comma - from);
            // Eighteen digits fit an unsigned long long, so the conversion cannot overflow.
            // Testing the first character keeps out the signs and blanks that strtoull would
            // accept; "12x" still reads as 12.
            if (part.empty() || part.size() > 18 || !isdigit(static_cast<unsigned char>(part[0]))) continue;
            unsigned long long number = strtoull(part.c_str(), nullptr, 10);
            // For a field with 10 items the flags have 11 slots, so 1 to 10 are accepted. Other
            // numbers, such as those of items that no longer exist, are dropped quietly.
            if (number >= 1 && number < flags[field].size()) flags[field][number] = true;
        }
    }
}

namespace {

// The image button in WriteItem_E writes the same 14 and 12 out as text, so a change here must be
// made there too, or rows with and without an arrow no longer line up.
const long kIconWidth = 14, kIconHeight = 12;

// Connects to the stored database as a statistics page reads it, once.
void ConnectForView_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // Connects only when the database information belongs to this globals record and has no
    // segments yet, so an existing connection or another owner's information is left alone.
    if (!gs.dbInfo || gs.dbInfo->owner != &gs || gs.dbInfo->segments) return;
    ConnectToDatabase_E(gs, cs);
}

// The checked boxes of a posted form become the edited field's limit on the
// statistics page; every number must be an item of the field.
void ApplyCheckedBoxes_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    // Without checked boxes, or with boxes posted for another field, the descriptor keeps the
    // limit it has.
    if (gs.singleLimitText.length() == 0 || !(gs.singleLimitField == cs.edit_limits)) return;
    std::string text = gs.singleLimitText.c_str();
    // There is one entry more than there are semicolons: "3;7;12" has two and counts as 3.
    // Counting first refuses an overlong list before any of it is parsed.
    unsigned long entries = static_cast<unsigned long>(std::count(text.begin(), text.end(), ';')) + 1;
    unsigned long items = NumItems(gs, field);
    bool bad = entries > kMaxFieldLimitItems;
    // The bound includes the text's length so that a trailing semicolon is noticed: "3;7;" ends in
    // an empty part, which is bad. After a proper last part, start lies one past the length and
    // the loop ends.
    for (size_t start = 0; !bad && start <= text.size();) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        // Stricter than ReadExpandedItems: one part that is empty, too long or not all digits
        // refuses the whole list. The limit of 18 digits again keeps strtoull from overflowing.
        bad = part.empty() || part.size() > 18 || part.find_first_not_of("0123456789") != std::string::npos;
        if (!bad) {
            unsigned long long number = strtoull(part.c_str(), nullptr, 10);
            bad = number < 1 || number > items;
        }
        start = end + 1;
    }
    if (bad) {
        sstring name = GetFieldNameFromDBFieldNum_E(gs, cs, field);
        if (gs.errorFlag) return;
        FailWith(gs, cs, "{ERROR_BAD_FIELD_LIMIT}", {name});
        return;
    }
    // The limit belongs to this function until SetFieldLimit takes it, so one whose construction
    // failed is deleted here and never reaches the descriptor.
    auto* limit = new FieldLimit(gs, cs, static_cast<unsigned long>(field), gs.singleLimitText.c_str());
    if (gs.errorFlag) {
        delete limit;
        return;
    }
    cs.stats_page_descriptor->SetFieldLimit(field, limit);
}

// Turns the statistics page into option text: every field's limit and the
// viewed field; the editor is left.
void ApplyLimits_E(GlobalsStruct& gs, ConfigStruct& cs) {
    const PageDescriptor& page = *cs.stats_page_descriptor;
    sstring limits;
    long fields = gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0;
    for (long field = 0; field < fields; field++) {
        // The list is positional, with entry n standing for field n. A missing limit therefore
        // stops the run, since leaving it out would shift the later limits onto the wrong fields.
        FieldLimit* limit = page.GetFieldLimit(field);
        if (!limit) {
            QV_INTERNAL_ERROR(gs, cs);
            return;
        }
        if (field > 0) limits += ",";
        limits += limit->GetLimitAsNumbers_E();
        if (gs.errorFlag) return;
    }
    // The viewed field is counted from 0 in the record but from 1 in the option, so field 0 is
    // written as "1". Emptying edit_limits in the same text is what leaves the editor.
    sstring text = OptionSetting("stats_page_by_number", {limits, LongText(cs.stats_page_field + 1)}) +
                   OptionSetting("edit_limits", "");
    ReadConfigString_E(gs, cs, text, "(internal config applying limits)", false, false, false, false);
    if (gs.errorFlag) return;
    // The option text changed the configuration record, so the globals are filled from it again.
    CopyConfigToGlobals_E(gs, cs);
}

// Draws one field's items as nested table rows, depth first. It keeps references to the records
// and to the flags, so these must outlive the tree.
class LimitTree {
public:
    LimitTree(GlobalsStruct& gs, ConfigStruct& cs, long field, const EditLimitFlags& flags, unsigned long top)
        : gs(gs), cs(cs), field(field), flags(flags), top(top) {}

    // onPath holds the items from the top down to the current one. An item met again beneath
    // itself, as in 1, 4, 1, gets no second row; an item found in two separate branches is drawn
    // in both, because it is taken off the path on the way back.
    void Write_E(unsigned long item, long depth) {
        // A damaged subitem tree must not send the walk round in circles.
        if (!onPath.insert(item).second) return;
        WriteItem_E(item, depth);
        onPath.erase(item);
    }

private:
    // An item beyond the flags counts as closed. The field itself is not tested, as
    // GenerateEditLimitsPage_E has checked its range.
    bool Open(unsigned long item) const {
        const auto& own = flags[static_cast<size_t>(field)];
        return item < own.size() && own[item];
    }

    // Writes one row with its checkbox, arrow, label and count, and then, if the item is open or
    // is the top, the rows of its subitems.
    void WriteItem_E(unsigned long item, long depth) {
        // The count is taken on a copy in which the edited field is limited to this one item. The
        // other fields' limits still apply, and the real descriptor is not changed.
        PageDescriptor copy(*cs.stats_page_descriptor);
        auto* single = new FieldLimit(gs, cs, static_cast<unsigned long>(field), item);
        // The limit is handed to the copy but is read again below for the subitems, so the copy
        // must stay in scope until they have been collected.
        copy.SetFieldLimit(field, single);
        HitsInfo counts = Hits_E(gs, cs, PageQuery_E(copy));
        if (gs.errorFlag) return;
        for (const char* icon : {"down14.gif", "right14.gif"}) {
            GenerateHTMLImageString_E(gs, cs, icon, kIconWidth, kIconHeight, false);
            if (gs.errorFlag) return;
        }

        sstring number = LongText(static_cast<long>(item));
        FieldLimit* current = cs.stats_page_descriptor->GetFieldLimit(field);
        // ApplyCheckedBoxes_E has already run, so boxes posted with this request appear checked
        // again after a click on an arrow.
        bool checked = current && std::find(current->items.begin(), current->items.end(), item) != current->items.end();
        AddToCGIPage_E(gs, cs, "<tr><td>", "<input type=checkbox name=singlelimit_", number.c_str(),
                       " value=", number.c_str());
        if (checked) AddToCGIPage_E(gs, cs, " checked");
        AddToCGIPage_E(gs, cs, ">\n", "</td>\n", "<td>");
        // Each level indents by four spaces: none for the top, four for its subitems, eight for
        // theirs.
        for (long level = 0; level < depth; level++) AddToCGIPage_E(gs, cs, "&nbsp;&nbsp;&nbsp;&nbsp;\n");
        if (gs.errorFlag) return;

        bool open = Open(item);
        // The top is always open, so its subitems are reported as 0 here, which gives it the blank
        // image instead of an arrow.
        long subitems = item == top ? 0 : single->GetNumSubitems_E();
        if (gs.errorFlag) return;
        if (subitems != 0) {
            sstring src = EscapeLinkTarget(ImageFolderURL(gs, cs, gs.pictsDirectory) +
                                           (open ? "down14.gif" : "right14.gif"));
            // The button's name carries both the action and the item, so a closed item 7 sends
            // "expandfieldlimit7". OpenRows_E handles the click in the next request.
            AddToCGIPage_E(gs, cs, "<input type=image", " name=", open ? "collapsefieldlimit" : "expandfieldlimit",
                           number.c_str(), " border=0", " width=14", " height=12");
            AddToCGIPage_E(gs, cs, " src=\"", src.c_str(), "\">\n");
        } else {
            GenerateHTMLImage_E(gs, cs, "blank.gif", kIconWidth, kIconHeight, false);
        }
        if (gs.errorFlag) return;

        if (item == top) {
            AddToCGIPageProcessed_E(gs, cs, " {NO_LIMIT}\n");
        } else {
            const char* text = GetItemFromNum_E(gs, cs, field, item);
            if (gs.errorFlag) return;
            // A null text becomes an empty one before it is used, and the label is escaped because
            // it comes from stored data.
            sstring label = ItemName(gs, cs, field, sstring(text ? text : ""));
            if (gs.errorFlag) return;
            AddToCGIPage_E(gs, cs, " ", HTMLEscape(label).c_str(), "\n");
        }
        if (gs.errorFlag) return;

        double value = cs.count_hits ? counts.hits : counts.bytes;
        sstring count = HitsOrBytes(cs, cs.count_hits, value, true, true, !cs.count_hits);
        AddToCGIPage_E(gs, cs, "</td>", "<td>&nbsp;&nbsp;<font size=-1 color=#a0a0a0>(", HTMLEscape(count).c_str(),
                       ")</font></td>", "</tr>");
        if (gs.errorFlag) return;

        // Each drawn row costs a Hits_E query, so stopping at closed items also saves the queries
        // for everything beneath them.
        if (!(open || item == top)) return;
        std::vector<unsigned long> children;
        // Item 0 ends the list. The subitems are collected completely before any is drawn, because
        // they have to be sorted first.
        for (unsigned long child = single->GetFirstSubitem_E(); child != 0 && !gs.errorFlag;
             child = single->GetNextSubitem_E())
            children.push_back(child);
        if (gs.errorFlag || children.empty()) return;
        Sort_E(children);
        for (unsigned long child : children) {
            Write_E(child, depth + 1);
            if (gs.errorFlag) return;
        }
    }

    // Times for the date/time field, earliest first; other fields by their
    // upper-case texts, byte by byte.
    void Sort_E(std::vector<unsigned long>& children) {
        bool byTime = gs.specialDatabaseFieldNumbers[kSpecialDbDateTime] == field;
        std::vector<std::pair<std::string, unsigned long>> keyed;
        std::vector<std::pair<long, unsigned long>> timed;
        // Each child's key is worked out once in advance, so the comparisons need no database
        // lookups.
        for (unsigned long child : children) {
            const char* text = GetItemFromNum_E(gs, cs, field, child);
            if (gs.errorFlag) return;
            if (!text) text = "";
            if (byTime) {
                long when = DateTimeToTimeT_E(gs, cs, text);
                if (gs.errorFlag) return;
                timed.emplace_back(when, child);
            } else {
                std::string upper = text;
                // The cast matters for bytes above 127: as negative char values they would be
                // outside the range toupper accepts.
                for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
                keyed.emplace_back(upper, child);
            }
        }
        children.clear();
        if (byTime) {
            std::stable_sort(timed.begin(), timed.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& entry : timed) children.push_back(entry.second);
        } else {
            // Texts that differ only in case, such as "Index" and "INDEX", have equal keys, and
            // the stable sort keeps them in the order in which they were collected.
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& entry : keyed) children.push_back(entry.second);
        }
    }

    GlobalsStruct& gs;
    ConfigStruct& cs;
    long field;
    const EditLimitFlags& flags;
    // The item drawn as the row for no limit.
    unsigned long top;
    std::set<unsigned long> onPath;
};

// The order matters: the database settings come before the connection, and the connection before
// the page setup. A missing descriptor stops the run here because the functions that follow use it
// without a test.
void Prepare_E(GlobalsStruct& gs, ConfigStruct& cs) {
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    void (*const steps[])(GlobalsStruct&, ConfigStruct&) = {PostConfigSetupDirectories_E, PostConfigSetupDatabase_E,
                                                           PostConfigSetupLog_E, PostConfigSetupFilters_E,
                                                           PostConfigSetupOutput_E};
    for (auto step : steps) {
        step(gs, cs);
        if (gs.errorFlag) return;
    }
    ConnectForView_E(gs, cs);
    if (gs.errorFlag) return;
    PostConfigSetupPages_E(gs, cs);
    if (gs.errorFlag) return;
    if (!cs.stats_page_descriptor) QV_INTERNAL_ERROR(gs, cs);
}

// The open rows after this request's click, stored back in the option when
// the click named an item of the field.
EditLimitFlags OpenRows_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    long fields = gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0;
    EditLimitFlags flags(static_cast<size_t>(fields));
    // Slot 0 is spare, so an item's number can be used directly as its index.
    for (long i = 0; i < fields; i++) flags[static_cast<size_t>(i)].assign(NumItems(gs, i) + 1, false);
    ReadExpandedItems(cs.expanded_edit_limits_items, flags);
    auto& own = flags[static_cast<size_t>(field)];
    bool changed = false;
    // A number below 1 or past the field's items counts as no click. If both clicks named the same
    // item, the collapse would win, as it is handled second.
    for (auto click : {std::make_pair(gs.expandFieldLimit, true), std::make_pair(gs.collapseFieldLimit, false)}) {
        if (click.first < 1 || static_cast<unsigned long>(click.first) >= own.size()) continue;
        own[static_cast<size_t>(click.first)] = click.second;
        changed = true;
    }
    if (changed) {
        // The text covers all fields, so rows left open in other fields are kept when this one
        // changes.
        ReadConfigString_E(gs, cs, OptionSetting("expanded_edit_limits_items", ExpandedItemsText(flags)),
                           "(internal config expanding/collapsing limits)", false, false, false, false);
    }
    return flags;
}

void SendPage_E(GlobalsStruct& gs, ConfigStruct& cs, long field) {
    StartCGIPage_E(gs, cs);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<html>\n", "<head>\n", "<title>");
    AddToCGIPageProcessed_E(gs, cs, "{EDIT_LIMIT_TITLE}");
    AddToCGIPage_E(gs, cs, "</title>\n", "</head>\n", "<body bgcolor=#ffffff>\n");
    AddToCGIPage_E(gs, cs, "<table cellpadding=5 width=100% border=0 cellspacing=0>\n",
                   "<tr><td align=center bgcolor=#e0e0ff><font size=+2>\n");
    AddToCGIPageProcessed_E(gs, cs, "{EDIT_LIMIT_TITLE}</font>\n");
    AddToCGIPage_E(gs, cs, "</td>\n", "</table>\n");
    if (gs.errorFlag) return;

    // The name is needed now for the form's hidden field, while the file itself is written further
    // down.
    sstring path = GetTempConfigFilename_E(gs, cs, "interview");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<form action=\"", HTMLEscape(gs.programName).c_str(), "\" method=POST>\n");
    AddToCGIPage_E(gs, cs, "<input type=hidden name=rfcf value=\"", HTMLEscape(path).c_str(), "\">\n");
    AddToCGIPage_E(gs, cs, "<center>\n", "<table border=0 cellpadding=5><tr>\n",
                   "<td bgcolor=#e0e0e0 valign=top width=30%>\n", "<center>\n");
    AddToCGIPageProcessed_E(gs, cs, "{EDIT_LIMIT_INSTRUCTIONS}<p>\n");
    AddToCGIPageProcessed_E(gs, cs, "<input type=submit name=applylimit value=\"{APPLY_LIMIT_BUTTON}\"><p>\n");
    AddToCGIPage_E(gs, cs, "</center>\n", "<td>\n", "<table border=0 cellspacing=0 cellpadding=0>\n");
    if (gs.errorFlag) return;

    // Must run before the temporary file is written, since it stores this request's click in the
    // option and the file has to carry that to the next request.
    EditLimitFlags flags = OpenRows_E(gs, cs, field);
    if (gs.errorFlag) return;
    // The page's links come back through its own temporary configuration.
    WriteTemporaryConfigFile_E(gs, cs, path);
    if (gs.errorFlag) return;

    unsigned long top = GetRoot_E(gs, cs, field, false);
    if (gs.errorFlag) return;
    // Item numbers start at 1, so a root of 0 gives way to item 1.
    if (top == 0) top = 1;
    LimitTree tree(gs, cs, field, flags, top);
    tree.Write_E(top, 0);
    if (gs.errorFlag) return;

    AddToCGIPage_E(gs, cs, "</table>\n", "</center>\n", "</td>\n", "</tr></table>\n", "</center>\n", "</form>\n");
    AddToCGIPageProcessed_E(gs, cs, "<hr><center>{EDIT_LIMITS_FILTERS_NOTE}<p>\n");
    AddToCGIPage_E(gs, cs, "</body>\n");
    if (gs.errorFlag) return;
    FinishPageAndRun_E(gs, cs);
}

}  // namespace

void GenerateEditLimitsPage_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // The page shows statistics whatever mode the request named, so the
    // checks run as for viewing them (the statistics password among them).
    if (floorServices.requirePasswords_E) {
        // The request's own mode is put back once the check has passed, so the steps that follow
        // see it unchanged.
        sstring mode = cs.configuration_mode;
        cs.configuration_mode = "view_statistics";
        floorServices.requirePasswords_E(gs, cs);
        if (gs.errorFlag) return;
        cs.configuration_mode = mode;
    }
    Prepare_E(gs, cs);
    if (gs.errorFlag) return;
    long field = GetDBFieldNumFromFieldName_E(gs, cs, cs.edit_limits);
    if (gs.errorFlag) return;
    // The later functions index limits and flags by this number, so its range is settled here for
    // all of them.
    if (field < 0 || !gs.dbInfo || field >= gs.dbInfo->numDatabaseFields) {
        FailWith(gs, cs, "{ERROR_UNKNOWN_EDIT_LIMITS_FIELD}", {cs.edit_limits});
        return;
    }
    // Done before the button is tested, so the posted boxes are part of what ApplyLimits_E writes,
    // and also of what SendPage_E redraws.
    ApplyCheckedBoxes_E(gs, cs, field);
    if (gs.errorFlag) return;
    if (GetCGIVar(gs, cs, "applylimit").length() > 0) {
        // No page is sent on this path: the options now describe the statistics page with its new
        // limits, and control returns to the caller.
        ApplyLimits_E(gs, cs);
        return;
    }
    SendPage_E(gs, cs, field);
}
