// Image tags, dimmed icons, the row icons and legend squares of statistics pages.
#include "reports/html_images.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gd.h>
#include <gtest/gtest.h>

#include "foundation/text_helpers.h"
#include "limit_db_fixture.h"
#include "reports/page_descriptor.h"

namespace {

// A web request's record pair whose image folders are a temporary server
// directory's picts/ and SharedImages/, served under /qv/.
struct ImagePair {
    TempDir server;
    TestPair p;
    // These references point into p, so p has to stay declared above them: members are initialised
    // in declaration order.
    GlobalsStruct& gs = p.gs;
    ConfigStruct& cs = p.cs;
    ImagePair() {
        gs.webMode = true;
        // The slash at the end matters because the folder names below are appended to this text
        // directly.
        cs.server_directory = (server.path() + "/").c_str();
        cs.server_url = "/qv/";
        cs.image_file_permissions = 0640;
        gs.pictsDirectory = cs.server_directory + "picts/";
        gs.sharedImagesDirectory = cs.server_directory + "SharedImages/";
        // Tells the code under test that the image folders exist already; the two create_directory
        // calls below make that true.
        gs.imageFoldersMade = true;
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_TRUE(std::filesystem::create_directory(Picts()));
        EXPECT_TRUE(std::filesystem::create_directory(server.path() + "/SharedImages"));
    }
    std::string Picts() const { return server.path() + "/picts"; }
    // The temporary flag chooses the folder in the tag: picts/ when false, SharedImages/ when
    // true. The result is empty when the tag could not be made.
    std::string Tag(const char* name, bool temporary = false) {
        return GenerateHTMLImageString_E(gs, cs, name, 14, 12, temporary).c_str();
    }
};

// A two-colour GIF: index 0 transparent white, index 1 the colour 100 100 255.
void WriteTwoColourGif(const std::string& path) {
    gdImagePtr image = gdImageCreate(2, 1);
    // A new palette image hands out indexes from 0 in the order of allocation, so white has to be
    // allocated first to get index 0. Pixels not set stay at index 0, which leaves the left pixel
    // transparent.
    int white = gdImageColorAllocate(image, 255, 255, 255);
    int blue = gdImageColorAllocate(image, 100, 100, 255);
    gdImageColorTransparent(image, white);
    gdImageSetPixel(image, 1, 0, blue);
    FILE* out = fopen(path.c_str(), "wb");
    // A failure here ends this helper but not the calling test, which then reports the missing
    // base through its own checks.
    ASSERT_TRUE(out);
    gdImageGif(image, out);
    fclose(out);
    gdImageDestroy(image);
}

// The palette of a GIF file as "r g b" texts, the transparent one marked "*".
std::vector<std::string> Palette(const std::string& path) {
    std::vector<std::string> colours;
    FILE* in = fopen(path.c_str(), "rb");
    // An unreadable file gives an empty list, so a comparison in a test fails with a clear
    // difference instead of a crash.
    if (!in) return colours;
    gdImagePtr image = gdImageCreateFromGif(in);
    fclose(in);
    if (!image) return colours;
    for (int i = 0; i < gdImageColorsTotal(image); i++)
        colours.push_back(std::to_string(image->red[i]) + " " + std::to_string(image->green[i]) + " " +
                          std::to_string(image->blue[i]) + (i == gdImageGetTransparent(image) ? "*" : ""));
    gdImageDestroy(image);
    return colours;
}

// Links of program q.cgi through configuration /t; the page goes to out.
void LinkFrom(HitDb& db, std::ostringstream& out) {
    // The record keeps the address of out and not a copy, so the stream has to live as long as
    // pages are written through db.
    db.gs.programName = "q.cgi";
    db.cs.read_from_config_file = "/t";
    db.gs.redirectStream = &out;
}

}  // namespace

