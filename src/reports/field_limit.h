// A limit of one database field to a set of item numbers; a one-item limit on
// the field's apparent root item means no limit.
#ifndef QUORVEL_REPORTS_FIELD_LIMIT_H
#define QUORVEL_REPORTS_FIELD_LIMIT_H

#include <cstdint>
#include <ostream>
#include <vector>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Most items a limit text may name.
const unsigned long kMaxFieldLimitItems = 1000;

class FieldLimit {
public:
    FieldLimit(GlobalsStruct& gs, ConfigStruct& cs, unsigned long field, unsigned long item);
    // From the text form: item numbers joined by ";", normalised (with
    // several entries, the root and repeated entries and entries inside
    // others dropped). Containment is tested only between numbers the
    // database the run has read holds; other numbers are kept as given. More
    // than kMaxFieldLimitItems entries is {ERROR_BAD_FIELD_LIMIT}.
    FieldLimit(GlobalsStruct& gs, ConfigStruct& cs, unsigned long field, const char* text);
    FieldLimit(const FieldLimit& other);
    explicit FieldLimit(const FieldLimit* other);
    FieldLimit& operator=(const FieldLimit&) = delete;

    // The limit's own items, one shared cursor; 0 at the end.
    unsigned long GetNumLimitItems() const { return static_cast<unsigned long>(items.size()); }
    unsigned long GetFirstLimitItemNum();
    unsigned long GetNextLimitItemNum();
    unsigned long GetSingleLimitItemNum_E() const;

    // What lies one level below: the true subitems of a one-item limit, else
    // the limit's own items; 0 at the end.
    long GetNumSubitems_E();
    unsigned long GetFirstSubitem_E();
    unsigned long GetNextSubitem_E();

    // Appends the stored items carrying the hits below each item / the
    // bottom-level items below each item (or the item itself).
    void GetDBLeavesBelow_E(std::vector<unsigned long>& list);
    void GetLeavesBelow_E(std::vector<unsigned long>& list);

    // Not the one item of the apparent root page's limit of the field.
    bool IsLimited_E() const;
    // Every item of this limit contains every item of other (an empty limit
    // on either side contains and is contained).
    bool Contains_E(FieldLimit& other);
    bool operator==(const FieldLimit& other) const;
    bool operator!=(const FieldLimit& other) const { return !(*this == other); }

    // One step wider: a one-item limit becomes its parent (the apparent root
    // stays), several items the nearest item above them all, no items the
    // apparent root. False on error.
    bool Broaden_E();
    // The item, or the nearest item enclosing all items; 0 on error.
    unsigned long GetSingleEnclosingItemNum_E() const;

    sstring GetLimitAsNumbers_E() const;
    sstring GetLimitAsString_E() const;
    sstring GetLimitAsLabel_E() const;
    // Words for the limit, for a page: the language texts expanded, the item
    // labels HTML-escaped. Write it as it stands, never through the expander.
    sstring GetLimitDescription_E() const;
    // The same as a markup text (a language-module local): the item labels
    // inert, so the expander shows them literally (escaped in a page).
    sstring GetLimitDescriptionMarkup_E() const;
    // The same for the console: labels as they are.
    sstring GetLimitDescriptionPlain_E() const;
    void Print(std::ostream& out) const;

    GlobalsStruct& gs;
    ConfigStruct& cs;
    unsigned long field;
    std::vector<unsigned long> items;
    // Scratch of the hit query while it tries a cross-reference group.
    bool groupMark = false;

private:
    enum DescriptionForm { kDescriptionForPage, kDescriptionMarkup, kDescriptionPlain };
    sstring Describe_E(DescriptionForm form) const;
    // The display label of one item of the field.
    sstring ItemLabel_E(unsigned long item) const;

    size_t limitCursor = 0;
    const uint32_t* subitemCursor = nullptr;
};

std::ostream& operator<<(std::ostream& out, const FieldLimit& limit);

// Whether item a is item b or one of b's super items in the field.
bool ItemContainsItem_E(GlobalsStruct& gs, ConfigStruct& cs, long field, unsigned long a, unsigned long b);

#endif
