/*
 * Produces the image tags of pages together with the GIF files behind them, and builds the row
 * icons and legend squares from them. GenerateHTMLImageString_E is the centre: it prepares the
 * folders, makes the file if needed and turns the folder into a URL. Dimmed icons are derived from
 * their base image, so that one is made first. The folders, the online flag and the loaded bar
 * information are shared through gs, which lets the static report redirect images by changing
 * those fields alone.
 */
#include "reports/html_images.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <gd.h>

#include "config/field_descriptions.h"
#include "config/field_names.h"
#include "config/post_config_setup.h"
#include "database/itemnums.h"
#include "database/xref_group.h"
#include "foundation/color.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "graphs/image_files.h"
#include "graphs/shading.h"
#include "reports/field_limit.h"
#include "reports/item_labels.h"
#include "reports/page_descriptor.h"

namespace {

// Cutting this prefix off gives the base image: "dim_all.gif" is made from "all.gif".
const char kDimPrefix[] = "dim_";

// Images whose look follows options (or another image) are drawn again on
// every request; the others only when their file is missing.
bool DrawnEveryTime(const sstring& name) {
    // The digit is required: "bar3.gif" matches and "barn.gif" does not. A name that is just the
    // prefix reads the closing null character, which is still inside the string.
    for (const char* prefix : {"bar", "box"})
        if (StartsWith(name, prefix) && IsDigit(name.c_str()[strlen(prefix)])) return true;
    return StartsWith(name, kDimPrefix);
}

// Moves a palette component three quarters of the way to white.
int Dimmed(int value) { return 255 - (255 - value) / 4; }

// Writes dim_<base> beside the base image in the icon folder, its palette dimmed.
void MakeDimmedImage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name) {
    // Relies on the name starting with the prefix, which the caller has checked, and on the base
    // file having been made already.
    sstring basePath = gs.pictsDirectory + name.substr(strlen(kDimPrefix));
    sstring path = gs.pictsDirectory + name;
    // Remembers whether the caller already held the graphics lock, so that only a lock taken here
    // is released here.
    bool heldLock = gs.holdsGraphicsLock;
    StartUsingGD(gs, cs);
    gdImagePtr image = nullptr;
    if (FILE* in = fopen(basePath.c_str(), "rb")) {
        image = gdImageCreateFromGif(in);
        fclose(in);
    }
    // Covers both a file that cannot be opened and one that is not a readable GIF. The lock is
    // given back before the error is reported.
    if (!image) {
        if (!heldLock) DoneUsingGD(gs, cs);
        FailWith(gs, cs, "{ERROR_READ_FILE}", {basePath});
        return;
    }
    // This is -1 for an image without a transparent colour, and then no palette entry is skipped.
    int transparent = gdImageGetTransparent(image);
    if (!gdImageTrueColor(image)) {
        for (int i = 0; i < gdImageColorsTotal(image); i++) {
            if (i == transparent) continue;
            // For example 100 becomes 255 - 155 / 4 = 217 and 0 becomes 192, while 255 stays
            // white.
            image->red[i] = Dimmed(image->red[i]);
            image->green[i] = Dimmed(image->green[i]);
            image->blue[i] = Dimmed(image->blue[i]);
        }
    }
    int size = 0;
    // The encoded GIF is a block owned by this function, null on failure, and has to be released
    // with gdFree. The image itself is no longer needed after this.
    void* data = gdImageGifPtr(image, &size);
    gdImageDestroy(image);
    // Released before the file is written, so others do not wait for the disk.
    if (!heldLock) DoneUsingGD(gs, cs);
    // Replaced whole, so a page being read meanwhile never sees half a file.
    ReplaceFileResult written = data ? ReplaceFile(path.c_str(), static_cast<const char*>(data),
                                                   static_cast<size_t>(size), static_cast<long>(cs.image_file_permissions))
                                     : kReplaceWriteFailed;
    if (data) gdFree(data);
    if (written != kReplaceOk) FailWith(gs, cs, "{ERROR_CREATE_FILE}", {path});
}

