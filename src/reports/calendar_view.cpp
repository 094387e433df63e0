#include "reports/calendar_view.h"

// Written by a later piece of work; until then the view shows nothing.
void GenerateCalendarView_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&) {}
