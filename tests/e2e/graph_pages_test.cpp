// Pie charts on table pages as a browser gets them from a CGI run of the real
// program: the maps, the cells, the image files behind them and the refusal
// of an image too large to make.
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gd.h>
#include <gtest/gtest.h>

#include "e2e/stats_site.h"
#include "e2e/web_request.h"
#include "graphs/gif_file.h"

namespace {

namespace fs = std::filesystem;

// Combined lines, status 200: 3 to 7 a day on 1-5 March 2001 over five pages.
std::string FiveDayLog() {
    const char* pages[] = {"/index.html", "/news.html", "/about.html", "/shop.html", "/help.html"};
    std::string log;
    int n = 0;
    for (int day = 1; day <= 5; day++) {
        int hits = 3 + (day * 3) % 5;
        for (int i = 0; i < hits; i++, n++) {
            char line[256];
            snprintf(line, sizeof line,
                     "10.0.0.%d - - [%02d/Mar/2001:%02d:%02d:00 +0000] \"GET %s HTTP/1.0\" 200 %d "
                     "\"http://www.example.com/\" \"qtest/1\"\n",
                     n % 4 + 1, day, 8 + i, n % 60, pages[(n * 2 + day) % 5], 1000 + 137 * n);
            log += line;
        }
    }
    return log;
}

const StatsSite& Site() {
    static StatsSite site(FiveDayLog());
    return site;
}

const std::string kP = "rfcf+t+cm+vs+asv+%22top+pages+and+directories%22";

// The file under the site's www/ folder that an image URL below /qv/ names.
std::string ImageFile(const std::string& url) { return Site().folder / ("www/" + url.substr(4)); }

// The image maps of a page by name, each as the text between <map> and </map>.
std::string MapOf(const std::string& page, const std::string& name) {
    size_t at = page.find("<map name=" + name + ">\n");
    if (at == std::string::npos) return "";
    return page.substr(at, page.find("</map>\n", at) - at);
}

}  // namespace

TEST(PieChartE2E, TablePagesShowLinkedPiesOfHitsAndBytes) {
    RunResult r = Site().Web(kP);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& page = r.out;
    std::smatch cell;
    ASSERT_TRUE(std::regex_search(page, cell,
                                  std::regex("<img border=0 width=200 height=120 src=\"(/qv/TempImages/[0-9]+/[^/]+/"
                                             "[0-9a-f]{32}/)hpc\\.gif\" usemap=#hpie\\.map>")))
        << page;
    std::string folder = cell[1];
    EXPECT_TRUE(Contains(page, "<img border=0 width=200 height=120 src=\"" + folder + "bpc.gif\" usemap=#bpie.map>"));
    EXPECT_TRUE(Contains(page, "<tr><td align=center bgcolor=d0d0ff>")) << page;
    EXPECT_TRUE(Contains(page, "<tr><td align=center bgcolor=d0ffd0>")) << page;
    for (const char* map : {"hpie.map", "bpie.map"}) {
        std::string text = MapOf(page, map);
        // One area per row, each linking to the row's page.
        EXPECT_EQ(Occurrences(text, "<area shape=poly coords=\""), 5u) << map << "\n" << page;
        EXPECT_EQ(Occurrences(text, "\" href=\"quorvel?rfcf+%22QuorvelInfo/TempConfigs/"), 5u) << text;
        EXPECT_EQ(Occurrences(text, "+spbn+"), 5u) << text;
    }
    for (const char* pie : {"hpc.gif", "bpc.gif"}) {
        Gif gif(ImageFile(folder + pie));
        EXPECT_EQ(gif.Size(), "200x120") << pie;
        EXPECT_EQ(gif.Version(), "GIF89a") << pie;
        EXPECT_EQ(FileMode(ImageFile(folder + pie)), 0644u) << pie;
    }
    // After outline, line and background: slice 0 lit from above, with the
    // light direction of the options made a unit vector.
    EXPECT_EQ(Gif(ImageFile(folder + "hpc.gif")).Colour(3), "85 85 214");

    RunResult flat = Site().Web(kP + "+u3g+f");
    ASSERT_EQ(flat.status, 0) << flat.err;
    std::smatch flatCell;
    ASSERT_TRUE(std::regex_search(flat.out, flatCell, std::regex("width=200 height=100 src=\"(/qv/[^\"]+hpc\\.gif)\"")))
        << flat.out;
    EXPECT_EQ(Gif(ImageFile(flatCell[1])).Size(), "200x100");

    RunResult plain = Site().Web(kP + "+mpcsc+f");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(Contains(plain.out, "hpc.gif\">")) << plain.out;
    EXPECT_FALSE(Contains(plain.out, "<map")) << plain.out;
    EXPECT_FALSE(Contains(plain.out, "usemap")) << plain.out;
}

TEST(PieChartE2E, EveryImageOfThePageIsACompleteGifOfItsTagSize) {
    RunResult r = Site().Web(kP);
    ASSERT_EQ(r.status, 0) << r.err;
    std::regex tag("<img border=0 width=([0-9]+) height=([0-9]+) src=\"(/qv/[^\"]+)\"");
    std::set<std::string> seen;
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), tag), end; it != end; ++it) {
        std::string url = (*it)[3];
        if (!seen.insert(url).second) continue;
        Gif gif(ImageFile(url));
        ASSERT_TRUE(gif.image) << url;
        EXPECT_EQ(gif.bytes.back(), '\x3b') << url;
        EXPECT_EQ(gif.Size(), (*it)[1].str() + "x" + (*it)[2].str()) << url;
    }
    // The pies, the icons and the spacer.
    EXPECT_GE(seen.size(), 7u) << r.out;
    EXPECT_EQ(seen.count("/qv/picts/blank.gif"), 1u) << r.out;

    // Nothing the program wrote may be changed by others or is left half-made.
    for (auto& entry : fs::recursive_directory_iterator(Site().folder / "www")) {
        struct stat info;
        ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 022, 0u) << entry.path();
        EXPECT_FALSE(StartsWith(entry.path().filename().string(), ".qvtmp-")) << entry.path();
    }
}

TEST(PieChartE2E, APieTooLargeToMakeGivesACompleteErrorPage) {
    // A request's width is lowered to what a page may ask for.
    RunResult r = Site().Web(kP + "+pcw+20000");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(Contains(r.out, "10000 by 10000")) << r.out;
    EXPECT_TRUE(Contains(r.out, " width=2000 ")) << r.out;

    // A configuration may ask for more than any image may have.
    std::string config = ReadFile(Site().folder / "QuorvelInfo/Configs/t");
    ASSERT_TRUE(WriteFile(Site().folder / "QuorvelInfo/Configs/widepie", config + "\npcw 20000\n"));
    r = Site().Web("rfcf+widepie+cm+vs+asv+%22top+pages+and+directories%22");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "10000 by 10000")) << r.out;
    EXPECT_TRUE(Contains(r.out, "20000 by 120")) << r.out;
    EXPECT_FALSE(Contains(r.out, "<img")) << r.out;
    EXPECT_TRUE(Contains(r.out, "</html>")) << r.out;
}
