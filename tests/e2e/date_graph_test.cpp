// The graphs of traffic over time as a browser gets them from the CGI
// program: the page, its map and image, the image itself, the reverse
// graph, too little data, every series at once, and a refused size.
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/graph_site.h"

namespace {

std::string D(const std::string& more = "") { return std::string(DateGraphQuery()) + more; }

// The one lg.gif or rclg.gif the page names, with its URL.
std::string GraphSource(const std::string& page, const char* name = "lg.gif") {
    for (const std::string& src : ImageSources(page))
        if (EndsWith(src.c_str(), (std::string("/") + name).c_str())) return src;
    return "";
}

// The left x of each bar of the page's image map, in page order.
std::vector<int> BarLefts(const std::string& page) {
    std::vector<int> lefts;
    std::regex area("<area shape=poly coords=\"([0-9]+),");
    for (std::sregex_iterator it(page.begin(), page.end(), area), end; it != end; ++it)
        lefts.push_back(std::stoi((*it)[1]));
    return lefts;
}

}  // namespace

TEST(DateGraphPage, MapImageAndSwitchOfTheGraphAndEveryImageComplete) {
    GraphSite site(FiveDayLog());
    RunResult r = site.Web(D());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string& page = r.out;

    std::regex map("<map name=linegraph.map>\n"
                   "(<area shape=poly coords=\"[0-9]+(,[0-9]+){11}\" href=\"[^\"]+\">\n){5}</map>\n");
    EXPECT_TRUE(std::regex_search(page, map)) << page;
    std::smatch image;
    std::regex tag("<center></b><p><img border=0 width=564 height=250 usemap=#linegraph.map "
                   "src=\"(/qimg/TempImages/[0-9]+/[^/\"]+/[0-9a-f]{32}/lg.gif)\">\n<br>\n</center>"
                   "<a href=\"[^\"]*gdlge\\+t\"><img border=0 width=6 height=11 src=\"[^\"]*/right.gif\"></a>"
                   " <a href=[^>]*>[^<]*</a><br>\n<p>\n");
    ASSERT_TRUE(std::regex_search(page, image, tag)) << page;

    std::string gif = ReadFile(site.ServedFile(image[1]));
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    EXPECT_EQ(GifSize(gif), "564x250");
    EXPECT_EQ(FileMode(site.ServedFile(image[1])), 0644u);

    // Every image the page names is a whole GIF of the size its tag gives.
    for (const std::string& src : ImageSources(page)) {
        std::string bytes = ReadFile(site.ServedFile(src));
        ASSERT_FALSE(bytes.empty()) << src;
        EXPECT_EQ(bytes.back(), '\x3b') << src;
        EXPECT_NE(GifSize(bytes), "") << src;
    }
    EXPECT_EQ(GifSize(ReadFile(site.folder / "www/picts/right.gif")), "6x11");
    // Nothing under the server folder is left half-written or open to others.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(site.folder / "www")) {
        EXPECT_EQ(FileMode(entry.path().string()) & 022, 0u) << entry.path();
        EXPECT_NE(entry.path().filename().string().rfind(".qvtmp", 0), 0u) << entry.path();
    }

    // Each run draws into a folder of its own, even within one second.
    RunResult again = site.Web(D());
    ASSERT_EQ(again.status, 0);
    std::string first = GraphSource(page), second = GraphSource(again.out);
    ASSERT_NE(second, "");
    EXPECT_NE(first, second);
    EXPECT_EQ(GifSize(ReadFile(site.ServedFile(first))), "564x250") << "the first run's graph stays";
}

TEST(DateGraphPage, ReverseGraphTheImageAnswerAndRequestedSizes) {
    GraphSite site(FiveDayLog());
    RunResult reverse = site.Web(D("+sb+reverse-chronological"));
    ASSERT_EQ(reverse.status, 0) << reverse.out << reverse.err;
    std::string src = GraphSource(reverse.out, "rclg.gif");
    ASSERT_NE(src, "") << reverse.out;
    EXPECT_EQ(GifSize(ReadFile(site.ServedFile(src))), "564x250");
    EXPECT_FALSE(Contains(reverse.out, "gdlge")) << "no flip link under the reverse graph";

    // The image answer: a length header, the type, and the image drawn.
    RunResult image = site.Web(D("+gi+t"));
    ASSERT_EQ(image.status, 0) << image.err;
    std::smatch header;
    ASSERT_TRUE(std::regex_search(image.out, header, std::regex("^Content-Length: ([0-9]+)\nContent-type: image/gif\n\n")))
        << image.out.substr(0, 200);
    std::string body = image.out.substr(header.length());
    EXPECT_EQ(body.size(), std::stoul(header[1]));
    EXPECT_EQ(body.substr(0, 6), "GIF89a");
    EXPECT_EQ(GifSize(body), "564x250");
    EXPECT_FALSE(FilesHolding(site.folder / "www/TempImages", body).empty());

    // However many latest points the equation leaves out, the graph is drawn.
    RunResult ignored = site.Web(D("+ilpfe+4"));
    ASSERT_EQ(ignored.status, 0);
    EXPECT_EQ(GifSize(ReadFile(site.ServedFile(GraphSource(ignored.out)))), "564x250") << ignored.out;

    // A request's width is lowered to what a page may ask for.
    RunResult wide = site.Web(D("+dlgw+100000"));
    ASSERT_EQ(wide.status, 0);
    EXPECT_EQ(GifSize(ReadFile(site.ServedFile(GraphSource(wide.out)))), "2164x250") << wide.out;

    // A configuration may ask for a size past what any image may have: a
    // whole error page, no image.
    std::string config = ReadFile(site.folder / "QuorvelInfo/Configs/site");
    ASSERT_TRUE(WriteFile(site.folder / "QuorvelInfo/Configs/site", config + "\ndlgw 100000\n"));
    wide = site.Web(D());
    EXPECT_EQ(wide.status, 0);
    EXPECT_TRUE(Contains(wide.out, "10000 by 10000")) << wide.out;
    EXPECT_TRUE(Contains(wide.out, "</html>"));
    EXPECT_FALSE(Contains(wide.out, "linegraph"));
}

