/*
 * Turns the page options of a configuration into the field limits of its three stored pages. Each
 * page is replaced by a fresh one, and its option text is then read as "allroots", as a single
 * limit on one named field, or as a comma-separated list with one element per database field.
 * Items are given by number or by name, and names are looked up among the stored items. Errors
 * travel through gs.errorFlag, which is tested after the steps that can fail, so a page may be
 * left partly filled when its text is faulty.
 */
#include "reports/page_setup.h"

#include <cstring>
#include <memory>
#include <string>

#include "config/config_types.h"
#include "config/field_names.h"
#include "database/itemnums.h"
#include "foundation/config_struct.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/markup.h"
#include "foundation/text_helpers.h"
#include "reports/field_limit.h"
#include "reports/page_descriptor.h"

namespace {

// A page-descriptor error: plain text, with the parts that came with the
// descriptor (which may come from a request) kept from being read as markup.
void PageError_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text, const sstring& data = sstring(),
               const char* between = nullptr, const sstring& data2 = sstring(), const char* after = nullptr) {
    *gs.errorStream << text;
    if (data.length() > 0) *gs.errorStream << MakeMarkupInert(data);
    if (between) *gs.errorStream << between;
    if (data2.length() > 0) *gs.errorStream << MakeMarkupInert(data2);
    if (after) *gs.errorStream << after;
    MarkError(gs, cs);
}

// The number of an item that a page names. Page texts name items the
// database already holds: a name it does not hold is an error, never a new
// item. Before the run has read its database, the stored items answer.
bool LookUpPageItem_E(GlobalsStruct& gs, StoredItemLookup& items, long field, const sstring& item,
                      unsigned long& number) {
    number = items.Find_E(field, item.c_str());
    // False covers both a failed look-up and a name that is not held. Callers test gs.errorFlag to
    // tell them apart, and report an unknown item only when no error is set yet.
    return !gs.errorFlag && number != 0;
}

void UnknownItem_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& fieldName, const sstring& item) {
    PageError_E(gs, cs, "Unknown ", fieldName, " field item ", item, " in page descriptor");
}

// A "recentdays:" element: the date/time database field limited to the days
// the database holds of the last N; false after an error.
bool ApplyRecentDays_E(GlobalsStruct& gs, ConfigStruct& cs, StoredItemLookup& items, PageDescriptor& pd,
                       const sstring& element) {
    long days = ReadLeadingLong(element.c_str() + strlen("recentdays:"));
    long field = gs.specialDatabaseFieldNumbers[kSpecialDbDateTime];
    // A field number outside the page's limits counts as having no date/time field; using it would
    // index past the page's entries.
    bool haveField = field >= 0 && field < pd.numFields;
    if (days < 1 || days > kMaxRecentDays) {
        if (haveField) pd.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), ""));
        PageError_E(gs, cs, "Invalid number of days in recentdays: in page descriptor");
        return false;
    }
    // Without a date/time field the element has no effect, and true lets the rest of the list be
    // read.
    if (!haveField) return true;
    std::string numbers;
    for (const sstring& item : RecentDayItems(time(nullptr), days)) {
        unsigned long number = 0;
        LookUpPageItem_E(gs, items, field, item, number);
        if (gs.errorFlag) return false;
        if (!numbers.empty()) numbers += ';';
        numbers += std::to_string(number);
    }
    pd.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), numbers.c_str()));
    return !gs.errorFlag;
}

void ApplySingleLimit_E(GlobalsStruct& gs, ConfigStruct& cs, StoredItemLookup& items, PageDescriptor& pd,
                        const sstring& text) {
    sstring rest = text.substr(strlen("singlelimit:"));
    // The split is at the first colon, so an item may hold colons itself: "singlelimit:page:/a:b"
    // gives the field name "page" and the item "/a:b".
    long colon = rest.find(':');
    if (colon < 0) {
        PageError_E(gs, cs, "Incorrect formatting in page descriptor: ", text);
        return;
    }
    sstring fieldName = rest.substr(0, static_cast<unsigned long>(colon));
    sstring item = rest.substr(static_cast<unsigned long>(colon) + 1);
    long field = GetDBFieldNumFromFieldName_E(gs, cs, fieldName);
    if (gs.errorFlag) return;
    if (field < 0 || field >= pd.numFields) {
        PageError_E(gs, cs, "Unknown database field name in page descriptor: ", fieldName);
        return;
    }
    unsigned long number = 0;
    if (!LookUpPageItem_E(gs, items, field, item, number)) {
        if (!gs.errorFlag) UnknownItem_E(gs, cs, fieldName, item);
        return;
    }
    // Only this field changes. The others keep the item 1 that GetPageDescriptor_E gave them
    // before the call.
    pd.SetFieldLimit(field, new FieldLimit(gs, cs, static_cast<unsigned long>(field), number));
}

