// Item labels and the links between statistics pages.
#ifndef QUORVEL_REPORTS_ITEM_LABELS_H
#define QUORVEL_REPORTS_ITEM_LABELS_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// The label and link from page `from` to page `to` shown as view `view`
// (views below the field count are the fields' tables). Online: a quoted
// query re-entering the program through the page's temporary configuration;
// offline: a relative path to the static page, queued for generation.
// hasLink is true exactly when a link was made.
void MakeLabelAndLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& from, const PageDescriptor& to,
                        long view, const sstring& extraOptionText, const sstring& unused, bool controlLink,
                        sstring& label, sstring& link, bool& unusedFlag, bool& hasLink);
// For a target without subitems on field: the link to it under another
// field's table when a group can show it, else no link.
void RedirectLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& from, const PageDescriptor& to,
                    long field, sstring& link);
// Writes the label cell content of the item `to` limits field to.
void GenerateHTMLLabel_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& from, const PageDescriptor& to,
                         long field, long indent, bool goIcons);
// Cuts a label longer than max_table_item_length in its middle.
void TruncLabel(ConfigStruct& cs, sstring& label, long extraLength, long& spareWidth, bool& truncated);
// The page-reference icon of a page item.
void GeneratePathReferenceLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& from,
                                 const PageDescriptor& to, long field);

#endif
