/*
 * Writes one image button per category into the page, drawing a button's GIF first when the
 * pictures folder does not have it yet. ShownButtons chooses names and base colours for the kind
 * of page, and DrawButton_E renders a missing one with gd. The temporary image directories have to
 * be made before the folder is read, and the file name depends on whether the category is the
 * active one.
 */
#include "admin/category_buttons.h"

#include <cmath>
#include <string>
#include <vector>

#include "admin/config_page.h"
#include "config/name_tables.h"
#include "foundation/config_struct.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/page_output.h"
#include <gdfonts.h>

#include "graphs/gd_layer.h"
#include "graphs/image_writer.h"
#include "graphs/shading.h"
#include "reports/html_images.h"

namespace {

const int kButtonWidth = 104, kButtonHeight = 19;
// Options categories that never get a button: command line only, internal, obsolete.
const long kFirstHiddenCategory = 22;
// The global categories, shown only on the preferences page.
const long kLastGlobalCategory = 4;

struct Button {
    std::string shortName;
    // Points into the ConfigStruct the list was built from, so a Button must not outlive it.
    const CCColor* base;
};

// The buttons the variant shows, in order.
std::vector<Button> ShownButtons(const ConfigStruct& cs, bool isPreferences, bool isDefaultConfig) {
    std::vector<Button> buttons;
    if (!isPreferences && !isDefaultConfig) {
        buttons.push_back({"menu", &cs.menu_button_color});
        buttons.push_back({"overview", &cs.summary_button_color});
    }
    for (long category = 1; category < kFirstHiddenCategory; category++) {
        if (!categoryshortnames[category]) continue;
        // Keeps a category when both sides agree: the preferences page shows 1 to 4, the other
        // pages 5 to 21.
        if (isPreferences != (category <= kLastGlobalCategory)) continue;
        buttons.push_back({categoryshortnames[category], &cs.options_button_color});
    }
    return buttons;
}

// Scales a direction to length 1 for the shading: (0, -1, 1) has length 1.414 and becomes about
// (0, -0.707, 0.707). The three parts must not all be zero, since the length is the divisor.
Vector3D Normal(double x, double y, double z) {
    double length = std::sqrt(x * x + y * y + z * z);
    Vector3D normal;
    normal.x = x / length;
    normal.y = y / length;
    normal.z = z / length;
    return normal;
}

// Draws the button and writes it as a GIF; an active button looks pressed:
// its edges are lit the other way round and one pixel wide.
void DrawButton_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& path, const sstring& fileName,
                  const CCColor& base, const sstring& label, bool active) {
    ImageHolder image(gdImageCreate_E(gs, cs, fileName, kButtonWidth, kButtonHeight));
    if (!image) return;
    gdImagePtr im = image.get();
    int black = AllocateColor(im, 0, 0, 0);
    int red = AllocateColor(im, 255, 0, 0);
    // Changing the sign swaps the tilt of opposite edges: the top edge of an active button gets
    // the normal (0, 1, 1), which the bottom edge of an inactive one has. The face is not
    // affected.
    double flip = active ? -1 : 1;
    int face = AllocateShadedColor(cs, Normal(0, 0, 1), im, base);
    int top = AllocateShadedColor(cs, Normal(0, -flip, 1), im, base);
    int bottom = AllocateShadedColor(cs, Normal(0, flip, 1), im, base);
    int right = AllocateShadedColor(cs, Normal(flip, 0, 1), im, base);
    int left = AllocateShadedColor(cs, Normal(-flip, 0, 1), im, base);

    gdImageFilledRectangle(im, 0, 0, kButtonWidth, kButtonHeight, face);
    // The edge coordinates below are written out for a button of 104 by 19, as is the size in the
    // page's input tag; all of them have to change together with the two constants.
    gdImageLine(im, 0, 0, 104, 0, top);
    if (!active) gdImageLine(im, 1, 1, 103, 1, top);
    gdImageLine(im, 0, 0, 0, 19, left);
    if (!active) gdImageLine(im, 1, 1, 1, 18, left);
    gdImageLine(im, 1, 18, 103, 18, bottom);
    if (!active) gdImageLine(im, 2, 17, 102, 17, bottom);
    gdImageLine(im, 103, 1, 103, 18, right);
    if (!active) gdImageLine(im, 102, 2, 102, 17, right);

    // The small font's characters are six pixels wide: centred on the middle.
    int x = kButtonWidth / 2 - 3 * static_cast<int>(label.length());
    // gd takes a pointer to non-const characters, so the label is copied into a buffer that may be
    // written.
    std::string text = label.c_str();
    gdImageString(im, gdFontGetSmall(), x, 4, reinterpret_cast<unsigned char*>(&text[0]), active ? red : black);
    WriteGifFile_E(gs, cs, im, path);
}

}  // namespace

void GenerateCategoryButtons_E(GlobalsStruct& gs, ConfigStruct& cs, bool isPreferences, bool isDefaultConfig) {
    MakeTempImagesDirectories_E(gs, cs);
    if (gs.errorFlag) return;
    const sstring& folder = gs.pictsDirectory;
    sstring folderURL = ImageFolderURL(gs, cs, folder);
    for (const Button& button : ShownButtons(cs, isPreferences, isDefaultConfig)) {
        sstring shortName = button.shortName.c_str();
        sstring label = GetCategoryLabel_E(gs, cs, shortName.c_str(), true);
        if (gs.errorFlag) return;
        bool active = cs.active_category == shortName;
        // Both states of a category can exist side by side, as "menu_button.gif" and
        // "menu_act_button.gif".
        sstring fileName = shortName + (active ? "_act" : "") + "_button.gif";
        // Drawn once: the file is kept for every later page.
        if (folder.length() > 0 && !FileExists(gs, cs, (folder + fileName).c_str())) {
            DrawButton_E(gs, cs, folder + fileName, fileName, *button.base, label, active);
            if (gs.errorFlag) return;
        }
        sstring src = EscapeLinkTarget(folderURL + fileName);
        // A browser submits an image input as its name with ".x" and ".y" added, so the chosen
        // category has to be part of the name itself.
        AddToCGIPage_E(gs, cs, "<input type=image\n name=gotocat", shortName.c_str(), " alt=\"",
                       HTMLEscape(label).c_str(), "\" border=0 width=104 height=19");
        AddToCGIPage_E(gs, cs, " src=\"", src.c_str(), "\"><br>\n");
        if (gs.errorFlag) return;
    }
}
