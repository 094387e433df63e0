// The Show/Sort, table and flatten toolbars.
#ifndef QUORVEL_REPORTS_TOOLBARS_H
#define QUORVEL_REPORTS_TOOLBARS_H

#include "foundation/color.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// The three cell functions each write one table cell, so a toolbar row must be open already.
void MakeToolBarToggleLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, const char* option,
                             const char* offLabel, const char* onLabel, bool on, const CCColor* colour,
                             const char* width);
// The text is written as given: expand a {LABEL} before the call, unlike with the other two.
void MakeToolBarActionLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                             const char* extraOptionText, const char* text, const CCColor* colour, bool linked);
void MakeToolBarSortLink_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, const char* label,
                           const char* sortValue, bool enabled, bool current, const CCColor* colour, long colspan);
// Writes nothing when the page is offline.
void GenerateToolBar2_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
// Call it after the table it belongs to; a second call writes nothing until gs.tableCountsKept is
// set again.
void GenerateTableToolBar_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void GenerateToolBar_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

#endif
