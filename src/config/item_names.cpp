/*
 * Turns stored item texts into what a page shows: a display name, an icon, or a yes or no on the
 * kind of item. Naming picks its rule by comparing the database field with the run's special field
 * numbers, while the icon depends on whether a divider stands at the label's finer end. The date
 * predicates test fixed character positions, so they depend on the exact layout of the item text.
 */
#include "config/item_names.h"

#include "config/field_descriptions.h"
#include "config/field_names.h"
#include "foundation/date_time.h"
#include "foundation/globals_struct.h"

namespace {

const char kDefaultSuffix[] = "{default}";
const unsigned long kDefaultSuffixLength = sizeof kDefaultSuffix - 1;

// Whether databaseField is the database field of this role (absent roles are -1).
bool IsSpecial(const GlobalsStruct& gs, SpecialDatabaseField role, long databaseField) {
    // Without the range check, a field of -1 would match a role that is absent.
    return databaseField >= 0 && gs.specialDatabaseFieldNumbers[role] == databaseField;
}

}  // namespace

sstring ItemName(GlobalsStruct& gs, ConfigStruct&, long databaseField, const sstring& item) {
    if (IsSpecial(gs, kSpecialDbDateTime, databaseField)) return DateTimeName(item);
    // Tested before the host role, so a field that holds both roles gets the page name.
    if (IsSpecial(gs, kSpecialDbPage, databaseField)) return PageName(item);
    if (IsSpecial(gs, kSpecialDbHost, databaseField)) return HostName(item);
    return PageName(item);
}

sstring PageName(const sstring& item) {
    unsigned long n = item.length();
    // The length is tested first because the unsigned subtraction would wrap on a short item.
    // "/docs/{default}" has 15 characters: 9 are cut and 6 stay.
    if (n >= kDefaultSuffixLength && item.substr(n - kDefaultSuffixLength) == kDefaultSuffix)
        return item.substr(0, n - kDefaultSuffixLength);
    return item;
}

sstring HostName(const sstring& item) {
    if (item.length() == 0) return sstring("entire network");
    if (item == ".ipnumberonly") return sstring("IP numbers");
    return item;
}

sstring LabelIcon_E(GlobalsStruct& gs, ConfigStruct& cs, long databaseField, const sstring& label) {
    LogFieldInfo* field = GetLogFieldInfoFromDBFieldNum_E(gs, cs, databaseField);
    if (gs.errorFlag || !field) return sstring();
    return LabelIcon_E(*field, label);
}

sstring LabelIcon_E(LogFieldInfo& field, const sstring& label) {
    const sstring& dividers = field.dividers;
    if (dividers.length() == 0) return field.LeafIcon();
    // The second divider is NUL for a single divider, so an empty label matches it.
    char first = dividers[0];
    char second = dividers[1];
    char edge;
    if (field.leftToRight) {
        // There is no last character here, and length() - 1 would wrap.
        if (label.length() == 0) return field.LeafIcon();
        edge = label[label.length() - 1];
    } else {
        edge = label[0];
    }
    return (edge == first || edge == second) ? field.InteriorIcon() : field.LeafIcon();
}

bool IsDayName(const sstring& s) {
    return s.length() == 11 || (s.length() >= 13 && s[12] == '_' && s[0] != '_');
}

// Position 3 tells a month from a year: it holds "M" in "__/Mar/2001 __:__:__" but "_" when the
// month is blanked out too.
bool IsMonthName(const sstring& s) { return s[0] == '_' && s[3] != '_'; }

bool IsTimeName(const sstring& s) { return s[12] != '_'; }

bool IsFileName(const sstring& s) {
    if (s.length() == 0) return false;
    char last = s[s.length() - 1];
    return last != '/' && last != '?';
}

bool IsMachineName(const sstring& s) { return s.length() != 0 && s[0] != '.' && s != "IPNumbers"; }
