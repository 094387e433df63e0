/*
 * Writes the small pieces of HTML that lead back into the program: option labels with help icons,
 * opening and closing link tags, and the links that flip a boolean option. Each link carries its
 * command in the query string, where "+" separates the words. Output goes straight to the page,
 * and a failure is reported through gs.errorFlag, which callers test before they write more.
 * ImagesAvailable decides whether an icon or plain text stands in a help link.
 */
#include "admin/links_labels.h"

#include <string>

#include "config/config_types.h"
#include "foundation/config_struct.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/temp_string.h"
#include "reports/html_images.h"
#include "reports/item_labels.h"
#include "reports/page_descriptor.h"

namespace {

// A help link on the named query, holding the info or lock icon.
void AddHelpIconLink_E(GlobalsStruct& gs, ConfigStruct& cs, const char* query, const char* image, bool images) {
    AddLinkStart_E(gs, cs, query, true);
    if (gs.errorFlag) return;
    // Without images a bold "i" takes the icon's place, so that the link still has something to
    // click.
    if (images)
        GenerateHTMLImage_E(gs, cs, image, 12, 12, false);
    else
        AddToCGIPage_E(gs, cs, "<b>i</b>");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</a>");
}

}  // namespace

sstring GetCommandLabel_E(GlobalsStruct& gs, ConfigStruct& cs, const char* shortcut) {
    ConfigCommand* command = FindCommandFromShortcut_E(gs, cs, shortcut);
    if (gs.errorFlag || !command) return sstring();
    return command->Label_E(gs, cs);
}

void AddHelpOnLinkLabel_E(GlobalsStruct& gs, ConfigStruct& cs, const char* shortcut, const char* label) {
    bool images = ImagesAvailable(gs, cs);
    AddToCGIPage_E(gs, cs, label ? label : "");
    // The label is already written at this point: turning the documentation links off drops the
    // icons only.
    if (gs.errorFlag || !cs.show_docs_links_in_stats) return;

    bool sub = images && gs.browserIsMac;
    AddToCGIPage_E(gs, cs, sub ? " (<sub>" : " (");
    if (gs.errorFlag) return;
    // The help query is "ho+" and the shortcut, so "lff" asks for "ho+lff".
    const char* query = AddTempString_E(gs, cs, (std::string("ho+") + shortcut).c_str());
    if (gs.errorFlag) return;
    AddHelpIconLink_E(gs, cs, query, "info.gif", images);
    if (gs.errorFlag) return;

    ConfigCommand* command = FindCommandFromShortcut_E(gs, cs, shortcut);
    if (gs.errorFlag) return;
    // The lock is added for a protected option outside the interviews only. A shortcut without a
    // command keeps its info icon and gets no lock.
    if (command && command->IsProtected() && cs.interview_page.length() == 0) {
        // The lock shows even where other images are not available.
        AddHelpIconLink_E(gs, cs, "ho+security_mode", "lock.gif", true);
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, sub ? "</sub>)\n" : ")\n");
}

// Leaves the anchor open; the caller writes the link's content and then closes it. A help link
// carries the text alone, as in "?ho+lff", while any other link first names the current
// configuration between two encoded quotes (%22), so that the next request loads it before the
// command in text.
void AddLinkStart_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text, bool help) {
    std::string target = gs.programName.c_str();
    if (help) {
        target += "?";
    } else {
        target += "?rfcf+%22";
        target += EscapeSpaces(cs.read_from_config_file).c_str();
        target += "%22+";
    }
    target += text ? text : "";
    sstring href = EscapeLinkTarget(sstring(target.c_str(), target.size()));
    AddToCGIPage_E(gs, cs, help ? "<a  TARGET=quorvel_docs  href=\"" : "<a  href=\"", href.c_str(), "\">");
}

void AddLinkEnd_E(GlobalsStruct& gs, ConfigStruct& cs) { AddToCGIPage_E(gs, cs, "</a>"); }

bool ImagesAvailable(GlobalsStruct& gs, ConfigStruct& cs) {
    sstring info = GetQuorvelInfoDirectory();
    sstring builtInRoot = info + "QuorvelRoot/";
    // The built-in server serves its own root, whatever the option names: a
    // fresh install, whose option is still empty, shows its images too.
    sstring directory = gs.serverRequest ? builtInRoot : StandardizePathname(gs, cs, cs.quorvel_server_directory);
    // An empty option means no image directory is set up, so pages go without images.
    bool available = directory.length() > 0;
    // Under another web server, the program's own root folders are not served.
    bool ownRoot = directory == builtInRoot || directory == "html/quorvel" || directory == "html/quorvel/";
    if (ownRoot && gs.webMode && !gs.serverRequest) available = false;
    if (available && !FileExists(gs, cs, info.c_str())) available = false;
    // Output that is not online counts as having images, whatever the checks above found.
    return available || !gs.online;
}

// Takes the configuration's name as an argument, unlike AddLinkStart_E, which uses the one loaded
// now.
sstring StatisticsLink_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& configName) {
    return FullQuorvelLink_E(gs, cs, sstring("?rfcf+%22") + PercentEncode(configName) + "%22+cm+vs");
}

void AddTurnDownAnnotation_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, bool checkStyle,
                             const sstring& shortcut, bool value, const sstring& extraOptionText, const char* label) {
    if (!gs.online) return;
    // The link asks for the opposite of the current value: "salst" at false yields "salst+t", and
    // at true "salst+f".
    sstring optionText = shortcut + (value ? "+f" : "+t") + extraOptionText;
    sstring text, link;
    bool unused = false, hasLink = false;
    MakeLabelAndLink_E(gs, cs, page, page, cs.stats_page_field, optionText, sstring(), true, text, link, unused,
                       hasLink);
    if (gs.errorFlag) return;

    // The icon and the label are two separate anchors with the same target, so a click on either
    // flips the option.
    AddToCGIPage_E(gs, cs, "<a href=", link.c_str(), ">");
    if (gs.errorFlag) return;
    if (checkStyle)
        GenerateHTMLImage_E(gs, cs, value ? "check.gif" : "uncheck.gif", 9, 9, false);
    else if (value)
        GenerateHTMLImage_E(gs, cs, "down.gif", 11, 6, false);
    else
        GenerateHTMLImage_E(gs, cs, "right.gif", 6, 11, false);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</a> ");
    if (gs.errorFlag) return;

    // The full-info switch sits beside its row's own text: no label of its own.
    bool fullInfo = shortcut == "sfiosh";
    sstring shown;
    // A null label falls back to the option's own; a given one may hold {NAME} markup, which the
    // processed write below expands.
    if (!fullInfo) shown = label ? sstring(label) : GetCommandLabel_E(gs, cs, shortcut.c_str());
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<a href=", link.c_str(), ">");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, shown);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, fullInfo ? "</a>" : "</a><br>\n");
}
