// Page output: every piece of a page goes through AddToCGIPage_E, which picks
// the destination (page buffer, redirect stream, connection or standard output).
#ifndef QUORVEL_FOUNDATION_PAGE_OUTPUT_H
#define QUORVEL_FOUNDATION_PAGE_OUTPUT_H

#include <cstddef>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

void AddToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* t1);
void AddToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, char c);
void AddToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* t1, const char* t2);
void AddToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* t1, const char* t2, const char* t3);
void AddToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* t1, const char* t2, const char* t3,
                    const char* t4);
void AddToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* t1, const char* t2, const char* t3,
                    const char* t4, const char* t5);
void AddToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* t1, const char* t2, const char* t3,
                    const char* t4, const char* t5, const char* t6);
void AddToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* t1, const char* t2, const char* t3,
                    const char* t4, const char* t5, const char* t6, const char* t7);
// Bytes that may hold NULs (an image), to the same place as the page text; a
// page buffer holds text only and keeps what comes before the first NUL.
void AddBytesToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* data, size_t length);
void AddToCGIPageProcessed_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text);
void AddToCGIPageProcessed_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text);
void StartCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs);
void StartCGIPageCommon_E(GlobalsStruct& gs, ConfigStruct& cs);
// The status and server lines that begin a response of the built-in server;
// nothing for other runs.
void WriteStatusLine_E(GlobalsStruct& gs, ConfigStruct& cs);
// Pads the page (browsers that wait for a kilobyte or more before they show
// anything then show it) and sends what standard output holds.
void FlushCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs);
// Sends what standard output holds of a CGI answer (the built-in server's
// connection sends as it is written).
void FlushResponse(GlobalsStruct& gs);
// A web run's progress lines stand in its response one at a time: each is an
// element of its own id, and the next line or page to start hides the one
// shown, so that the browser shows the latest line and, at the end, only the
// page the run ends with. The id of a new line, now the one shown.
sstring NewProgressLineId(GlobalsStruct& gs);
void HideShownProgressLine_E(GlobalsStruct& gs, ConfigStruct& cs);
void SendCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, bool pad);
void SendCGIPageCommon(GlobalsStruct& gs, ConfigStruct& cs);
void CloseCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs);
// Closes and sends the page, then ends the run in order: the page was its answer.
void FinishPageAndRun_E(GlobalsStruct& gs, ConfigStruct& cs);
// Sends a page that was built whole (a BufferedOutput's text, already
// closed) and ends the run in order.
void SendBuiltPageAndStop_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text);

#endif
