#include "admin/path_browser.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "admin/links_labels.h"
#include "admin/startup.h"
#include "config/config_types.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "foundation/cgi_util.h"
#include "foundation/color.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "foundation/text_helpers.h"
#include "graphs/shading.h"
#include "log/seen_data.h"
#include "reports/html_images.h"
#include "reports/page_header_footer.h"
#include "reports/temp_config_file.h"

namespace {

// The temporary configuration every browse page writes is named by this and
// a tag of the administrative proof: its links re-enter through it.
const char* const kBrowseFilePrefix = "browse-";

// A word of a link: the request reader decodes it once and the option value
// is decoded once more, so every byte outside a small safe set is written as
// "%25" and its hex digits, and reads back unchanged.
sstring LinkWord(const sstring& text) {
    std::string out;
    for (unsigned long i = 0; i < text.length(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "%%25%02X", c);
            out += hex;
        }
    }
    return sstring(out.c_str(), out.size());
}

// The name of the browse file for this request's proof: a one-way tag of it,
// so that the name shows nothing of the proof, and a new password (a new
// proof) names other files.
sstring BrowseFileName_E(GlobalsStruct& gs, ConfigStruct& cs) {
    sstring proof = AdministrativeProof_E(gs, cs);
    if (gs.errorFlag) return sstring();
    sstring text = sstring("browse ") + proof;
    return sstring(kBrowseFilePrefix) + GetMD5Digest(text.c_str(), text.length());
}

// Listing the machine's folders is for the administrator: a request with the
// proof, or from a loopback client of the built-in server or a trusted host;
// anyone else gets the password page. A page's links come back through the
// browse file it wrote, and only while the password it was written under holds.
bool MayList_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!gs.webMode) {
        FailWith(gs, cs, "{ERROR_INCORRECT_PASSWORD}");
        return false;
    }
    if (!PassesMenuCheck_E(gs, cs)) return false;
    sstring file = GetFilenameFromPathname(gs, cs, cs.read_from_config_file);
    if (!gs.configFromTempConfigs || !StartsWith(file, kBrowseFilePrefix)) return true;
    sstring current = BrowseFileName_E(gs, cs);
    if (gs.errorFlag) return false;
    if (file == current) return true;
    FailWith(gs, cs, "{ERROR_BROWSE_PAGE_EXPIRED}");
    return false;
}

// The folder to show: the path's folder part, moved by the up buttons; "/"
// for the top level and for anything without a folder.
sstring CurrentDirectory(GlobalsStruct& gs, ConfigStruct& cs, sstring path) {
    while (path.length() > 0 && path[path.length() - 1] == ' ') path = path.substr(0, path.length() - 1);
    path = StandardizePathname(gs, cs, path);
    if (path.length() == 0) path = "__top__";
    if (!EndsWith(path, "/")) {
        long slash = path.rfind('/');
        path = slash < 0 ? sstring("__top__") : path.substr(0, static_cast<unsigned long>(slash) + 1);
    }
    if (GetCGIVar(gs, cs, "uptotop").length() > 0) path = "__top__";
    if (GetCGIVar(gs, cs, "upone").length() > 0 && !(path == "__top__")) {
        path = path.substr(0, path.length() - 1);
        while (path.length() > 0 && path[path.length() - 1] != '/') path = path.substr(0, path.length() - 1);
        if (path.length() == 0) path = "__top__";
    }
    if (path == "__top__") path = "/";
    return path;
}

// Case folded as the C library does; names equal but for case keep their order.
bool NameBefore(const sstring& a, const sstring& b) {
    unsigned long n = std::min(a.length(), b.length());
    for (unsigned long i = 0; i < n; i++) {
        int x = tolower(static_cast<unsigned char>(a[i]));
        int y = tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    return a.length() < b.length();
}

// The entry names of the folder, sorted; false when it cannot be opened.
bool ReadNames_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& directory, std::vector<sstring>& names) {
    DIR* listing = OpenDirectory(directory.c_str());
    if (!listing) return false;
    while (const char* name = GetNextDirectoryItem_E(gs, cs, listing, directory.c_str(), false)) {
        if (gs.errorFlag) break;
        names.push_back(sstring(name));
    }
    CloseDirectory(listing);
    std::stable_sort(names.begin(), names.end(), NameBefore);
    return !gs.errorFlag;
}