// The image of a table-row icon, linked to the page when there is a link.
void WriteIcon_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& link, bool linked, const sstring& image) {
    if (linked) {
        AddToCGIPage_E(gs, cs, "<a href=", link.c_str(), ">");
        if (gs.errorFlag) return;
    }
    GenerateHTMLImage_E(gs, cs, image, 14, 12, false);
    // The anchor is closed only if it was opened above.
    if (gs.errorFlag || !linked) return;
    AddToCGIPage_E(gs, cs, "</a>");
}

}  // namespace

sstring ImageFolderURL(const GlobalsStruct& gs, const ConfigStruct& cs, const sstring& folder) {
    // Offline, a folder other than the two shared ones gives an empty URL, so the image is looked
    // for beside the page.
    if (!gs.online)
        return folder == gs.pictsDirectory || folder == gs.sharedImagesDirectory ? gs.offlinePictsURL : sstring();
    const sstring& server = cs.server_directory;
    // The length test matters: an empty server directory is a prefix of every path and would put
    // the server URL before a full path. With "/srv/q/" served as "/q/", the folder
    // "/srv/q/picts/" becomes "/q/picts/".
    if (server.length() > 0 && StartsWith(folder, server.c_str()))
        return cs.server_url + folder.substr(server.length());
    return folder;
}

sstring GenerateHTMLImageString_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& imageName, long width,
                                  long height, bool temporary) {
    if (RunMakesImages(gs, cs)) {
        MakeTempImagesDirectories_E(gs, cs);
        if (gs.errorFlag) return sstring();
    }
    // Loaded once and then kept until someone clears the flag, as the static report does for each
    // page. The flag is set only after success, so a failed load is tried again.
    if (!gs.barInfoLoaded) {
        GetBarInfo_E(gs, cs);
        if (gs.errorFlag) return sstring();
        gs.barInfoLoaded = true;
    }

    // Chooses where the file is made and also what the link points to, so both agree.
    const sstring& folder = temporary ? gs.sharedImagesDirectory : gs.pictsDirectory;
    // Without an image folder there is nowhere to make the file; the tag still names it.
    if (folder.length() > 0 &&
        (temporary || DrawnEveryTime(imageName) || !FileExists(gs, cs, (folder + imageName).c_str()))) {
        // The inner call is made for its file and its tag is dropped. "dim_x.gif" first ensures
        // "x.gif" by the same rules, then dims it.
        if (StartsWith(imageName, kDimPrefix)) {
            GenerateHTMLImageString_E(gs, cs, imageName.substr(strlen(kDimPrefix)), width, height, temporary);
            if (gs.errorFlag) return sstring();
            MakeDimmedImage_E(gs, cs, imageName);
        } else {
            CreateImage_E(gs, cs, imageName);
        }
        if (gs.errorFlag) return sstring();
    }

    // Folder and name are joined first and escaped together, as one link target.
    sstring src = EscapeLinkTarget(ImageFolderURL(gs, cs, folder) + imageName);
    std::string tag = "<img border=0 width=" + std::to_string(width) + " height=" + std::to_string(height) +
                      " src=\"" + src.c_str() + "\">";
    return sstring(tag.c_str(), tag.size());
}

void GenerateHTMLImage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& imageName, long width, long height,
                         bool temporary) {
    sstring tag = GenerateHTMLImageString_E(gs, cs, imageName, width, height, temporary);
    // The tag is empty after an error, so nothing is added to the page.
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, tag.c_str());
}

void GenerateItemIcons_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                         const PageDescriptor& rowPage) {
    long fields = gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0;
    for (long f = 0; f < fields; f++) {
        // Declared inside the loop, so the link of one field cannot carry over to a field that has
        // none.
        sstring label, link;
        bool unused = false, hasLink = false;
        // Only a field that shares a cross-reference group with the row's limits can be linked;
        // otherwise the link stays empty and the icon is dimmed.
        if (FindXrefGroupForPage(gs, cs, PageQuery_E(rowPage), static_cast<unsigned long>(f))) {
            MakeLabelAndLink_E(gs, cs, page, rowPage, f, sstring(), sstring(), false, label, link, unused, hasLink);
            if (gs.errorFlag) return;
        }
        // Both are required: a link text alone does not make the icon clickable.
        bool linked = link.length() > 0 && hasLink;
        LogFieldInfo* logField = GetLogFieldInfoFromDBFieldNum_E(gs, cs, f);
        if (gs.errorFlag) return;
        sstring icon = logField ? logField->LeafIcon() : sstring();
        WriteIcon_E(gs, cs, link, linked, linked ? icon : sstring(kDimPrefix) + icon);
        if (gs.errorFlag) return;
    }
}

