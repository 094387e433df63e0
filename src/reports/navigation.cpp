/*
 * Writes two pieces of HTML about a page's field limits: an editing panel with remove, relax and
 * edit links on each field's row, and a summary bar listing the limits in force. Links are built
 * by making a changed copy of the page and asking MakePageLink_E for the address leading from the
 * current page to that copy. Failures travel through gs.errorFlag, which is tested between steps
 * so that output stops where it stands. The page that language texts describe is gs.forPage;
 * CurrentPageScope switches it and puts the earlier one back.
 */
#include "reports/navigation.h"

#include "config/field_names.h"
#include "database/itemnums.h"
#include "database/xref_group.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "reports/field_limit.h"
#include "reports/html_images.h"
#include "reports/item_labels.h"
#include "reports/page_descriptor.h"

namespace {

// Cells for an action that is not available; they keep the width of the linked cells so the
// columns stay aligned. The braces are language variables, so these must go through
// AddToCGIPageProcessed_E.
const char* const kGreyRemove = "<td align=center width=80><font color=#A0A0A0>{REMOVE_LIMIT}</font></td>";
const char* const kGreyRelax = "<td align=center width=80><font color=#A0A0A0>{RELAX_LIMIT}</font></td>\n";
const char* const kGreyEdit = "<td align=center width=80><font color=#A0A0A0>{EDIT_LIMIT}</font></td>\n";

// Without database information there are no fields, and the panel writes no field rows.
long NumDatabaseFields(const GlobalsStruct& gs) { return gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0; }

// A copy of page with a limit for every field the database has now; fields
// added after the page was made stand at their root.
PageDescriptor WholePage(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    // The copy owns its own limits, so changing it leaves page untouched.
    return PageDescriptor(gs, cs, page.numFields, page);
}

// The page with every field at the item that means "no limit".
PageDescriptor AllRootsPage_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    PageDescriptor roots = WholePage(gs, cs, page);
    for (long field = 0; field < roots.numFields; field++) {
        unsigned long root = GetRoot_E(gs, cs, field, false);
        // Fields not yet reached keep page's own limits, so a caller must test gs.errorFlag before
        // using the result.
        if (gs.errorFlag) break;
        roots.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), root));
    }
    return roots;
}

// Makes a page current for language texts (its limit descriptions become the
// FORPAGE_FIELD_ variables) and the one current before when it goes. A page
// with the limits of the current one changes nothing, which spares the
// descriptions of every toolbar link to the page itself.
class CurrentPageScope {
public:
    // The restorer is built before this body runs, so it records the page that was current before
    // the switch.
    CurrentPageScope(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor* page) : restore(gs, cs) {
        const PageDescriptor* current = gs.forPage;
        if (!(current && page && *current == *page)) SetForPage_E(gs, cs, page);
    }

private:
    ForPageRestorer restore;
};

}  // namespace

bool MakePageLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& current,
                    const PageDescriptor& target, long view, const sstring& extraOptionText, bool controlLink,
                    sstring& link) {
    // Cleared first, so a withheld link never leaves the caller's earlier text in place.
    link = sstring();
    bool unused = false, hasLink = false;
    {
        // Texts expanded while the link is made describe the target.
        CurrentPageScope scope(gs, cs, &target);
        // The call below needs somewhere to put the label, but only the link is kept.
        sstring label;
        if (!gs.errorFlag)
            MakeLabelAndLink_E(gs, cs, current, target, view, extraOptionText, sstring(), controlLink, label, link,
                               unused, hasLink);
    }
    // Tested after the scope has closed, because putting the earlier page back can raise an error
    // too.
    return hasLink && !gs.errorFlag;
}

void GeneratePageLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& current,
                        const PageDescriptor& target, long view, const sstring& extraOptionText, bool controlLink,
                        const char* text) {
    if (gs.errorFlag) return;
    sstring link;
    if (!MakePageLink_E(gs, cs, current, target, view, extraOptionText, controlLink, link)) return;
    // The text goes out as it stands, so callers pass finished markup such as an image tag; null
    // gives an empty link text.
    AddToCGIPage_E(gs, cs, "<a href=", link.c_str(), ">", text ? text : "", "</a>");
}

