// The frame of every interview page: the title bar and the form that carries
// the interview's state above, the button bar and jump menu below.
#ifndef QUORVEL_ADMIN_INTERVIEW_HEADER_FOOTER_H
#define QUORVEL_ADMIN_INTERVIEW_HEADER_FOOTER_H

#include <vector>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// The page's title as the language module holds it, not expanded; a page
// without one shows its name.
sstring InterviewPageTitle_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& page);
void AddInterviewHeaderToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& pageTitle);
// An index of -1 offers no button on that side.
void AddInterviewFooterToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<sstring>& pages,
                                   long current, long back, long next);

#endif
