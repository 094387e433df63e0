// Display names of item texts, the icon shown beside a label, and the
// predicates by which pages recognise the kind of an item text.
#ifndef QUORVEL_CONFIG_ITEM_NAMES_H
#define QUORVEL_CONFIG_ITEM_NAMES_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class LogFieldInfo;

// The name an item of a database field is shown under: a date/time name for
// the date/time field, a host name for the host field, a page name otherwise.
sstring ItemName(GlobalsStruct& gs, ConfigStruct& cs, long databaseField, const sstring& item);
// The item without a final "{default}" ("/docs/{default}" shows as "/docs/").
sstring PageName(const sstring& item);
// "entire network" for the root, "IP numbers" for ".ipnumberonly", else the item.
sstring HostName(const sstring& item);

// The icon beside a label of a database field: the interior icon for a node
// that holds finer items, the leaf icon otherwise; empty when the field has
// no description.
sstring LabelIcon_E(GlobalsStruct& gs, ConfigStruct& cs, long databaseField, const sstring& label);
// The same for a given log field description.
sstring LabelIcon_E(LogFieldInfo& field, const sstring& label);

// Predicates on item texts; a position past the end reads as NUL. The date
// ones take the 20-character date/time item form.
bool IsDayName(const sstring& s);    // a day: "07/Mar/2001" or "07/Mar/2001 __:__:__"
bool IsMonthName(const sstring& s);  // a month: "__/Mar/2001 __:__:__"
bool IsTimeName(const sstring& s);   // the hour level or finer
bool IsFileName(const sstring& s);   // not empty, not ending in "/" or "?"
bool IsMachineName(const sstring& s);  // not empty, no leading ".", not "IPNumbers"

#endif
