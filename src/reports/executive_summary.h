// The all-views view, and a summary table no page shows yet.
#ifndef QUORVEL_REPORTS_EXECUTIVE_SUMMARY_H
#define QUORVEL_REPORTS_EXECUTIVE_SUMMARY_H

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// Every other view of the view list, in order, each under its label; the
// table toolbar once at the end.
void GenerateExecutiveSummary_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
// A titled table holding the average-hits-per-user row.
void GenerateHTMLSummaryTable_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
// Writes nothing: the hits per user are not counted.
void GenerateAverageHitsPerUserRow_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

#endif
