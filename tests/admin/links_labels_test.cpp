// Option labels with their help links, links back into the program, flip
// links and whether pages may show images.
#include "admin/links_labels.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"
#include "admin/page_text_pair.h"
#include "initialised_pair.h"
#include "reports/page_descriptor.h"

namespace {

// A console run's pair writing its page into a text.
struct LinkPair : PageTextPair<> {
    // The space in the path makes each link through the configuration file show its encoding: it
    // must come out as %22/tmp/a%20b%22.
    LinkPair() { cs.read_from_config_file = "/tmp/a b"; }
};

}  // namespace

TEST(GetCommandLabel, KnownShortcutGivesItsLabelUnknownOneAnError) {
    LinkPair p;
    std::string label = GetCommandLabel_E(p.gs, p.cs, "lp").c_str();
    EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
    EXPECT_FALSE(label.empty());
    // A label that still contains the key prefix would mean that the key was returned in place of
    // its text.
    EXPECT_EQ(label.find("OPTION_LABEL_"), std::string::npos) << label;
    // The failing lookup comes last because it leaves the error flag set, which would spoil the
    // check on the known shortcut.
    EXPECT_EQ(std::string(GetCommandLabel_E(p.gs, p.cs, "no_such_option").c_str()), "");
    EXPECT_TRUE(p.gs.errorFlag);
}

TEST(AddHelpOnLinkLabel, HelpLinkAndLockOfProtectedOptions) {
    const std::string info = "<a  TARGET=quorvel_docs  href=\"quorvel?ho+lp\"><b>i</b></a>";
    const std::string lock =
        "<a  TARGET=quorvel_docs  href=\"quorvel?ho+security_mode\"><img border=0 width=12 height=12 "
        "src=\"lock.gif\"></a>";
    // The lock follows the help link for lp but not for sdlis, and it is dropped on configpage.
    // With the documentation links off, the label comes back alone, without parentheses or a
    // newline.
    struct Case {
        bool docsLinks;
        const char* interview;
        const char* shortcut;
        std::string expected;
    } cases[] = {
        {true, "", "lp", "Label (" + info + lock + ")\n"},
        {true, "configpage", "lp", "Label (" + info + ")\n"},
        {true, "", "sdlis", "Label (<a  TARGET=quorvel_docs  href=\"quorvel?ho+sdlis\"><b>i</b></a>)\n"},
        {false, "", "lp", "Label"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        LinkPair p;
        p.cs.show_docs_links_in_stats = c.docsLinks;
        p.cs.interview_page = c.interview;
        AddHelpOnLinkLabel_E(p.gs, p.cs, c.shortcut, "Label");
        EXPECT_FALSE(p.gs.errorFlag) << p.Reported();
        EXPECT_EQ(p.Take(), c.expected);
    }
}

TEST(AddLinkStart, QuotedLinkThroughTheConfigurationFileOrToHelp) {
    LinkPair p;
    AddLinkStart_E(p.gs, p.cs, "ho+x", false);
    AddLinkEnd_E(p.gs, p.cs);
    // A help link leaves out the configuration file and opens in the documentation window instead.
    AddLinkStart_E(p.gs, p.cs, "ho+lp", true);
    // Quotes and angle brackets in the path must be percent-encoded, or they would end the href
    // attribute and start a tag. The ampersand in the command becomes &amp; for the same reason.
    // The path changes between calls, but one Take collects the text of all of them.
    p.cs.read_from_config_file = "/tmp/\"><b>";
    AddLinkStart_E(p.gs, p.cs, "x&y", false);
    EXPECT_EQ(p.Take(),
              "<a  href=\"quorvel?rfcf+%22/tmp/a%20b%22+ho+x\"></a>"
              "<a  TARGET=quorvel_docs  href=\"quorvel?ho+lp\">"
              "<a  href=\"quorvel?rfcf+%22/tmp/%22%3E%3Cb%3E%22+x&amp;y\">");
}

TEST(ImagesAvailable, ServerDirectoryWebModeAndStaticFiles) {
    LinkPair p;
    // This root lies inside the information directory. For a web request it counts as a source of
    // images only when the built-in server answers.
    std::string ownRoot = std::string(GetQuorvelInfoDirectory().c_str()) + "QuorvelRoot/";
    struct Case {
        std::string directory;
        bool web, server, online, images;
    } cases[] = {
        {"", false, false, true, false},
        {"", false, false, false, true},
        {"/srv/www/", true, false, true, true},
        {"html/quorvel", true, false, true, false},
        {"html/quorvel", true, true, true, true},
        {"html/quorvel", false, false, true, true},
        {"html/quorvel", true, false, false, true},
        {ownRoot, true, false, true, false},
        {ownRoot, true, true, true, true},
        // The built-in server serves its own root, set or not: a fresh install's pages show images.
        {"", true, true, true, true},
    };
    // One pair serves all cases, so each round must set all four inputs. For example, html/quorvel
    // gives no images for an online web request, but does once serverRequest is set or online is
    // cleared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory + (c.web ? " web" : "") + (c.server ? " server" : "") + (c.online ? "" : " offline"));
        p.cs.quorvel_server_directory = c.directory.c_str();
        p.gs.webMode = c.web;
        p.gs.serverRequest = c.server;
        p.gs.online = c.online;
        EXPECT_EQ(ImagesAvailable(p.gs, p.cs), c.images);
    }

    // Without the information directory there is nothing to serve images from.
    p.gs.webMode = p.gs.serverRequest = false;
    p.gs.online = true;
    p.cs.quorvel_server_directory = "/srv/www/";
    // The directory named here is not created. This has to come after the table, whose cases
    // expect images to be available.
    ScopedInfoDirectory missing(p.info.path() + "/missing/");
    EXPECT_FALSE(ImagesAvailable(p.gs, p.cs));
}

