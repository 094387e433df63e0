// The gd layer: size checks, failures through the error flag, gd's messages
// on the debug stream, the image file writer.
#include "graphs/gd_layer.h"

#include <cstdio>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "graphs/image_writer.h"
#include "test_support.h"

// The limit of 10000 holds for each side separately and includes 10000 itself. A refusal returns
// null and sets the error flag.
TEST(GdLayer, ImagesOverTenThousandPixelsAreRefusedBeforeGdIsCalled) {
    struct Case {
        // The sizes are 64-bit because gd takes int: the low 32 bits of 1 << 40 are all zero, so
        // narrowing it before the check would make it look like a width of 0, which is accepted.
        int64_t width, height;
        bool made;
    } cases[] = {
        {564, 250, true},  {10000, 1, true},  {1, 10000, true},  {10001, 1, false},
        {1, 10001, false}, {INT64_C(1) << 40, 5, false},  {0, 0, true},  // no pixels: one pixel
    };
    for (const Case& c : cases) {
        TestPair p;
        gdImagePtr image = gdImageCreate_E(p.gs, p.cs, "lg.gif", c.width, c.height);
        EXPECT_EQ(image != nullptr, c.made) << c.width << "x" << c.height;
        EXPECT_EQ(p.gs.errorFlag, !c.made);
        if (image) {
            // gd itself refuses a side of 0, so a width below 1 has to be raised to 1 before the
            // call.
            EXPECT_EQ(gdImageSX(image), c.width < 1 ? 1 : c.width);
            gdImageDestroy(image);
        } else {
            EXPECT_EQ(p.ErrorText(), "{ERROR_IMAGE_TOO_LARGE}");
            EXPECT_EQ(p.Local("PARAM1"), "lg.gif");
            EXPECT_EQ(p.Local("PARAM2"), std::to_string(c.width));
            EXPECT_EQ(p.Local("PARAM3"), std::to_string(c.height));
        }
    }
}

TEST(GdLayer, DrawingCallsAndGifReadingReportThroughTheFlag) {
    TestPair p;
    gdImagePtr image = gdImageCreate_E(p.gs, p.cs, "t.gif", 10, 10);
    ASSERT_TRUE(image);
    // The first colour allocated gets index 0, which the pixels of a new palette image already
    // hold, so white becomes the background.
    int white = AllocateColor(image, 255, 255, 255);
    int red = AllocateColor(image, 300, -4, 0);  // clamped
    EXPECT_EQ(image->red[red], 255);
    EXPECT_EQ(image->green[red], 0);
    // The slanted edge runs along x + y = 9: (1, 1) adds up to 2 and is filled, (9, 9) adds up to
    // 18 and keeps the background.
    gdPoint triangle[3] = {{0, 0}, {9, 0}, {0, 9}};
    gdImageFilledPolygon_E(p.gs, p.cs, image, triangle, 3, red);
    EXPECT_EQ(gdImageGetPixel(image, 1, 1), red);
    EXPECT_EQ(gdImageGetPixel(image, 9, 9), white);
    int style[2] = {red, white};
    gdImageSetStyle_E(p.gs, p.cs, image, style, 2);
    EXPECT_TRUE(image->style);
    EXPECT_FALSE(p.gs.errorFlag) << p.ErrorText();
    gdImageDestroy(image);

    TempDir dir;
    // The six signature bytes are valid, so reading fails only on what follows them.
    ASSERT_TRUE(WriteFile(dir / "bad.gif", "GIF89a not really"));
    FILE* in = fopen((dir / "bad.gif").c_str(), "rb");
    EXPECT_EQ(gdImageCreateFromGif_E(p.gs, p.cs, in, sstring((dir / "bad.gif").c_str())), nullptr);
    // The stream still belongs to the caller after a failed read.
    fclose(in);
    EXPECT_EQ(p.ErrorText(), "{ERROR_READ_FILE}");
    EXPECT_EQ(p.Local("PARAM1"), dir / "bad.gif");
}

TEST(GdLayer, GdMessagesGoToTheDebugStream) {
    TestPair p;
    ScopedMaster master(p.gs, p.cs);
    std::ostringstream debug;
    p.gs.debugStream = &debug;
    RouteGdMessagesToDebugStream();
    // Calls gd directly, since gdImageCreate_E would raise the 0 to 1 and gd would have nothing to
    // report.
    gdImagePtr image = gdImageCreate(0, 5);  // gd complains about the size
    EXPECT_EQ(image, nullptr);
    // The stream is destroyed before p, so p must not keep pointing at it.
    p.gs.debugStream = nullptr;
    EXPECT_EQ(debug.str().rfind("gd: ", 0), 0u) << debug.str();
    EXPECT_EQ(debug.str().back(), '\n');
}

TEST(ImageWriter, GifWrittenWholeWithTheImageModeAndAFailedWriteKeepsTheOldFile) {
    TempDir dir;
    TestPair p;
    p.cs.image_file_permissions = 0640;
    gdImagePtr image = gdImageCreate(30, 20);
    gdImageColorAllocate(image, 1, 2, 3);
    WriteGifFile_E(p.gs, p.cs, image, sstring((dir / "lg.gif").c_str()), "lg.gif");
    ASSERT_FALSE(p.gs.errorFlag) << p.ErrorText();
    std::string written = ReadFile(dir / "lg.gif");
    // gd writes GIF87a when no colour is transparent; the date graph's images have a transparent
    // background and so are GIF89a.
    EXPECT_EQ(written.substr(0, 6), "GIF87a");
    // 0x3b is the GIF trailer, the last byte of a complete file.
    EXPECT_EQ(written.back(), '\x3b');
    EXPECT_EQ(FileMode(dir / "lg.gif"), 0640u);

    // The file system refuses the bytes part-way (a file size limit).
    gdImageColorAllocate(image, 4, 5, 6);
    {
        // Sixteen bytes end inside the colour table, after the 13 bytes of header and screen
        // descriptor. The colour added above makes the new bytes differ from the old, so a
        // replaced file would show.
        ScopedFileSizeLimit limit(16);
        WriteGifFile_E(p.gs, p.cs, image, sstring((dir / "lg.gif").c_str()), "lg.gif");
    }
    gdImageDestroy(image);
    EXPECT_EQ(p.ErrorText(), "{ERROR_CREATE_FILE}");
    EXPECT_EQ(p.Local("PARAM1"), "lg.gif");
    EXPECT_EQ(ReadFile(dir / "lg.gif"), written);
    // A partly written file must not stay behind under another name either.
    EXPECT_EQ(FolderNames(dir.path()), std::set<std::string>{"lg.gif"});
}
