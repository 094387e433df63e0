// The progress bar of a long run (reading a log, writing, erasing or expiring
// a database): the work reports how far it has come; the record's progress
// state keeps it for the status pages that show it.
#ifndef QUORVEL_FOUNDATION_PROGRESS_BAR_H
#define QUORVEL_FOUNDATION_PROGRESS_BAR_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

void StartProgressBar(GlobalsStruct& gs, ConfigStruct& cs, const sstring& title, double maximum);
void DoAdvanceProgressBar_E(GlobalsStruct& gs, ConfigStruct& cs, double value);
void FinishProgressBar_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
