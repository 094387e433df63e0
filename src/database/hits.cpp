/*
 * Answers a page's hit query with a default HitsInfo, reading none of its arguments.
 */
#include "database/hits.h"

HitsInfo Hits_E(GlobalsStruct&, ConfigStruct&, const PageDescriptor&) { return HitsInfo(); }