TEST(DateGraphPage, TooFewDaysForTheGraphOrForTheEquation) {
    // Every line of the one day at one moment: a single row.
    GraphSite one(Line("10.0.0.1", "07/Mar/2001:10:00:00", "/a.html", 100) +
                  Line("10.0.0.2", "07/Mar/2001:10:00:00", "/b.html", 100));
    RunResult r = one.Web(D());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "<center>[ Not enough data points to plot line graph ]</center>")) << r.out;
    EXPECT_EQ(GraphSource(r.out), "");

    GraphSite two(MarchLog({{7, 4}, {8, 2}}));
    RunResult equation = two.Web(D("+gdlge+t"));
    ASSERT_EQ(equation.status, 0) << equation.out << equation.err;
    EXPECT_EQ(GifSize(ReadFile(two.ServedFile(GraphSource(equation.out)))), "564x250") << equation.out;
    EXPECT_TRUE(Contains(equation.out, "<center>[ Not enough data points to compute equation ]</center>"));
}

TEST(DateGraphPage, EverySeriesOfEveryDayOfAMonth) {
    std::map<int, int> days;
    for (int day = 1; day <= 31; day++) days[day] = day % 5 + 2;
    GraphSite site(MarchLog(days));
    RunResult r = site.Web(D("+svcg+t+svbg+t+sbcg+t+sbbg+t"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string src = GraphSource(r.out);
    ASSERT_NE(src, "") << r.out;
    EXPECT_EQ(GifSize(ReadFile(site.ServedFile(src))), "564x430");
    EXPECT_TRUE(Contains(r.out, "width=564 height=430"));
}

TEST(DateGraphPage, EquationOfTheGrowthBelowTheGraph) {
    GraphSite site(FiveDayLog());
    RunResult r = site.Web(D("+gdlge+t"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::regex equation(
        "Equation of graph: <i>page views</i> = [0-9]+\\.[0-9]{2}\\*\n?<i>day</i><sup><font size=-1>-?[0-9]+\\.[0-9]{2}"
        "</font></sup><br>");
    EXPECT_TRUE(std::regex_search(r.out, equation)) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\\((less than|more than|approximately) linear growth, average of "
                                                    "[0-9]+\\.[0-9]{2} page views per day\\)")))
        << r.out;
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("Closeness of equation fit \\(<i>r</i><sup><font size=-1>2</font></sup>\\): "
                          "[0-9]+\\.[0-9]{2}%")))
        << r.out;
}

// Four days in the middle of a month: on the page of all the data they fill
// the graph; on the page of their month they stand where they fall in it.
TEST(DateGraphPage, AllTheDataFillsTheAxisAndAMonthPageStartsOnTheFirst) {
    GraphSite site(MarchLog({{17, 3}, {18, 5}, {19, 4}, {20, 6}}));
    RunResult all = site.Web(D());
    ASSERT_EQ(all.status, 0) << all.out << all.err;
    std::vector<int> lefts = BarLefts(all.out);
    ASSERT_EQ(lefts.size(), 4u) << all.out;
    // The panel starts at 82; each day takes a quarter of its 400 pixels.
    EXPECT_EQ(lefts[0], 84) << all.out;
    EXPECT_GT(lefts[1] - lefts[0], 90);

    // The month's limits, as its calendar heading links to them.
    RunResult calendar = site.Web("rfcf+site+cm+vs+asv+calendar");
    std::smatch limits;
    const std::regex heading("\\+spbn\\+([0-9,]+)\\+1\\+asv\\+overview\">March 2001<");
    ASSERT_TRUE(std::regex_search(calendar.out, limits, heading)) << calendar.out;
    RunResult month = site.Web(D("+spbn+" + limits[1].str() + "+1"));
    ASSERT_EQ(month.status, 0) << month.out << month.err;
    ASSERT_TRUE(Contains(month.out, "during Mar/2001")) << month.out;
    lefts = BarLefts(month.out);
    ASSERT_EQ(lefts.size(), 4u) << month.out;
    // Sixteen days of March go before the 17th: about 16/20 of the axis.
    EXPECT_GT(lefts[0], 380) << month.out;
    EXPECT_LT(lefts[1] - lefts[0], 25);
}
