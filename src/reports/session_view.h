// The session statistics view.
#ifndef QUORVEL_REPORTS_SESSION_VIEW_H
#define QUORVEL_REPORTS_SESSION_VIEW_H

// Declares the call that writes a page's session statistics into the current output page.
struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

void GenerateSessionStatistics_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

#endif
