#include "log/browser_os.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "foundation/temp_string.h"
#include "test_support.h"

namespace {

struct AgentCase {
    const char* agent;
    const char* type;
    const char* version;
    const char* system;
    const char* agentText;
};

const AgentCase kAgentCases[] = {
    // The program name before "/" with "Mozilla" renamed; the comment names the system.
    {"Mozilla/4.04 [en] (Win95; I)", "Netscape Navigator", "4.04", "Windows 95",
     "Netscape Navigator 4.04 (Windows 95)"},
    // A comment part may override the program and its version.
    {"Mozilla/4.0 (compatible; MSIE 4.01; Windows 98)", "Internet Explorer", "4.01", "Windows 98",
     "Internet Explorer 4.01 (Windows 98)"},
    {"Mozilla/4.61 [en] (X11; I; Linux 2.2.5 i686)", "Netscape Navigator", "4.61", "Linux",
     "Netscape Navigator 4.61 (Linux)"},
    {"-", "unspecified", "unknown", "unspecified", "unspecified (unspecified)"},
    // Nothing recognised: the agent keeps its own text.
    {"just a robot", "unknown", "unknown", "unknown", "just a robot"},
    // Of the capital letters only Z belongs to a version.
    {"Mozilla/4.0B2 (Macintosh; I; PPC)", "Netscape Navigator", "4.0", "Power Macintosh",
     "Netscape Navigator 4.0 (Power Macintosh)"},
    {"Tool/2.1Zb-x", "Tool", "2.1Zb", "unknown", "Tool 2.1Zb"},
    // Names followed by a blank instead of "/".
    {"SiteSweeper 2.1 (Unix)", "SiteSweeper", "2.1", "Other Unix", "SiteSweeper 2.1 (Other Unix)"},
    {"Cold Fusion 4", "Cold Fusion", "4", "unknown", "Cold Fusion 4"},
    {"Scanner x", "Scanner", "x", "unknown", "Scanner x"},
    // Without "/" or a known prefix the comment is not read.
    {"Robot (Linux)", "unknown", "unknown", "unknown", "Robot (Linux)"},
    // An empty version after "/".
    {"Agent/ (WinNT)", "Agent", "unknown", "Windows NT", "Agent (Windows NT)"},
    // "Win" parts other than the three named systems are kept as written.
    {"Mozilla/4.0 (compatible; MSIE 5.0; Windows 2000)", "Internet Explorer", "5.0", "Windows 2000",
     "Internet Explorer 5.0 (Windows 2000)"},
    {"Mozilla/4.0 (compatible; MSIE 4.0; AOL 4.0; Windows 95)", "America Online", "4.0", "Windows 95",
     "America Online 4.0 (Windows 95)"},
    // A part "MSIE" too short to hold a version leaves it empty.
    {"Mozilla/3.0 (MSIE)", "Internet Explorer", "", "unknown", "Internet Explorer "},
    {"Mozilla/3.0 (Mac_68K)", "Netscape Navigator", "3.0", "Macintosh/68K",
     "Netscape Navigator 3.0 (Macintosh/68K)"},
    {"x/1 (SunOS 5.6)", "x", "1", "SunOS", "x 1 (SunOS)"},
    {"x/1 (OSF1)", "x", "1", "Digital UNIX", "x 1 (Digital UNIX)"},
    {"x/1 (HP-UX B.10)", "x", "1", "HP/UX", "x 1 (HP/UX)"},
    {"x/1 (OS/2; Macintosh)", "x", "1", "Macintosh", "x 1 (Macintosh)"},
    // A part ends at the next ";" even past ")"; nothing after ")" starts a part.
    {"x/1 (Linux) extra; IRIX", "x", "1", "Linux", "x 1 (Linux)"},
    // Later parts override earlier ones.
    {"x/1 (Linux; FreeBSD)", "x", "1", "FreeBSD", "x 1 (FreeBSD)"},
    // Without ")" the comment runs to the end of the agent.
    {"x/1 (I; BeOS", "x", "1", "BeOS", "x 1 (BeOS)"},
    // Two semicolons in a row give an empty part, which matches nothing; the
    // part after it starts one character later, as after "; ".
    {"x/1 (Win95;;AIX)", "x", "1", "Windows 95", "x 1 (Windows 95)"},
    {"x/1 (;)", "x", "1", "unknown", "x 1"},
    // Special texts anywhere in the agent.
    {"Mozilla/3.0 WebTV/1.2 (compatible)", "Netscape Navigator", "3.0", "WebTV",
     "Netscape Navigator 3.0 (WebTV)"},
    {"Microsoft URL Control - 6.00", "Microsoft URL Control", "unknown", "unknown", "Microsoft URL Control"},
    {"the CheckUrl probe", "CheckUrl", "unknown", "unknown", "CheckUrl"},
    // A separator at the very end: no version, nothing read beyond the text.
    {"Tail/", "Tail", "unknown", "unknown", "Tail"},
    {"", "unknown", "unknown", "unknown", ""},
};

}  // namespace

TEST(BrowserOsRecognize, AgentTable) {
    TestPair p;
    for (const AgentCase& c : kAgentCases) {
        SCOPED_TRACE(c.agent);
        // A heap copy sized exactly, so the sanitizer sees any read past the end.
        std::string owned(c.agent);
        char* agent = new char[owned.size() + 1];
        memcpy(agent, owned.c_str(), owned.size() + 1);
        BrowserInfo info = RecognizeBrowser_E(p.gs, p.cs, agent);
        ASSERT_FALSE(p.gs.errorFlag);
        EXPECT_STREQ(info.type, c.type);
        EXPECT_STREQ(info.version, c.version);
        EXPECT_STREQ(info.operatingSystem, c.system);
        ASSERT_NE(info.agentText, nullptr);
        EXPECT_STREQ(info.agentText, c.agentText);
        // The agent text is a fresh copy, never the caller's own buffer.
        EXPECT_NE(info.agentText, agent);
        delete[] agent;
    }
}

TEST(BrowserOsRecognize, PendingErrorReturnsAtOnce) {
    TestPair p;
    p.gs.errorFlag = true;
    BrowserInfo info = RecognizeBrowser_E(p.gs, p.cs, "Mozilla/4.04 (Win95)");
    EXPECT_STREQ(info.type, "unknown");
    EXPECT_STREQ(info.operatingSystem, "unknown");
    EXPECT_EQ(info.agentText, nullptr);
    p.gs.errorFlag = false;
}

TEST(BrowserOsRecognize, NullAgentIsEmpty) {
    TestPair p;
    BrowserInfo info = RecognizeBrowser_E(p.gs, p.cs, nullptr);
    ASSERT_NE(info.agentText, nullptr);
    EXPECT_STREQ(info.agentText, "");
    EXPECT_STREQ(info.type, "unknown");
}
