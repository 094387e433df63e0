// The statistics page request: builds and sends one statistics page.
#ifndef QUORVEL_REPORTS_STATS_PAGE_H
#define QUORVEL_REPORTS_STATS_PAGE_H

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// The page descriptor may be changed in place (pinned inside the apparent root).
void GenerateStatsPage_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page);
// The image answer: the date graph drawn for the page, with its header lines.
void SendDateGraphImage_E(GlobalsStruct& gs, ConfigStruct& cs);
void PinPageInsideApparentRoot_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page);
// Narrows field's limit through levels with exactly one subitem.
void OptimizeStatsPage_E(GlobalsStruct& gs, ConfigStruct& cs, PageDescriptor& page, long field);

#endif
