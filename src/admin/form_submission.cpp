#include "admin/form_submission.h"

void HandleCGIFormSubmission_E(GlobalsStruct&, ConfigStruct&) {}
