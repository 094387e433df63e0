#include "foundation/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "foundation/config_struct.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/output_file.h"
#include "foundation/page_buffer.h"
#include "foundation/status_pages.h"
#include "foundation/page_output.h"
#include "foundation/pi_thread.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"

sstring version_number("1.0");
sstring version_string("1.0");

const char* const kNoErrorExit = "No error -- exit";

FixedBufferStreambuf::FixedBufferStreambuf(char* block, unsigned long capacity)
    : block(block), capacity(capacity), used(0) {
    if (capacity) block[0] = '\0';
}

FixedBufferStreambuf::int_type FixedBufferStreambuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
}

std::streamsize FixedBufferStreambuf::xsputn(const char* s, std::streamsize n) {
    // Text beyond the room is dropped; the writer still sees success.
    if (capacity == 0) return n;
    unsigned long room = capacity - 1 - used;
    unsigned long take = static_cast<unsigned long>(n) < room ? static_cast<unsigned long>(n) : room;
    memcpy(block + used, s, take);
    used += take;
    block[used] = '\0';
    return n;
}

FixedBufferStream::FixedBufferStream(char* block, unsigned long capacity)
    : std::ostream(nullptr), sb(block, capacity) {
    rdbuf(&sb);
}

void MarkError(GlobalsStruct& gs, ConfigStruct&) { gs.errorFlag = true; }

void StopInOrder(GlobalsStruct& gs, ConfigStruct& cs) {
    *gs.errorStream << kNoErrorExit;
    MarkError(gs, cs);
}

// The pending message expanded, or empty when its expansion failed; a failure
// is left in the (fresh) error stream with the flag clear.
static sstring ExpandPendingMessage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& raw) {
    ResetErrorStream(gs, cs);
    // In web mode the message goes into the error page: its values are HTML-escaped.
    const char* expanded = gs.webMode ? ProcessDocPageForPage_E(gs, cs, raw) : ProcessDocPage_E(gs, cs, raw);
    bool ok = !gs.errorFlag && expanded && *expanded;
    gs.errorFlag = false;
    return ok ? sstring(expanded) : sstring();
}

// Takes the pending message out of the error stream and expands it once.
// When the expansion itself fails (a language text that refers to others too
// often), that failure's message is shown instead; failing too, the message
// stands unexpanded.
static void TakeMessage_E(GlobalsStruct& gs, ConfigStruct& cs) {
    gs.errorStream->flush();
    sstring raw(gs.errorBuffer);
    sstring message = ExpandPendingMessage_E(gs, cs, raw);
    if (message.length() == 0 && gs.errorBuffer[0]) message = ExpandPendingMessage_E(gs, cs, sstring(gs.errorBuffer));
    if (message.length() == 0) message = gs.webMode ? HTMLEscape(raw) : raw;
    ResetErrorStream(gs, cs);
    gs.errorMessage = message;
    gs.errorFlag = true;
}

void RegisterError_E(GlobalsStruct& gs, ConfigStruct& cs) { TakeMessage_E(gs, cs); }

void ResetErrorStream(GlobalsStruct& gs, ConfigStruct&) {
    delete gs.errorStream;
    gs.errorBuffer[0] = '\0';
    gs.errorStream = new FixedBufferStream(gs.errorBuffer, kErrorBufferSize);
    gs.errorMessage = sstring();
    gs.errorFlag = false;
}

// The error page of a web run, kept as this record's status page and sent.
static void ReportErrorAsPage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& message) {
    PageBuffer* setAside = gs.currentPageBuffer;
    PageBuffer* page = new PageBuffer(gs, cs, 10000);
    gs.currentPageBuffer = page;
    AddToCGIPage_E(gs, cs, "<html>\n");
    AddToCGIPageProcessed_E(gs, cs, "<head><title>{QUORVEL_ERROR}</title></head>\n");
    AddToCGIPage_E(gs, cs, "<body bgcolor=#ffffff>\n");
    AddToCGIPage_E(gs, cs, "<table cellspacing=10 cellpadding=10 border=0 width=100%>\n");
    AddToCGIPageProcessed_E(gs, cs,
                            "<tr><td bgcolor=#ff6060><font size=+1><b>{QUORVEL_ERROR}</b></font></td></tr>\n");
    AddToCGIPage_E(gs, cs, "<tr><td bgcolor=#e0e0e0><br>", message.c_str(), "<br><br></td></tr><p>\n");
    AddToCGIPage_E(gs, cs, "<tr><td bgcolor=#ffffff>\n");
    AddToCGIPageProcessed_E(gs, cs, "{QUORVEL_ERROR_IF_CORRECTED}\n<p>");
    AddToCGIPage_E(gs, cs, "</td></tr></table><p>\n");
    AddToCGIPage_E(gs, cs, "</body>\n\n");
    CloseCGIPage_E(gs, cs);
    gs.currentPageBuffer = setAside;
    if (gs.errorFlag) {
        delete page;
        return;
    }
    gs.currentPageBuffer = nullptr;
    StartCGIPage_E(gs, cs);
    if (!gs.errorFlag) AddToCGIPage_E(gs, cs, page->GetString());
    if (!gs.errorFlag) KeepStatusPage_E(gs, cs, page->GetString());
    delete page;
    gs.currentPageBuffer = setAside;
    if (gs.errorFlag) return;
    SendCGIPage_E(gs, cs, false);
}

