/*
 * Writes the markup around the statistics of a page, then sends the page. The surround is either
 * the site's own frame or built-in markup. The first header that needs the frame runs its command
 * and keeps the output before and after the marker in the globals, where later headers and footers
 * find it. The footer belongs after the header, because it reads pageFrameMade to choose the
 * closing markup that matches.
 */
#include "reports/page_header_footer.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "reports/temp_config_file.h"
#include "reports/views.h"

const char* const kPageFrameToken = "[[[QUORVEL-STATISTICS]]]";

namespace {

// A site's own header or footer file, written as it is.
void AddFileToPage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path) {
    if (gs.errorFlag || path.length() == 0) return;
    sstring text;
    ReadStringFromFile_E(gs, cs, text, path);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, text.c_str());
}

}  // namespace

sstring AdministrativeProof_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // The function pointer may be unset, and calling it then would crash. Callers take the empty
    // string to mean no proof.
    if (gs.errorFlag || !gs.webMode || !floorServices.administrativeProof_E) return sstring();
    return floorServices.administrativeProof_E(gs, cs);
}

void WriteProofField_E(GlobalsStruct& gs, ConfigStruct& cs) {
    sstring proof = AdministrativeProof_E(gs, cs);
    if (gs.errorFlag || proof.length() == 0) return;
    AddToCGIPage_E(gs, cs, "<input name=password_checksum type=hidden value=\"", HTMLEscape(proof).c_str(),
                   "\">\n");
}

void GenerateHTMLHeader_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    if (gs.errorFlag) return;
    // While pageFrameMade is set the command is not run again, so many pages share one run of it.
    if (!gs.pageFrameMade && cs.page_frame_command.length() > 0) {
        GetFrameFromCommand_E(gs, cs);
        if (gs.errorFlag) return;
    }
    if (gs.pageFrameMade) {
        AddToCGIPage_E(gs, cs, gs.pageFrameHead.c_str());
    } else {
        AddToCGIPage_E(gs, cs, "<html>\n", "<head>\n", "<title>");
        if (!gs.errorFlag && cs.site_name.length() > 0)
            AddToCGIPage_E(gs, cs, HTMLEscape(cs.site_name).c_str(), ": ");
        if (gs.errorFlag) return;
        AddToCGIPageProcessed_E(gs, cs, "{STATISTICS_TITLE}</title>\n");
        AddToCGIPage_E(gs, cs, "</head>\n", "<body bgcolor=",
                       ColorToHTMLColor(cs.statistics_page_background_color, 0.5).c_str(), ">\n");
    }
    if (gs.errorFlag) return;
    // The site's own markup, as its owner wrote it.
    if (cs.page_header.length() > 0) AddToCGIPage_E(gs, cs, cs.page_header.c_str());
    AddFileToPage_E(gs, cs, cs.page_header_file);
    WriteProofField_E(gs, cs);
}

void GenerateHTMLFooter_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor&) {
    if (gs.errorFlag) return;
    if (cs.show_information_banner) {
        AddToCGIPage_E(gs, cs, "<p>\n", "<table width=100% border=1><tr>\n", "<td bgcolor=#e0e0e0 align=center>\n");
        AddToCGIPageProcessed_E(gs, cs, "{CREDIT_LINE}<br>");
        AddToCGIPageProcessed_E(gs, cs, "{CONFIGURATION}: <b>");
        AddToCGIPage_E(gs, cs, HTMLEscape(ConfigurationName(gs, cs)).c_str(), "</b>");
        if (gs.errorFlag) return;
        // Static report pages carry no link back to the program.
        if (gs.online) {
            AddToCGIPage_E(gs, cs, "; ", "<a href=\"", HTMLEscape(gs.programName).c_str(), "?admin\"");
            AddToCGIPageProcessed_E(gs, cs, ">{GO_TO_MAIN_MENU}</a>");
        }
        AddToCGIPage_E(gs, cs, "</td>\n", "</tr></table>\n");
        if (gs.errorFlag) return;
    }
    // File first and then text, the reverse of the header, so the site's text is outermost at both
    // ends.
    AddFileToPage_E(gs, cs, cs.page_footer_file);
    if (gs.errorFlag) return;
    if (cs.page_footer.length() > 0) AddToCGIPage_E(gs, cs, cs.page_footer.c_str());
    if (gs.errorFlag) return;
    // A frame's tail has to bring its own closing markup: neither the body tag nor CloseCGIPage_E
    // is used with it.
    if (gs.pageFrameMade) {
        AddToCGIPage_E(gs, cs, gs.pageFrameTail.c_str());
    } else {
        AddToCGIPage_E(gs, cs, "</body>\n");
        if (!gs.errorFlag) CloseCGIPage_E(gs, cs);
    }
    if (gs.errorFlag) return;
    SendCGIPage_E(gs, cs, false);
}

void GetFrameFromCommand_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.errorFlag) return;
    const sstring& command = cs.page_frame_command;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        FailWith(gs, cs, "{ERROR_EXECUTE_COMMAND}", {command});
        return;
    }
    std::string output;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, pipe)) > 0) output.append(block, got);
    // The stream's error state has to be read before pclose, which ends the stream.
    bool readFailed = ferror(pipe) != 0;
    // Output cut short by a failing command is no frame to put pages in.
    int status = pclose(pipe);
    // pclose gives the command's wait status, so an exit code other than 0 counts as failure even
    // when a marker was printed.
    if (readFailed || status != 0) {
        FailWith(gs, cs, "{ERROR_EXECUTE_COMMAND}", {command});
        return;
    }
    size_t at = output.find(kPageFrameToken);
    if (at == std::string::npos) {
        FailWith(gs, cs, "{ERROR_NO_PAGE_FRAME_TOKEN}");
        return;
    }
    // For the output AB, marker, CD: the marker is 24 characters long, so at is 2, after is 26,
    // the head is AB and the tail is CD. Only the first marker splits the output; a second one
    // would stay in the tail as text.
    size_t after = at + strlen(kPageFrameToken);
    gs.pageFrameHead = sstring(output.data(), at);
    gs.pageFrameTail = sstring(output.data() + after, output.size() - after);
    // Set last, so that a failure above leaves the frame unmade and the next header tries again.
    gs.pageFrameMade = true;
}
