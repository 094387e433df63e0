#include "admin/form_submission.h"

#include "foundation/globals_struct.h"
#include "foundation/process_globals.h"

// Authentication only, for now: the buttons and option fields of the
// administration forms come with their pages.
void HandleCGIFormSubmission_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (floorServices.authenticateRequest_E) floorServices.authenticateRequest_E(gs, cs);
}

void HandleSaveClick_E(GlobalsStruct&, ConfigStruct&) {}
