// The field-limit editor.
#ifndef QUORVEL_ADMIN_EDIT_LIMITS_H
#define QUORVEL_ADMIN_EDIT_LIMITS_H

#include <vector>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Applies the chosen limits, or sends the editor and ends the run.
void GenerateEditLimitsPage_E(GlobalsStruct& gs, ConfigStruct& cs);

// The open rows of the editor, per database field one flag per item number
// (index 0 unused), and their text form kept between requests: per field the
// open numbers ascending, each followed by ",", the field's list ended by ";".
using EditLimitFlags = std::vector<std::vector<bool>>;
sstring ExpandedItemsText(const EditLimitFlags& flags);
// Sets the flags the text names; numbers outside a field's items, fields
// beyond the table and text after the last separator are ignored.
void ReadExpandedItems(const sstring& text, EditLimitFlags& flags);

#endif