void GenerateNavigationSection_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    if (gs.errorFlag || !gs.online) return;
    // Drawn before the test of show_field_limits_editor_panel, so a closed panel still shows the
    // control that opens it.
    if (floorServices.turnDownAnnotation_E) {
        sstring title(ProcessDocPageForPage_E(gs, cs, "{SHOW_HIDE_FIELD_LIMITS_LABEL}"));
        if (gs.errorFlag) return;
        floorServices.turnDownAnnotation_E(gs, cs, page, false, "sflep", cs.show_field_limits_editor_panel,
                                           sstring(), title.c_str());
        if (gs.errorFlag) return;
    }
    if (!cs.show_field_limits_editor_panel) return;

    long view = cs.stats_page_field;
    // Gives each database field a stored limit, which lets the row loop use GetFieldLimit without
    // a null test.
    PageDescriptor whole = WholePage(gs, cs, page);
    const long fields = NumDatabaseFields(gs);
    // Row span of the toggle, title and divider cells: with 8 fields they span 9 rows, enough to
    // run beside all the field rows.
    const sstring rows = LongText(fields + 1);
    const bool atTop = cs.place_limits_at_top;
    AddToCGIPage_E(gs, cs, "<table border=1 cellspacing=0 width=100%><tr><td bgcolor=#e0e0e0>\n",
                   "<table border=0><tr>\n");
    if (gs.errorFlag) return;

    // Placement toggle.
    AddToCGIPage_E(gs, cs, "<td bgcolor=#e0e0e0 valign=", atTop ? "bottom" : "top", " width=1% rowspan=",
                   rows.c_str(), ">");
    if (gs.errorFlag) return;
    sstring arrow = GenerateHTMLImageString_E(gs, cs, atTop ? "downarrow.gif" : "uparrow.gif", atTop ? 9 : 12, 12,
                                              false);
    if (gs.errorFlag) return;
    // Source and target are the same page, so only the extra option makes a difference: plat+f
    // while the limits are at the top, plat+t otherwise.
    GeneratePageLink_E(gs, cs, whole, whole, view, atTop ? "plat+f" : "plat+t", true, arrow.c_str());
    AddToCGIPage_E(gs, cs, "</td>\n");
    if (gs.errorFlag) return;

    // Title and "remove all limits".
    AddToCGIPage_E(gs, cs, "<td align=right width=100 rowspan=", rows.c_str(), ">");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "<font size=+2><b>{FIELD_LIMITS_LABEL}:</b></font><br>\n");
    if (gs.errorFlag) return;
    // Worked out once; the row loop takes each field's root from here for its remove link.
    PageDescriptor roots = AllRootsPage_E(gs, cs, whole);
    if (gs.errorFlag) return;
    sstring removeAll(ProcessDocPageForPage_E(gs, cs, "{REMOVE_ALL_LIMITS}"));
    if (gs.errorFlag) return;
    GeneratePageLink_E(gs, cs, whole, roots, view, sstring(), true, removeAll.c_str());
    AddToCGIPage_E(gs, cs, "</td>\n", "<td width=1 rowspan=", rows.c_str(), " bgcolor=#000000>", ".</td>\n");
    if (gs.errorFlag) return;

    // Expanded before the loop sets FIELD, so these three texts are the same in each row.
    const sstring removeText(ProcessDocPageForPage_E(gs, cs, "{REMOVE_LIMIT}"));
    const sstring relaxText(ProcessDocPageForPage_E(gs, cs, "{RELAX_LIMIT}"));
    const sstring editText(ProcessDocPageForPage_E(gs, cs, "{EDIT_LIMIT}"));
    if (gs.errorFlag) return;
    const HitQuery query = PageQuery_E(whole);
    if (gs.errorFlag) return;
    // Lasts until the function returns, early returns included. The scopes inside MakePageLink_E
    // go back to whole after each link.
    CurrentPageScope scope(gs, cs, &whole);
    if (gs.errorFlag) return;
    for (long field = 0; field < fields; field++) {
        sstring name = GetFieldNameFromDBFieldNum_E(gs, cs, field);
        if (gs.errorFlag) return;
        // Must come before the name cell: with FIELD set to host, the nested variable there reads
        // as {FIELD_NAME_host}.
        SetLanguageModuleLocalVariable_E(gs, cs, "FIELD", name);
        if (gs.errorFlag) return;
        // The first row uses the <tr> already opened for the side cells.
        if (field > 0) AddToCGIPage_E(gs, cs, "<tr>\n");
        AddToCGIPageProcessed_E(gs, cs, "<td width=120 align=right><b>{FIELD_NAME_{FIELD}}:</b></td>\n");
        if (gs.errorFlag) return;
        FieldLimit* limit = whole.GetFieldLimit(field);
        sstring description = limit->GetLimitDescription_E();
        if (gs.errorFlag) return;
        // The description escapes its item labels itself.
        AddToCGIPage_E(gs, cs, "<td>\n", "<font color=#ff0000>", description.c_str(), "</font></td>\n");
        if (gs.errorFlag) return;

        // Remove.
        bool limited = limit->IsLimited_E();
        if (gs.errorFlag) return;
        if (limited) {
            PageDescriptor removed(whole);
            // Each page deletes its own limits, so the root is copied; handing over the pointer
            // held by roots would free it twice.
            removed.SetFieldLimit(field, new FieldLimit(*roots.GetFieldLimit(field)));
            AddToCGIPage_E(gs, cs, "<td align=center width=80>");
            GeneratePageLink_E(gs, cs, whole, removed, view, sstring(), true, removeText.c_str());
            AddToCGIPage_E(gs, cs, "</td>");
        } else {
            AddToCGIPageProcessed_E(gs, cs, kGreyRemove);
        }
        if (gs.errorFlag) return;

        // Relax: one step wider, while that is still a limit.
        PageDescriptor broadened(whole);
        // Broaden_E changes the limit in place, so it works on a copy and whole stays as the
        // source of the other links.
        FieldLimit* wider = broadened.GetFieldLimit(field);
        bool relaxable = wider->Broaden_E();
        if (gs.errorFlag) return;
        // Widening a top-level item lands on the root, which no longer limits anything. Remove
        // already offers that, so the relax cell is greyed.
        relaxable = relaxable && wider->IsLimited_E();
        if (gs.errorFlag) return;
        sstring relaxLink;
        // The link is made before the cell is opened, so a withheld one gives the grey cell
        // instead of an empty one.
        if (relaxable) relaxable = MakePageLink_E(gs, cs, whole, broadened, view, sstring(), false, relaxLink);
        if (gs.errorFlag) return;
        if (relaxable)
            AddToCGIPage_E(gs, cs, "<td align=center width=80>", "<a href=", relaxLink.c_str(), ">",
                           relaxText.c_str(), "</a>", "</td>");
        else
            AddToCGIPageProcessed_E(gs, cs, kGreyRelax);
        if (gs.errorFlag) return;

        // Edit: only where a cross-reference group can show this field with the page's limits.
        if (FindXrefGroupForPage(gs, cs, query, static_cast<unsigned long>(field))) {
            AddToCGIPageProcessed_E(gs, cs, "<td align=center width=80>\n");
            // %22 is an encoded double quote, so the field name travels quoted. Its spaces are
            // escaped because the href is written without quotes and a space would end it.
            sstring extra = sstring("el+%22") + EscapeSpaces(name) + "%22";
            GeneratePageLink_E(gs, cs, whole, whole, view, extra, true, editText.c_str());
            if (gs.errorFlag) return;
            AddToCGIPageProcessed_E(gs, cs, "</td>\n");
        } else {
            AddToCGIPageProcessed_E(gs, cs, kGreyEdit);
        }
        AddToCGIPage_E(gs, cs, "</tr>\n");
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</tr>\n", "</table>\n", "</td></tr></table>\n");
}

