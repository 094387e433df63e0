/*
 * Carries page text from the code that builds it to wherever the current run sends it, and keeps
 * the flags in gs that tell how far the response has got. A page is started, filled, padded if
 * asked and then sent; starting it writes the header when one is due, and sending it clears
 * headerWritten so that the next page can start. The destination is chosen anew at each write, so
 * setting or clearing the page buffer redirects the text that follows. A failed step leaves
 * gs.errorFlag set, and the functions of several steps test it before they go on.
 */
#include "foundation/page_output.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "foundation/connection.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/markup.h"
#include "foundation/page_buffer.h"

// The second CRLF is the empty line that ends the header, so the status and server lines have to
// be written before this text.
static const char* const kContentType = "Content-type: text/html\r\n\r\n";

// The first destination that is set wins: a page buffer captures the text even when a redirect
// stream or a connection is set as well.
void AddToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* t1) {
    if (gs.currentPageBuffer) {
        gs.currentPageBuffer->AddString_E(t1);
    } else if (gs.redirectStream) {
        *gs.redirectStream << t1;
    } else if (gs.serverRequest) {
        WriteHTTPResponseString(gs, cs, t1);
    } else {
        fputs(t1, stdout);
    }
}

void AddBytesToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* data, size_t length) {
    if (gs.currentPageBuffer) {
        // The copy supplies a terminating NUL, which data need not have. The five bytes "ab\0cd"
        // arrive in the buffer as "ab".
        gs.currentPageBuffer->AddString_E(std::string(data, length).c_str());
    } else if (gs.redirectStream) {
        gs.redirectStream->write(data, static_cast<std::streamsize>(length));
    } else if (gs.serverRequest) {
        WriteHTTPResponseData(gs, cs, data, length);
    } else if (fwrite(data, 1, length, stdout) != length) {
        // Reached when fwrite took fewer than length bytes; a length of 0 gives 0 and raises no
        // error.
        FailWith(gs, cs, "{ERROR_WRITE_FILE}", {"stdout"});
    }
}

void AddToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, char c) {
    char text[2] = {c, '\0'};
    AddToCGIPage_E(gs, cs, text);
}

// Writes each piece while no error stands.
static void AddPieces_E(GlobalsStruct& gs, ConfigStruct& cs, std::initializer_list<const char*> pieces) {
    // The first piece is written even when an error already stands, just as the one-piece overload
    // does; only later pieces depend on errorFlag. If writing the second of three pieces sets it,
    // the third is skipped.
    bool first = true;
    for (const char* piece : pieces) {
        if (!first && gs.errorFlag) return;
        first = false;
        AddToCGIPage_E(gs, cs, piece);
    }
}

void AddToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* t1, const char* t2) {
    AddPieces_E(gs, cs, {t1, t2});
}
void AddToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* t1, const char* t2, const char* t3) {
    AddPieces_E(gs, cs, {t1, t2, t3});
}
void AddToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* t1, const char* t2, const char* t3,
                    const char* t4) {
    AddPieces_E(gs, cs, {t1, t2, t3, t4});
}
void AddToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* t1, const char* t2, const char* t3,
                    const char* t4, const char* t5) {
    AddPieces_E(gs, cs, {t1, t2, t3, t4, t5});
}
void AddToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* t1, const char* t2, const char* t3,
                    const char* t4, const char* t5, const char* t6) {
    AddPieces_E(gs, cs, {t1, t2, t3, t4, t5, t6});
}
void AddToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* t1, const char* t2, const char* t3,
                    const char* t4, const char* t5, const char* t6, const char* t7) {
    AddPieces_E(gs, cs, {t1, t2, t3, t4, t5, t6, t7});
}

void AddToCGIPageProcessed_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text) {
    // Expanded for a page: values in the text are HTML-escaped.
    const char* expanded = ProcessDocPageForPage_E(gs, cs, text);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, expanded);
}

void AddToCGIPageProcessed_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text) {
    AddToCGIPageProcessed_E(gs, cs, text.c_str());
}

void StartCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs) { StartCGIPageCommon_E(gs, cs); }

