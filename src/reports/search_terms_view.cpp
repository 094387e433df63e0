#include "reports/search_terms_view.h"

// Written by a later piece of work; until then the view shows nothing.
void GenerateSearchTermsTable_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&) {}
