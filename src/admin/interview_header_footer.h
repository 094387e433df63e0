// The frame of every interview page: the title bar and the form that carries
// the interview's state above, the button bar, jump menu and administrative
// proof below.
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
// The configuration the confirmation of erasing a database ("verifydbdelete")
// names in its form when the run's configuration is a stored one: its Next
// then reads the database folder from that file, never from a copy of this
// run's options. Empty for other interviews and for a configuration stored
// nowhere, whose form names the interview's own file as every interview's does.
sstring StoredConfigurationToConfirm(const ConfigStruct& cs);
// An index of -1 offers no button on that side.
void AddInterviewFooterToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const std::vector<sstring>& pages,
                                   long current, long back, long next);

#endif