// Asking for a name that starts with dim_ reads the base image named by the rest, writes the paler
// copy beside it and returns the copy's tag. The file checks therefore have to follow the call to
// Tag.
TEST(GenerateHTMLImageString, DimmedCopyBesideItsBaseWithAPalerPalette) {
    ImagePair s;
    WriteTwoColourGif(s.Picts() + "/all.gif");
    EXPECT_EQ(s.Tag("dim_all.gif"), "<img border=0 width=14 height=12 src=\"/qv/picts/dim_all.gif\">");
    ASSERT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    // White stays white and keeps its transparency. A channel of 100 is 155 short of 255, and the
    // copy is a quarter of that short: 155 / 4 is 38, and 255 - 38 gives 217.
    EXPECT_EQ(Palette(s.Picts() + "/dim_all.gif"), (std::vector<std::string>{"255 255 255*", "217 217 255"}));
    EXPECT_EQ(FileMode(s.Picts() + "/dim_all.gif"), 0640u);
    // The base is read again to show that dimming leaves its palette as it was.
    EXPECT_EQ(Palette(s.Picts() + "/all.gif"), (std::vector<std::string>{"255 255 255*", "100 100 255"}));

    // Made again each time: a changed base gives a changed copy.
    std::filesystem::remove(s.Picts() + "/dim_all.gif");
    s.Tag("dim_all.gif");
    // Palette returns an empty list for a missing file, so two colours here prove that the call
    // above wrote the copy again.
    EXPECT_EQ(Palette(s.Picts() + "/dim_all.gif").size(), 2u);

    // A base that cannot be read is an error and no tag.
    EXPECT_EQ(s.Tag("dim_none.gif"), "");
    EXPECT_TRUE(s.gs.errorFlag);
    EXPECT_EQ(s.p.ErrorText(), "{ERROR_READ_FILE}");
    // The error names the base that was looked for, none.gif, and not the dimmed name that was
    // asked for.
    EXPECT_EQ(std::string(s.gs.languageLocals["PARAM1"].c_str()), s.Picts() + "/none.gif");
}

TEST(GenerateHTMLImageString, TagsNameTheirFolderAndStayInsideTheQuotes) {
    ImagePair s;
    // There is no go.gif in the temporary folder and still no error: a plain name becomes a tag
    // without its file being read.
    EXPECT_EQ(s.Tag("go.gif"), "<img border=0 width=14 height=12 src=\"/qv/picts/go.gif\">");
    EXPECT_EQ(s.Tag("box3.gif", true), "<img border=0 width=14 height=12 src=\"/qv/SharedImages/box3.gif\">");
    // A quote in the name becomes %22 and the angle brackets %3C and %3E, so the name cannot end
    // the src attribute.
    EXPECT_EQ(s.Tag("a\"><b>.gif"), "<img border=0 width=14 height=12 src=\"/qv/picts/a%22%3E%3Cb%3E.gif\">");
    EXPECT_FALSE(s.gs.errorFlag) << s.p.ErrorText();
    EXPECT_TRUE(s.gs.barInfoLoaded);
}

TEST(GenerateItemIcons, FieldsNoGroupCanShowAreDimmedAndUnlinked) {
    // The groups put fields 1 and 2 together and field 3 alone. A row limited by page can thus be
    // shown by page and by date, while no group joins page and host.
    HitDb db("1,2;3");
    db.CountAcceptanceLog();
    const char* icons[] = {"page.gif", "date.gif", "host.gif"};
    for (long i = 0; i < 3; i++) db.cs.log_fields[i]->leafIcon = icons[i];
    std::ostringstream out;
    LinkFrom(db, out);

    PageDescriptor page(db.gs, db.cs);
    PageDescriptor row(db.gs, db.cs);
    row.SetFieldLimit(kHitPage, new FieldLimit(db.gs, db.cs, kHitPage, db.Num(kHitPage, "/d.html")));
    GenerateItemIcons_E(db.gs, db.cs, page, row);
    ASSERT_FALSE(db.gs.errorFlag) << db.TakeError();
    std::string d = std::to_string(db.Num(kHitPage, "/d.html"));
    // The spbn list has one item per field, with 1 where the row has no limit, and the number
    // after the plus is the view counted from 1. The page and date icons lead to views 1 and 2;
    // the host icon is dimmed and has no link.
    EXPECT_EQ(out.str(),
              "<a href=\"q.cgi?rfcf+%22/t%22+spbn+" + d + ",1,1+1\"><img border=0 width=14 height=12 src=\"page.gif\"></a>"
              "<a href=\"q.cgi?rfcf+%22/t%22+spbn+" + d + ",1,1+2\"><img border=0 width=14 height=12 src=\"date.gif\"></a>"
              "<img border=0 width=14 height=12 src=\"dim_host.gif\">");
}