// Every page goes out as text/html with one header per response: server push
// is never used, so a later page of the same response is plain text after the
// first. firstPushPart stays true until the response's header has been sent.
void StartCGIPageCommon_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!gs.webMode) return;
    // Stands before the headerWritten test so that a line shown under a header already sent is
    // hidden too. While a page buffer is set this is skipped, as the hiding rule would land in the
    // captured text.
    if (gs.online && !gs.currentPageBuffer) {
        HideShownProgressLine_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (gs.headerWritten) return;
    if (!gs.online) {
        gs.headerWritten = true;
        return;
    }
    // A captured page gets its header when its text is sent for real.
    if (gs.currentPageBuffer) return;
    // SendCGIPageCommon clears headerWritten but leaves firstPushPart alone, so a second page of
    // the same response skips this block and only sets headerWritten again.
    if (gs.firstPushPart) {
        WriteStatusLine_E(gs, cs);
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, kContentType);
        if (gs.errorFlag) return;
        // Cleared only after both writes succeeded; an error above leaves it true and the header
        // still counts as unsent.
        gs.firstPushPart = false;
    }
    gs.headerWritten = true;
}

void WriteStatusLine_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!gs.serverRequest) return;
    sstring serverLine = sstring("Server: Quorvel/") + VersionNumber() + "\n";
    AddToCGIPage_E(gs, cs, "HTTP/1.0 200 OK\n", serverLine.c_str());
}

// 999 blanks, written 20 times to pad a page.
static char a_thousand_spaces[1000];
static bool built_thousand_spaces = false;

void FlushCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!built_thousand_spaces) {
        memset(a_thousand_spaces, ' ', 999);
        a_thousand_spaces[999] = '\0';
        built_thousand_spaces = true;
    }
    if (!gs.webMode) return;
    // Adds 20 times 999, or 19,980 blanks, and the newline below makes it 19,981 characters.
    for (int i = 0; i < 20; i++) {
        AddToCGIPage_E(gs, cs, a_thousand_spaces);
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "\n");
    if (!gs.errorFlag) FlushResponse(gs);
}

void FlushResponse(GlobalsStruct& gs) {
    // The test mirrors the order in AddToCGIPage_E: standard output is flushed only when page text
    // would go there.
    if (!gs.currentPageBuffer && !gs.redirectStream && !gs.serverRequest) fflush(stdout);
}

static std::string ProgressLineId(long line) { return "quorvel_progress_" + std::to_string(line); }

sstring NewProgressLineId(GlobalsStruct& gs) {
    // The counter is the only record of the id: after four lines the new one is
    // quorvel_progress_5, and HideShownProgressLine_E rebuilds that name from the same counter.
    gs.progressLines++;
    gs.progressLineShown = true;
    return ProgressLineId(gs.progressLines).c_str();
}

void HideShownProgressLine_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!gs.progressLineShown) return;
    // Cleared before the write, so a line is hidden at most once even if the write fails.
    gs.progressLineShown = false;
    AddToCGIPage_E(gs, cs, "<style>#", ProgressLineId(gs.progressLines).c_str(), "{display:none}</style>\n");
}

void SendCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, bool pad) {
    if (gs.outputStream) gs.outputStream->flush();
    fflush(stdout);
    if (pad) {
        FlushCGIPage_E(gs, cs);
        if (gs.errorFlag) return;
    }
    SendCGIPageCommon(gs, cs);
}

void SendCGIPageCommon(GlobalsStruct& gs, ConfigStruct&) {
    gs.headerWritten = false;
    gs.pageSent = true;
}

void CloseCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs) { AddToCGIPage_E(gs, cs, "</html>\n"); }

// The run is stopped only after the page was closed and sent without error; otherwise control
// returns to the caller with errorFlag set.
void FinishPageAndRun_E(GlobalsStruct& gs, ConfigStruct& cs) {
    CloseCGIPage_E(gs, cs);
    if (gs.errorFlag) return;
    SendCGIPage_E(gs, cs, false);
    if (gs.errorFlag) return;
    StopInOrder(gs, cs);
}

void SendBuiltPageAndStop_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text) {
    // Text captured in a page buffer has no header yet, so it is written here. The buffer must no
    // longer be set in gs, or the text would go back into it.
    StartCGIPage_E(gs, cs);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, text);
    if (gs.errorFlag) return;
    SendCGIPage_E(gs, cs, false);
    if (gs.errorFlag) return;
    StopInOrder(gs, cs);
}
