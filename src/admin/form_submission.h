// Handling of a submitted administration form.
#ifndef QUORVEL_ADMIN_FORM_SUBMISSION_H
#define QUORVEL_ADMIN_FORM_SUBMISSION_H

struct GlobalsStruct;
struct ConfigStruct;

void HandleCGIFormSubmission_E(GlobalsStruct& gs, ConfigStruct& cs);
// Saves the configuration the form edited (the Save button and the interviews' Save).
void HandleSaveClick_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