void ReportError_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!gs.errorFlag) return;
    if (gs.errorMessage.length() == 0) TakeMessage_E(gs, cs);
    gs.redirectStream = nullptr;
    if (StartsWith(gs.errorMessage, kNoErrorExit)) {
        ResetErrorStream(gs, cs);
        return;
    }
    gs.errorFlag = false;
    if (gs.headerWritten) SendCGIPage_E(gs, cs, false);
    sstring message = gs.errorMessage;
    ResetErrorStream(gs, cs);
    if (gs.webMode) {
        ReportErrorAsPage_E(gs, cs, message);
        if (gs.errorFlag) return;
    } else {
        // The message was expanded when it was taken; it is printed as it
        // stands so that text from a log or a request is never expanded twice.
        gs.consoleErrorReported = true;
        std::ostream* out = OutputStreamWithVerbose(gs, cs, -1);
        // A progress line still ends where the cursor stands: the message
        // starts a line of its own, and no later line draws back over it.
        if (out && gs.progress.consoleLineLength > 0) *out << "\n";
        gs.progress.consoleLineLength = 0;
        if (out) {
            *out << message;
            out->flush();
            *out << "\n";
            out->flush();
        }
        if (!(message == "User cancelled operation")) ReportErrorWithDialog(gs, cs, message);
        // A scheduled run has no console of its own: its failure goes to
        // standard error, where cron finds it.
        if (!gs.consoleStream || gs.scheduledRun) {
            std::cerr << message << "\n";
            std::cerr.flush();
        }
    }
    if (gs.consoleStream) gs.consoleStream->flush();
}

std::ostream* GetOutputStream_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // The standard output of a CGI run is its answer: console text there would
    // break the page, so without a file of its own the run has no console.
    std::ostream* console = (gs.webMode && !gs.serverRequest) ? nullptr : &std::cout;
    sstring info = GetQuorvelInfoDirectory();
    sstring folder;
    if (info.length() > 0) {
        folder = info + "Output/";
        if (!IsDirectory(gs, cs, folder.c_str())) {
            MakeDirectory_E(gs, cs, folder.c_str(), false, static_cast<int>(cs.quorvel_info_directory_permissions));
            if (gs.errorFlag) return nullptr;
        }
        if (!IsDirectory(gs, cs, folder.c_str())) return console;
    }
    if (!gs.webMode || cs.config_name == kConsoleConfigName) return console;
    // Only the file-name part of the configuration name, so that the name can
    // never lead outside the output folder.
    sstring name = GetFilenameFromPathname(gs, cs, cs.config_name);
    if (name.length() == 0 || name == "." || name == "..") return console;
    sstring path = folder + "Output-" + name;
    if (cs.show_configuration_status.length() > 0) path += "-status";
    std::ostream* out = CreateFreshOutputFile(path, 0644);
    return out ? out : console;
}

std::ostream* OutputStreamWithVerbose(GlobalsStruct& gs, ConfigStruct& cs, long level) {
    if (gs.scheduledRun) return nullptr;
    GlobalsStruct* m = gs.master;
    ConfigStruct* mcs = m ? m->config : nullptr;
    if (cs.all_output_to_master_config || (mcs && mcs->all_output_to_master_config)) {
        if (m) return (mcs && level < mcs->verbose) ? m->consoleStream : nullptr;
        return level < cs.verbose ? gs.consoleStream : nullptr;
    }
    if (gs.consoleStream) return level < cs.verbose ? gs.consoleStream : nullptr;
    if (m && mcs && level < mcs->verbose) return m->consoleStream;
    return nullptr;
}

void FlushOutput(GlobalsStruct& gs) {
    if (gs.consoleStream) gs.consoleStream->flush();
}

const char* VersionNumber() { return version_string.c_str(); }

void PrintVersion_E(GlobalsStruct& gs, ConfigStruct& cs) {
    std::ostream* out = OutputStreamWithVerbose(gs, cs, -1);
    if (!out) return;
    *out << ProcessDocPage_E(gs, cs, "{MSG_VERSION}\n");
    out->flush();
}

void FailWith(GlobalsStruct& gs, ConfigStruct& cs, const char* key, std::initializer_list<sstring> params) {
    int n = 1;
    for (const sstring& value : params) {
        char name[24];
        snprintf(name, sizeof name, "PARAM%d", n++);
        SetLanguageModuleLocalVariable_E(gs, cs, name, value);
    }
    *gs.errorStream << key;
    MarkError(gs, cs);
}

void FailWritingShort(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path, const sstring& bytes) {
    const bool tooLarge = errno == EFBIG;
    FailWith(gs, cs, tooLarge ? "{ERROR_WRITE_TOO_LARGE}" : "{ERROR_WRITE_SHORT}", {path, bytes});
}

void ReportInternalError_E(GlobalsStruct& gs, ConfigStruct& cs, const char* file, long line) {
    // Name the source from its "src/" folder on, as the build tree places it.
    const char* shown = file;
    for (const char* p = file; (p = strstr(p, "src/")) != nullptr; p++) shown = p;
    char where[32];
    snprintf(where, sizeof where, ":%ld", line);
    FailWith(gs, cs, "{ERROR_INTERNAL_MISC}", {sstring(shown) + where});
}
