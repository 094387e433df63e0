// The interview engine: setup wizards page by page.
#ifndef QUORVEL_ADMIN_INTERVIEW_H
#define QUORVEL_ADMIN_INTERVIEW_H

struct GlobalsStruct;
struct ConfigStruct;

// Runs the current interview page; ends the run in order after sending a page.
void GenerateInterviewPage_E(GlobalsStruct& gs, ConfigStruct& cs);
// Shows the current page of the current interview again, whatever button
// the request carries (a save refused on the page before "done").
void RedrawInterviewPage_E(GlobalsStruct& gs, ConfigStruct& cs);
// Begins an interview at its first page.
void StartInterview_E(GlobalsStruct& gs, ConfigStruct& cs, const char* interview);

#endif
