// The "-scheduler" run: one check of the schedule, and the run of each due
// item, carried out inline on a record pair of its own.
#ifndef QUORVEL_APP_SCHEDULED_RUN_H
#define QUORVEL_APP_SCHEDULED_RUN_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// The check of a "-scheduler" run on the freshly initialised top record: its
// options, information directory and output stream, then RunScheduledTasks_E.
void CheckSchedule_E(GlobalsStruct& gs, ConfigStruct& cs);

// The body of a scheduled run, carried out inline: runs action on the
// configuration as a scheduled run under the top record,
// reports the run's error on standard error and releases the pair; true when
// the run went through without an error.
bool RunScheduledItem_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& configuration, const sstring& action);

#endif
