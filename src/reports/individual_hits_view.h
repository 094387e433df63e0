// The all-hits-individually view.
#ifndef QUORVEL_REPORTS_INDIVIDUAL_HITS_VIEW_H
#define QUORVEL_REPORTS_INDIVIDUAL_HITS_VIEW_H

// Declares one view generator, whose reference parameters let forward declarations stand in for
// full headers.
struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

void GenerateAllHitsIndividuallyTable_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

#endif
