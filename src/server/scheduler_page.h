// The scheduler page: the schedule as rows to add, copy, delete, open, close
// and edit in the browser.
#ifndef QUORVEL_SERVER_SCHEDULER_PAGE_H
#define QUORVEL_SERVER_SCHEDULER_PAGE_H

struct GlobalsStruct;
struct ConfigStruct;

// Applies a submitted form (only with the administrative password given),
// sends the page, writes the schedule and ends the run.
void GenerateSchedulingPage_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
