// The search terms view.
#ifndef QUORVEL_REPORTS_SEARCH_TERMS_VIEW_H
#define QUORVEL_REPORTS_SEARCH_TERMS_VIEW_H

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

void GenerateSearchTermsTable_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

#endif