void GenerateLimitsSummaryBar_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page) {
    // Written only when the limits are not placed at the top.
    if (gs.errorFlag || cs.place_limits_at_top) return;
    AddToCGIPage_E(gs, cs, "<table border=1 cellspacing=0 width=100%>\n");
    AddToCGIPageProcessed_E(gs, cs, "<tr><td align=center bgcolor=#e0e0e0>{FIELD_LIMITS_SUMMARY_LABEL}\n");
    if (gs.errorFlag) return;
    bool anyLimited = false;
    // Runs over the limits stored in the page, not the database's present field count.
    for (long field = 0; field < page.numFields; field++) {
        const FieldLimit* limit = page.GetFieldLimit(field);
        bool limited = limit->IsLimited_E();
        if (gs.errorFlag) return;
        if (!limited) continue;
        // The separator goes before each limit but the first, so three limits get two separators
        // whichever fields they belong to.
        if (anyLimited) AddToCGIPageProcessed_E(gs, cs, ",<br>\n");
        anyLimited = true;
        sstring description = limit->GetLimitDescription_E();
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, description.c_str());
        if (gs.errorFlag) return;
    }
    if (!anyLimited) {
        AddToCGIPageProcessed_E(gs, cs, " {LIMITS_ALL_LOG_DATA}");
    } else if (gs.online) {
        // The link that clears the limits is offered only online and only when there is something
        // to clear.
        PageDescriptor roots = AllRootsPage_E(gs, cs, page);
        sstring removeAll(ProcessDocPageForPage_E(gs, cs, "{REMOVE_ALL_LIMITS}"));
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "<br>");
        GeneratePageLink_E(gs, cs, page, roots, cs.stats_page_field, sstring(), true, removeAll.c_str());
    }
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</td></tr>\n", "</table>\n");
}
