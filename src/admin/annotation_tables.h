// The editors of one option category on the configuration pages: which kind
// of table the rows go into, and the dispatch from an option to its editor.
#ifndef QUORVEL_ADMIN_ANNOTATION_TABLES_H
#define QUORVEL_ADMIN_ANNOTATION_TABLES_H

#include "config/config_types.h"
#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;
class ConfigCommand;

// The kind of table that editor rows are currently written into; the run's
// current one is GlobalsStruct::currentSubtableType.
enum SubtableType {
    SubtableFourColumn = 0,
    SubtableLogFields = 1,
    SubtableFilters = 2,
    SubtableDatabaseFields = 3,
    SubtableColor = 4,
    SubtablePoint = 5,
    SubtableNone = 6
};

// The form field of part k of m of an option value: <shortcut>[-<instance>]_<k>_of_<m>,
// k with two digits when m is 10 or more, so that byte order of the names is
// part order; instance 0 writes no instance.
sstring AnnotationFieldName(const sstring& shortcut, long instance, int k, int m);
// The box beside a password field that removes the stored password is named
// this prefix followed by the option's shortcut.
extern const char* const kClearPasswordFieldPrefix;

// Writes the editors of one category; framed draws the category's own frame.
void GenerateCategoryAnnotationTable_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                                       ConfigCategory category, bool framed);
// Writes the editor of one option.
void GenerateAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, ConfigCommand& option);
// Makes type the current subtable, closing and opening tables as needed.
void SetCurrentSubtableType_E(GlobalsStruct& gs, ConfigStruct& cs, SubtableType type);
// Closes whatever subtable is open; the current type stays.
void CloseCurrentSubtable_E(GlobalsStruct& gs, ConfigStruct& cs);
void BeginFourColumnAnnotationSection_E(GlobalsStruct& gs, ConfigStruct& cs, bool headerRow, bool color,
                                        bool openTable);
void EndFourColumnAnnotationSection_E(GlobalsStruct& gs, ConfigStruct& cs);
// The frame of a category table.
void BeginAnnotationTable(GlobalsStruct& gs, ConfigStruct& cs, const sstring& categoryShortName);
void EndAnnotationTable(GlobalsStruct& gs, ConfigStruct& cs);

#endif
