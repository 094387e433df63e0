// The body of every interview page: its text, the fields it asks for and
// the hidden fields later requests need. A few pages also act when drawn.
#ifndef QUORVEL_ADMIN_INTERVIEW_PAGES_H
#define QUORVEL_ADMIN_INTERVIEW_PAGES_H

// Declares the functions that draw the interview pages, one for each page and all with the same
// signature, so that the registry can hold them in one table of function pointers. The part of a
// name after the underscore is the page's key in that table: a lookup goes from the page name to
// the pointer, and the call follows from there. Pages belong to no single interview; the
// registry's lists decide where each one appears and in what order.
struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

void InterviewPage_start(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_password(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_passwordc(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_configpasswordc(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_passwordprefs(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
// Used by createconfig, quickstart and addlogdata, so a change to its fields reaches all three.
void InterviewPage_lp(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_lff(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
// Shared by saveexisting, createconfig, quickstart and editconfig; in editconfig, configcreated
// still follows it.
void InterviewPage_configname(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_options(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_quorvelinfo(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_sd(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
// Comes straight after sd in chooseserverdir, the one list that holds either page.
void InterviewPage_checksd(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_movequorvelprefs(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_prefscomplete(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_prefsoptions(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_choosepassword(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_adminpage(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_verifydelete(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_configdeleted(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_configcreated(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_verifydbdelete(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);
void InterviewPage_done(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page);

#endif
