// Handling of a submitted administration form.
#ifndef QUORVEL_ADMIN_FORM_SUBMISSION_H
#define QUORVEL_ADMIN_FORM_SUBMISSION_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

void HandleCGIFormSubmission_E(GlobalsStruct& gs, ConfigStruct& cs);
// Saves the configuration the form edited (the Save button and the interviews' Save).
void HandleSaveClick_E(GlobalsStruct& gs, ConfigStruct& cs);

// Whether a configuration may be saved under this name: a plain file name of
// at most 249 bytes (after percent-decoding, as the file is named) without
// "/", "\", NUL or other control bytes, not ".", ".." or starting with ".",
// not ending in a blank. Otherwise false with the error set.
bool CheckConfigurationName_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);
// The option text that readies the configuration to be saved as name: out of
// any interview and browse, the options display off, named name.
sstring SettingsForSavingAs(const sstring& name);
// The error key of what is wrong with the name by that rule, or null.
const char* ConfigurationNameProblem(const sstring& name);

// Who already holds the name a configuration is about to be saved under: a
// configuration file of that name, or, for a configuration that names no
// database folder of its own, a database folder of that name left by a
// configuration since deleted (its path then goes into folder).
enum class ConfigurationNameHolder { kNone, kConfiguration, kLeftDatabase };
ConfigurationNameHolder ConfigurationNameHolder_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name,
                                                  sstring& folder);
// The first of name-2, name-3 ... that nothing holds (a name that ends in
// "-N" counts on from the text before it; the name is shortened to stay
// within the longest one); the empty text when none is found.
sstring FreeConfigurationName_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);
// Whether saving this interview under the name would take it from another
// configuration: every name a new configuration is given, and a Save As
// name other than the configuration's own.
bool SavingTakesName(const ConfigStruct& cs, const sstring& name);

// Whether this request may change stored settings before the form is
// handled (the server-directory answers of the first-run checks): a POST
// carrying a valid password_checksum, or check_password with the right
// password (a wrong one sets the error).
bool AdministrativeChangeAllowed_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