void WriteIcon_E(GlobalsStruct& gs, ConfigStruct& cs, bool images, const char* icon, const char* text) {
    if (images)
        GenerateHTMLImage_E(gs, cs, icon, 14, 12, false);
    else
        AddToCGIPage_E(gs, cs, text);
}

// A button that looks like a link: the browse page posts every step with
// the proof its form carries, to the address a link would have named.
sstring LinkButton(const sstring& target) {
    return "<button type=submit class=link formaction=\"" + HTMLEscape(target) + "\">";
}

// One row: the choose mark, the name (a folder's opens it) and the size.
void WriteEntry_E(GlobalsStruct& gs, ConfigStruct& cs, bool images, const sstring& linkStart,
                  const sstring& directory, const sstring& name) {
    sstring path = directory + name;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return;
    bool folder = S_ISDIR(info.st_mode);
    if (folder && !EndsWith(path, "/")) path += "/";

    sstring choose = linkStart + "fpfw+%22" + LinkWord(cs.browse_for_command + "-cC-" + path + " ") + "%22";
    AddToCGIPage_E(gs, cs, "<tr><td valign=bottom>", LinkButton(choose).c_str());
    if (gs.errorFlag) return;
    WriteIcon_E(gs, cs, images, "go.gif", "&gt;&gt;");
    AddToCGIPage_E(gs, cs, "</button>\n");
    if (gs.errorFlag) return;
    if (folder) {
        sstring open = LinkButton(linkStart + "bfp+%22" + LinkWord(path + " ") + "%22");
        AddToCGIPage_E(gs, cs, open.c_str());
        WriteIcon_E(gs, cs, images, "dir.gif", "[D] ");
        sstring shown = StandardizePathname(gs, cs, name);
        while (EndsWith(shown, "/")) shown = shown.substr(0, shown.length() - 1);
        AddToCGIPage_E(gs, cs, "</button>", open.c_str(), HTMLEscape(shown + "/").c_str(), "</button>");
    } else {
        WriteIcon_E(gs, cs, images, "file.gif", "[F] ");
        AddToCGIPage_E(gs, cs, HTMLEscape(name).c_str());
    }
    if (gs.errorFlag) return;
    sstring size = folder ? sstring("-") : HitsOrBytes(cs, false, static_cast<double>(info.st_size), false, false, true);
    AddToCGIPage_E(gs, cs, "</td><td></td><td valign=bottom align=right>", size.c_str(), "</td></tr>\n");
}

void WriteTitleBar_E(GlobalsStruct& gs, ConfigStruct& cs) {
    PostConfigSetupGraph_E(gs, cs);
    if (gs.errorFlag) return;
    sstring colour = TitleBarColor(cs, cs.interview_title_color);
    AddToCGIPage_E(gs, cs, "<table width=100% bgcolor=", colour.c_str(),
                   " border=0 cellspacing=5 cellpadding=5>\n<tr>\n<td><font size=+2>");
    AddToCGIPageProcessed_E(gs, cs, "{BROWSING_TITLE}</font></td>\n<td align=right><font size=+2>");
    AddToCGIPageProcessed_E(gs, cs, "{BROWSE_INTERVIEW_NAME}</font></td>\n");
    AddToCGIPage_E(gs, cs, "</tr>\n</table>\n<table width=100% border=0 cellspacing=0 cellpadding=5><tr><td>\n");
}

