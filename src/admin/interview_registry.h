// The interviews (setup wizards) by name with their pages in order, and the
// function that draws each page's body.
#ifndef QUORVEL_ADMIN_INTERVIEW_REGISTRY_H
#define QUORVEL_ADMIN_INTERVIEW_REGISTRY_H

#include <map>
#include <vector>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

using InterviewPageFunction = void (*)(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
using InterviewMap = std::map<sstring, std::vector<sstring>>;
using InterviewPageMap = std::map<sstring, InterviewPageFunction>;

// Fills both maps once per process; later calls change nothing.
void InitInterviews(GlobalsStruct& gs);
// Read-only after InitInterviews; look up with find, so that an unknown name
// adds nothing.
const InterviewMap& Interviews();
const InterviewPageMap& InterviewPageFunctions();

#endif