void GenerateAllIcon_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page, const PageDescriptor& rowPage,
                       long field) {
    long fields = gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0;
    // Works on a separate descriptor, leaving the row's page as it is. The field count is the
    // smaller of the two: 5 for a row page with 5 fields and a database with 7.
    PageDescriptor alone(gs, cs, rowPage.numFields < fields ? rowPage.numFields : fields, rowPage);
    if (gs.errorFlag) return;
    for (long f = 0; f < fields; f++) {
        // The row's own field keeps its limit, while each other field is set to its root item,
        // which takes in everything.
        if (f == field) continue;
        unsigned long root = GetRoot_E(gs, cs, f, false);
        if (gs.errorFlag) return;
        alone.SetFieldLimit(f, new FieldLimit(gs, cs, static_cast<unsigned long>(f), root));
    }
    // The link is made for a field other than the row's where there is one: field 3 gives 0 and
    // field 0 gives 1, but a database with a single field has only 0.
    long view = field == 0 && fields > 1 ? 1 : 0;
    sstring label, link;
    bool unused = false, hasLink = false;
    MakeLabelAndLink_E(gs, cs, page, alone, view, sstring(), sstring(), false, label, link, unused, hasLink);
    if (gs.errorFlag) return;
    bool linked = link.length() > 0 && hasLink;
    // The blank image has the same size as the icon, so the columns stay aligned in rows without a
    // link.
    WriteIcon_E(gs, cs, link, linked, linked ? sstring("all.gif") : sstring("blank.gif"));
}

CCColor PieLegendColour(ConfigStruct& cs, long slice) {
    // Slice n's colour is triple n of the table (which holds one spare).
    CCColor colour;
    // The upper bound is included because of the spare triple. Slice 4 reads bytes 12 to 14; a
    // slice outside the table keeps the default colour.
    if (cs.pie_slice_colors && slice >= 0 && slice <= cs.max_pie_chart_slices) {
        const unsigned char* rgb = cs.pie_slice_colors + 3 * slice;
        colour.red = rgb[0];
        colour.green = rgb[1];
        colour.blue = rgb[2];
    }
    // The colour goes through the shading for a face turned to the viewer, so the legend matches
    // the top of the pie and not the raw table entry.
    Vector3D facing;
    facing.z = 1;
    return ComputeShadedColor(cs, facing, colour);
}

void AddBoxToCGIPage_E(GlobalsStruct& gs, ConfigStruct& cs, long slice) {
    // Slice 3 is either the image "box3.gif", drawn again on each request, or a small coloured
    // table that needs no image file.
    if (!cs.use_tables_for_legend_squares) {
        GenerateHTMLImage_E(gs, cs, sstring("box") + std::to_string(slice).c_str() + ".gif", 14, 12, true);
        return;
    }
    sstring shade = ColorToHTMLColor(PieLegendColour(cs, slice), 0.5);
    // The same size goes into the table, the cell and the spacer, and the spacer keeps the
    // otherwise empty cell from collapsing.
    const char* size = gs.browserIsMSIE ? "12" : "10";
    std::string box = std::string("<table height=") + size + " width=" + size +
                      " border=1 cellspacing=0 cellpadding=0>\n<tr>\n<td bgcolor=" + shade.c_str() + " width=" + size +
                      " height=" + size + "><spacer type=block width=" + size + " height=" + size +
                      "></td>\n</tr>\n</table>\n";
    AddToCGIPage_E(gs, cs, box.c_str());
}
