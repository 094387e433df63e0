// The log field and database field tables of the configuration pages.
#ifndef QUORVEL_ADMIN_FIELD_EDITORS_H
#define QUORVEL_ADMIN_FIELD_EDITORS_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;
class LogFieldInfo;
class DatabaseFieldInfo;

// n is the 1-based row; 0 writes the row shown when there is nothing to edit.
void BeginLogFieldAnnotationSection_E(GlobalsStruct& gs, ConfigStruct& cs);
void AddLogFieldAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, const sstring& shortcut,
                             long n, LogFieldInfo* field);
void EndLogFieldAnnotationSection_E(GlobalsStruct& gs, ConfigStruct& cs);
void BeginDatabaseFieldInfoAnnotationSection_E(GlobalsStruct& gs, ConfigStruct& cs);
void AddDatabaseFieldInfoAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                                      const sstring& shortcut, int n, DatabaseFieldInfo* field);
void EndDatabaseFieldInfoAnnotationSection_E(GlobalsStruct& gs, ConfigStruct& cs);

// The image button that expands or collapses one row of an instance table,
// up to its name ("collapse" or "expand", what and n); the caller ends the tag.
// The labels are language texts, shown by browsers without images.
void AddExpandCollapseButton_E(GlobalsStruct& gs, ConfigStruct& cs, bool expanded, const char* what, long n,
                               const char* collapseLabel, const char* expandLabel);

#endif