TEST(AddTurnDownAnnotation, FlipLinkToTheSamePage) {
    LinkPair p;
    p.cs.read_from_config_file = "/t";
    PageDescriptor page(p.gs, p.cs);
    const std::string link = "<a href=\"quorvel?rfcf+%22/t%22+";

    // The link carries the opposite of the current value: true here gives +f, and false in the
    // next call gives +t. With the first flag false and a null label, the second link stays empty
    // and no line break follows.
    AddTurnDownAnnotation_E(p.gs, p.cs, page, false, "sfiosh", true, "", nullptr);
    EXPECT_EQ(p.Take(), link + "sfiosh+f\"><img border=0 width=11 height=6 src=\"down.gif\"></a> " + link +
                            "sfiosh+f\"></a>");
    // The extra text is appended after the new value, giving sdlis+t+x+y. The label is written as
    // it stands, so its &amp; is not escaped a second time.
    AddTurnDownAnnotation_E(p.gs, p.cs, page, true, "sdlis", false, "+x+y", "Docs &amp; links");
    EXPECT_EQ(p.Take(), link + "sdlis+t+x+y\"><img border=0 width=9 height=9 src=\"uncheck.gif\"></a> " + link +
                            "sdlis+t+x+y\">Docs &amp; links</a><br>\n");
    // The first flag picks the kind of image and the value picks which one: check or uncheck when
    // it is true, down or right when it is false.
    AddTurnDownAnnotation_E(p.gs, p.cs, page, true, "sdlis", true, "", "Docs");
    EXPECT_NE(p.Take().find("width=9 height=9 src=\"check.gif\""), std::string::npos);
    AddTurnDownAnnotation_E(p.gs, p.cs, page, false, "sdlis", false, "", "Docs");
    EXPECT_NE(p.Take().find("width=6 height=11 src=\"right.gif\""), std::string::npos);
    EXPECT_FALSE(p.gs.errorFlag) << p.Reported();

    // The option's own label when none is given; an unknown option stops after the image.
    AddTurnDownAnnotation_E(p.gs, p.cs, page, true, "sdlis", false, "", nullptr);
    std::string own = p.Take();
    std::string label = GetCommandLabel_E(p.gs, p.cs, "sdlis").c_str();
    EXPECT_TRUE(EndsWith(own, ("\">" + label + "</a><br>\n").c_str())) << own;
    AddTurnDownAnnotation_E(p.gs, p.cs, page, true, "no_such_option", false, "", nullptr);
    EXPECT_TRUE(p.gs.errorFlag);
    EXPECT_TRUE(EndsWith(p.Take(), "src=\"uncheck.gif\"></a> "));
    // The failure above was intended. Its flag is cleared so that the empty output below comes
    // from online being false and not from an earlier error.
    p.gs.errorFlag = false;
    p.Reported();

    // Static report files get no flip links.
    p.gs.online = false;
    AddTurnDownAnnotation_E(p.gs, p.cs, page, true, "sdlis", true, "", "Docs");
    EXPECT_EQ(p.Take(), "");
}