// The listing of the current folder and the buttons that leave it, in one
// form that carries the proof.
void WriteListing_E(GlobalsStruct& gs, ConfigStruct& cs, bool images, const sstring& configFile,
                    const sstring& directory) {
    sstring linkStart = gs.programName + "?rfcf+%22" + LinkWord(configFile) + "%22+";
    sstring action = linkStart + "bfp+%22" + LinkWord(directory + " ") + "%22";
    sstring proof = AdministrativeProof_E(gs, cs);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<center>\n<form method=POST action=\"", HTMLEscape(action).c_str(), "\">\n");
    AddToCGIPage_E(gs, cs, "<input type=hidden name=password_checksum value=\"", HTMLEscape(proof).c_str(), "\">\n");
    AddToCGIPage_E(gs, cs, "<table border=1 cellspacing=0 cellpadding=10>\n");
    AddToCGIPageProcessed_E(gs, cs,
                            "<tr><td colspan=2 bgcolor=#e0e0e0><font size=+1><b>{BROWSE_CONTENTS_OF_LABEL}");
    AddToCGIPage_E(gs, cs, "</b></font></td></tr>\n<tr><td>\n");
    if (gs.errorFlag) return;

    std::vector<sstring> names;
    bool readable = ReadNames_E(gs, cs, directory, names);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<table border=0 cellspacing=0 cellpadding=2>\n");
    if (readable)
        AddToCGIPageProcessed_E(gs, cs,
                                "<tr><td align=center><b>{BROWSE_NAME}</b></td><td></td>"
                                "<td align=right><b>{BROWSE_SIZE}</b></td></tr>\n");
    for (const sstring& name : names) {
        if (gs.errorFlag) return;
        WriteEntry_E(gs, cs, images, linkStart, directory, name);
    }
    if (!readable) AddToCGIPageProcessed_E(gs, cs, "<tr><td colspan=2>{UNABLE_TO_READ_BROWSE_DIR}</td></tr>");
    if (gs.errorFlag) return;

    AddToCGIPage_E(gs, cs, "</table></td><td valign=top>\n");
    AddToCGIPageProcessed_E(gs, cs,
                            "<center><input type=submit value=\"{BROWSE_UP_TO_TOP_LEVEL_BUTTON}\" name=uptotop>"
                            "</center><p>\n<center><input type=submit value=\"{BROWSE_UP_A_LEVEL_BUTTON}\" "
                            "name=upone></center><p>\n");
    AddToCGIPage_E(gs, cs, "</td>\n</tr></table>\n</form>\n<p>\n");
}

}  // namespace

void BrowseForPathname_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (gs.errorFlag) return;
    PostConfigSetupDirectories_E(gs, cs);
    if (gs.errorFlag) return;

    if (cs.fill_pathname_fields_with.length() > 0) {
        sstring text = OptionSetting("browse_for_command", "") + OptionSetting("browse_for_interview_page", "") +
                       OptionSetting("interview_page", cs.browse_for_interview_page);
        ApplyInternalOptionsAndCopy_E(gs, cs, text, "[internal config turning off browsing]");
        return;
    }

    if (!MayList_E(gs, cs)) return;
    bool images = ImagesAvailable(gs, cs);

    if (cs.browse_for_pathname == "__start__") {
        ApplyInternalOptionsAndCopy_E(gs, cs,
                                      OptionSetting("browse_for_pathname", GetCGIVar(gs, cs, cs.browse_for_command)),
                                      "[internal config setting bfp]");
        if (gs.errorFlag) return;
    }
    // The path is data: it is shown and listed as given, never expanded.
    sstring directory = CurrentDirectory(gs, cs, cs.browse_for_pathname);
    ApplyInternalOptionsAndCopy_E(gs, cs, OptionSetting("browse_for_pathname", directory),
                                  "[internal config 2 setting bfp]");
    if (gs.errorFlag) return;

    // A fresh file for the page's links, so a saved configuration is never
    // rewritten by browsing.
    sstring fileName = BrowseFileName_E(gs, cs);
    if (gs.errorFlag) return;
    sstring configFile = GetTempConfigFilename_E(gs, cs, fileName);
    if (gs.errorFlag) return;
    WriteTemporaryConfigFile_E(gs, cs, configFile);
    if (gs.errorFlag) return;

    StartCGIPage_E(gs, cs);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<html>\n<head>\n");
    AddToCGIPageProcessed_E(gs, cs, "<title>{BROWSING_TITLE}</title>\n");
    AddToCGIPage_E(gs, cs,
                   "<style>button.link{border:0;background:none;padding:0;margin:0;font:inherit;color:#00e;"
                   "text-decoration:underline;cursor:pointer}</style>\n");
    AddToCGIPage_E(gs, cs, "</head>\n<body bgcolor=#ffffff>\n");
    if (gs.errorFlag) return;
    WriteTitleBar_E(gs, cs);
    if (gs.errorFlag) return;
    WriteListing_E(gs, cs, images, configFile, directory);
    if (gs.errorFlag) return;
    SetLanguageModuleLocalVariable_E(gs, cs, "IMAGES_AVAILABLE", images ? "true" : "false");
    AddToCGIPageProcessed_E(gs, cs, "{BROWSE_INSTRUCTIONS}\n");
    AddToCGIPage_E(gs, cs, "</center>\n</td></tr></table>\n</body>\n");
    if (gs.errorFlag) return;
    FinishPageAndRun_E(gs, cs);
}