TEST(GenerateAllIcon, RowItemAloneUnderTheNextFieldsTable) {
    LimitDb db;
    std::ostringstream out;
    LinkFrom(db, out);
    PageDescriptor page(db.gs, db.cs);
    PageDescriptor row(db.gs, db.cs);
    // The item is given by number, which is the 3 expected in the link below. The host limit that
    // follows is there to show that the links drop it.
    row.SetFieldLimit(kHitPage, new FieldLimit(db.gs, db.cs, kHitPage, 3UL));
    row.SetFieldLimit(kHitHost, new FieldLimit(db.gs, db.cs, kHitHost, db.Num(kHitHost, "1.2.3.4")));

    GenerateAllIcon_E(db.gs, db.cs, page, row, kHitPage);
    GenerateAllIcon_E(db.gs, db.cs, page, row, kHitDate);
    ASSERT_FALSE(db.gs.errorFlag) << db.TakeError();
    // For the page field the link keeps item 3 alone and goes to view 2, the date table. The row
    // has no date limit, so the second link has 1 for all three fields and goes to view 1.
    EXPECT_EQ(out.str(),
              "<a href=\"q.cgi?rfcf+%22/t%22+spbn+3,1,1+2\"><img border=0 width=14 height=12 src=\"all.gif\"></a>"
              "<a href=\"q.cgi?rfcf+%22/t%22+spbn+1,1,1+1\"><img border=0 width=14 height=12 src=\"all.gif\"></a>");
}

TEST(AddBoxToCGIPage, LegendSquareAsTableOrImage) {
    ImagePair s;
    std::ostringstream out;
    s.gs.redirectStream = &out;
    // Three bytes make one colour, so slice 0 is 010203 and slice 1 is abcdef. Slice 1 is drawn
    // with a maximum of 1, so the array needs one colour more than that maximum.
    unsigned char colours[] = {1, 2, 3, 0xab, 0xcd, 0xef};
    s.cs.pie_slice_colors = colours;
    s.cs.max_pie_chart_slices = 1;
    s.cs.use_tables_for_legend_squares = true;
    AddBoxToCGIPage_E(s.gs, s.cs, 1);
    // The same table is written with sides of 12 instead of 10 for this browser.
    s.gs.browserIsMSIE = true;
    AddBoxToCGIPage_E(s.gs, s.cs, 0);
    s.cs.use_tables_for_legend_squares = false;
    AddBoxToCGIPage_E(s.gs, s.cs, 1);
    // The array is destroyed before s, which was declared earlier, so the pointer is cleared here
    // to keep s from holding a dead address during its own teardown.
    s.cs.pie_slice_colors = nullptr;
    EXPECT_EQ(out.str(),
              "<table height=10 width=10 border=1 cellspacing=0 cellpadding=0>\n<tr>\n"
              "<td bgcolor=abcdef width=10 height=10><spacer type=block width=10 height=10></td>\n</tr>\n</table>\n"
              "<table height=12 width=12 border=1 cellspacing=0 cellpadding=0>\n<tr>\n"
              "<td bgcolor=010203 width=12 height=12><spacer type=block width=12 height=12></td>\n</tr>\n</table>\n"
              "<img border=0 width=14 height=12 src=\"/qv/SharedImages/box1.gif\">");
}
