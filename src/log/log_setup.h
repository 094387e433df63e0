// The post-configuration steps of log reading: the log source text, format
// and date codes, the log fields and derived fields, field icons and name
// texts, and the compiled filters.
#ifndef QUORVEL_LOG_LOG_SETUP_H
#define QUORVEL_LOG_LOG_SETUP_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// Log set-up: directories, log source text, format and date codes, log fields
// and derived fields, field icons and field name texts.
void PostConfigSetupLog_E(GlobalsStruct& gs, ConfigStruct& cs);
// Shows a log field under its own name: defines its FIELD_NAME_ and
// FIELD_DESCRIPTION_ texts as the name where the language module has none.
void NameLogField_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);
// Records which log and database field plays which role and adds the derived
// log fields (found by name, so running it again adds nothing); ends by
// writing the log fields back into the option table.
void SetupDerivedLogFields_E(GlobalsStruct& gs, ConfigStruct& cs);
// Applies the named log format (GetLogFileFormat_E) and then rebuilds the
// derived fields, so that a format's preset fields never lack them. Use this
// wherever a format is applied.
void ApplyLogFileFormat_E(GlobalsStruct& gs, ConfigStruct& cs);
// "FIELD_ICON_" + name for the log field of every database field.
void PostConfigSetupFieldIcons_E(GlobalsStruct& gs, ConfigStruct& cs);
// The compiled filters, rebuilt whole from the log_filter instances.
void PostConfigSetupFilters_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