void ApplyList_E(GlobalsStruct& gs, ConfigStruct& cs, StoredItemLookup& items, PageDescriptor& pd, const sstring& text,
                 bool byNumber) {
    sstring remaining = text;
    // An element's position is its field number. With three fields, "root,x" sets fields 0 and 1
    // and leaves field 2 at item 1, while a fourth element would be ignored.
    for (long i = 0; remaining.length() > 0 && i < pd.numFields; i++) {
        sstring element;
        long comma = remaining.find(',');
        if (comma < 0) {
            element = remaining;
            remaining = sstring();
        } else {
            element = remaining.substr(0, static_cast<unsigned long>(comma));
            remaining = remaining.substr(static_cast<unsigned long>(comma) + 1);
        }
        sstring fieldName = GetFieldNameFromDBFieldNum_E(gs, cs, i);
        if (gs.errorFlag) return;
        unsigned long field = static_cast<unsigned long>(i);
        // This limit goes to the date/time field whatever the element's position, yet the element
        // still uses up position i. If the date/time field comes later in the list, its own
        // element replaces this limit.
        if (StartsWith(element, "recentdays:")) {
            if (!ApplyRecentDays_E(gs, cs, items, pd, element)) return;
        } else if (byNumber) {
            // By number, the element goes on as text, with no look-up among the stored items. That
            // is also why "root" has a meaning only in lists by name.
            pd.SetFieldLimit(i, element.c_str());
        } else if (element == "root") {
            unsigned long root = items.Root_E(i);
            if (gs.errorFlag) return;
            pd.SetFieldLimit(i, new FieldLimit(gs, cs, field, root));
        } else {
            unsigned long number = 0;
            if (!LookUpPageItem_E(gs, items, i, element, number)) {
                if (!gs.errorFlag) UnknownItem_E(gs, cs, fieldName, element);
                return;
            }
            pd.SetFieldLimit(i, new FieldLimit(gs, cs, field, number));
        }
        if (gs.errorFlag) return;
    }
}

// Replaces a page of the record by a fresh one (every field at its root).
PageDescriptor* FreshPage(GlobalsStruct& gs, ConfigStruct& cs, std::shared_ptr<PageDescriptor>& slot) {
    PageDescriptor* old = slot.get();
    std::shared_ptr<PageDescriptor> fresh(new PageDescriptor(gs, cs, 0));
    // A page being drawn must not keep pointing at the old descriptor.
    if (gs.forPage == old) gs.forPage = fresh.get();
    // This may destroy the old page, so gs.forPage has to be moved to the new one first.
    slot = fresh;
    return slot.get();
}

}  // namespace

// The pages are set up in turn, and an error ends the work: the pages after the faulty one keep
// what they held before.
void PostConfigSetupPages_E(GlobalsStruct& gs, ConfigStruct& cs) {
    PageDescriptor* root = FreshPage(gs, cs, cs.apparent_root_descriptor);
    if (gs.errorFlag) return;
    GetPageDescriptor_E(gs, cs, *root, nullptr, "apparent_statistics_root", nullptr, nullptr);
    if (gs.errorFlag) return;

    PageDescriptor* stats = FreshPage(gs, cs, cs.stats_page_descriptor);
    if (gs.errorFlag) return;
    // Reset here because GetPageDescriptor_E leaves the field alone when no page is named or when
    // the view number belongs to no field.
    cs.stats_page_field = 0;
    GetPageDescriptor_E(gs, cs, *stats, "stats_page_by_number", "stats_page", &cs.stats_page_field, nullptr);
    if (gs.errorFlag) return;

    PageDescriptor* hits = FreshPage(gs, cs, cs.get_hits_descriptor);
    if (gs.errorFlag) return;
    GetPageDescriptor_E(gs, cs, *hits, "get_hits_by_number", "get_hits", nullptr, &cs.get_hits_given);
}

void GetPageDescriptor_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& pd, const char* byNumberOption,
                         const char* byNameOption, long* fieldOut, bool* givenOut) {
    sstring text;
    if (byNumberOption) {
        text = GetStringConfigVar_E(gs, cs, byNumberOption, 0);
        if (gs.errorFlag) return;
    }
    bool byNumber = byNumberOption && text.length() > 0 && !(text == "none");
    if (byNumber) {
        if (givenOut) *givenOut = true;
        if (fieldOut) {
            // The second value is the page's view: views 1 to F are the
            // tables of the fields; later views name no field.
            long view = GetLongConfigVar_E(gs, cs, byNumberOption, 1);
            if (gs.errorFlag) return;
            // With five fields, view 3 gives field 2, while view 6 leaves *fieldOut as the caller
            // set it.
            if (view >= 1 && view <= pd.numFields) *fieldOut = view - 1;
        }
    } else {
        text = GetStringConfigVar_E(gs, cs, byNameOption, 0);
        if (gs.errorFlag) return;
        // No page is named by either option, so pd keeps the limits it came with; the reset below
        // is not reached.
        if (text.length() == 0) {
            if (givenOut) *givenOut = false;
            return;
        }
        // Set before the text is parsed, so a page counts as given even if its text then proves
        // faulty.
        if (givenOut) *givenOut = true;
        if (fieldOut) {
            sstring fieldName = GetStringConfigVar_E(gs, cs, byNameOption, 1);
            if (gs.errorFlag) return;
            *fieldOut = GetDBFieldNumFromFieldName_E(gs, cs, fieldName);
            if (gs.errorFlag) return;
        }
    }

    // Clears earlier limits before parsing, since a single limit or a short list sets only some of
    // the fields.
    for (long i = 0; i < pd.numFields; i++)
        pd.SetFieldLimit(i, new FieldLimit(gs, cs, static_cast<unsigned long>(i), 1UL));
    // The reset above is all that "allroots" asks for, so no item look-up is set up.
    if (text == "allroots") return;
    StoredItemLookup items(gs, cs);
    if (StartsWith(text, "singlelimit:"))
        ApplySingleLimit_E(gs, cs, items, pd, text);
    else
        ApplyList_E(gs, cs, items, pd, text, byNumber);
}

// The test for a page given by number has to agree with the one in GetPageDescriptor_E, or the
// view and the limits would come from different options. The number is returned without a range
// check.
long StatsPageViewNumber_E(GlobalsStruct& gs, ConfigStruct& cs) {
    sstring text = GetStringConfigVar_E(gs, cs, "stats_page_by_number", 0);
    if (gs.errorFlag || text.length() == 0 || text == "none") return 0;
    return GetLongConfigVar_E(gs, cs, "stats_page_by_number", 1);
}
