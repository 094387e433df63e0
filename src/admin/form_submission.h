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

// Whether this request may change stored settings before the form is
// handled (the server-directory answers of the first-run checks): a POST
// carrying a valid password_checksum, or check_password with the right
// password (a wrong one sets the error).
bool AdministrativeChangeAllowed_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
