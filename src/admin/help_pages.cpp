#include "admin/help_pages.h"

#include "config/post_config_setup.h"
#include "foundation/color.h"
#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "graphs/shading.h"

void ShowHelpOn_E(GlobalsStruct&, ConfigStruct&, const sstring&) {}

void GenerateDocsHeader_E(GlobalsStruct& gs, ConfigStruct& cs, const char* title, bool fullPage) {
    if (fullPage) {
        AddToCGIPage_E(gs, cs, "<html><head><title>Quorvel: ", title, "</title></head>\n");
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "<body bgcolor=#ffffff>\n");
        if (gs.errorFlag) return;
    }
    PostConfigSetupGraph_E(gs, cs);
    if (gs.errorFlag) return;
    Vector3D normal;
    normal.z = 1;
    sstring colour = ColorToHTMLColor(ComputeShadedColor(cs, normal, cs.documentation_title_color), 0.5);
    AddToCGIPage_E(gs, cs, "<table cellpadding=10 width=100% border=0><tr>");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<td bgcolor=", colour.c_str(), "><font size=+2>", title, "</font></td>");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<td bgcolor=", colour.c_str(), " align=right><font size=+2>");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "{QUORVEL_DOCUMENTATION_TITLE}</font></td>");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</tr></table><p>");
}
