// The all-views view.
#ifndef QUORVEL_REPORTS_EXECUTIVE_SUMMARY_H
#define QUORVEL_REPORTS_EXECUTIVE_SUMMARY_H

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

void GenerateExecutiveSummary_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

#endif
