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
    // Agents from before today's browsers keep the older names: an early
    // Safari has no "Version/", a Presto Opera no "Safari/".
    {"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)", "Internet Explorer", "6.0", "Windows NT 5.1",
     "Internet Explorer 6.0 (Windows NT 5.1)"},
    {"Mozilla/5.0 (Macintosh; U; PPC Mac OS X; en-us) AppleWebKit/85.7 Safari/85.5", "Netscape Navigator", "5.0",
     "Macintosh", "Netscape Navigator 5.0 (Macintosh)"},
    {"Opera/9.80 (Windows NT 6.1; U; en) Presto/2.12.388 Version/12.16", "Opera", "9.80", "Windows NT 6.1",
     "Opera 9.80 (Windows NT 6.1)"},
};

// Today's agents: type, version and system; the agent text only where it
// shows something the three do not.
const AgentCase kCurrentAgentCases[] = {
    // Chrome on each system; its agent also says "Safari".
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
     "Safari/537.36",
     "Chrome", "120.0", "Windows 10/11", "Chrome 120.0 (Windows 10/11)"},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/119.0.0.0 "
     "Safari/537.36",
     "Chrome", "119.0", "macOS", nullptr},
    {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36",
     "Chrome", "120.0", "Linux", nullptr},
    {"Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.6099.144 Mobile "
     "Safari/537.36",
     "Chrome", "120.0", "Android", "Chrome 120.0 (Android)"},
    {"Mozilla/5.0 (X11; CrOS x86_64 14541.0.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
     "Safari/537.36",
     "Chrome", "120.0", "ChromeOS", nullptr},
    {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "CriOS/120.0.6099.119 Mobile/15E148 Safari/604.1",
     "Chrome", "120.0", "iOS", nullptr},
    {"Mozilla/5.0 (iPad; CPU OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "CriOS/120.0.6099.119 Mobile/15E148 Safari/604.1",
     "Chrome", "120.0", "iPadOS", nullptr},
    // Older Windows keep the system as written, not the "Win64" part after it.
    {"Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/45.0.2454.101 "
     "Safari/537.36",
     "Chrome", "45.0", "Windows NT 6.1", nullptr},
    {"Mozilla/5.0 (Windows NT 6.3; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/44.0.2403.157 "
     "Safari/537.36",
     "Chrome", "44.0", "Windows NT 6.3", nullptr},
    // Firefox.
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:121.0) Gecko/20100101 Firefox/121.0", "Firefox", "121.0",
     "Windows 10/11", nullptr},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10.15; rv:120.0) Gecko/20100101 Firefox/120.0", "Firefox", "120.0",
     "macOS", nullptr},
    {"Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0", "Firefox", "121.0", "Linux",
     nullptr},
    {"Mozilla/5.0 (Android 14; Mobile; rv:121.0) Gecko/121.0 Firefox/121.0", "Firefox", "121.0", "Android", nullptr},
    {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) FxiOS/121.0 "
     "Mobile/15E148 Safari/605.1.15",
     "Firefox", "121.0", "iOS", nullptr},
    {"Mozilla/5.0 (Windows NT 6.1; rv:40.0) Gecko/20100101 Firefox/40.0", "Firefox", "40.0", "Windows NT 6.1",
     nullptr},
    // Safari: the version is that of "Version/", not of "Safari/". An iPad
    // from iPadOS 13 on asks for desktop pages with exactly the Mac agent, so
    // such hits count as macOS.
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.2.1 "
     "Safari/605.1.15",
     "Safari", "17.2", "macOS", "Safari 17.2 (macOS)"},
    {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_2_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "Version/17.2 Mobile/15E148 Safari/604.1",
     "Safari", "17.2", "iOS", nullptr},
    {"Mozilla/5.0 (iPad; CPU OS 16_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.6 "
     "Mobile/15E148 Safari/604.1",
     "Safari", "16.6", "iPadOS", nullptr},
    // Before iPadOS an iPad ran iOS.
    {"Mozilla/5.0 (iPad; CPU OS 9_3_5 like Mac OS X) AppleWebKit/601.1.46 (KHTML, like Gecko) Version/9.0 "
     "Mobile/13G36 Safari/601.1",
     "Safari", "9.0", "iOS", nullptr},
    {"Mozilla/5.0 (iPod touch; CPU iPhone OS 12_5_7 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "Version/12.1.2 Mobile/15E148 Safari/604.1",
     "Safari", "12.1", "iOS", nullptr},
    // Edge, Opera and Samsung Internet also say "Chrome" and "Safari".
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
     "Safari/537.36 Edg/120.0.2210.91",
     "Edge", "120.0", "Windows 10/11", nullptr},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/70.0.3538.102 "
     "Safari/537.36 Edge/18.19045",
     "Edge", "18.19045", "Windows 10/11", nullptr},
    {"Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile "
     "Safari/537.36 EdgA/120.0.2210.115",
     "Edge", "120.0", "Android", nullptr},
    {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 "
     "EdgiOS/120.0.2210.126 Mobile/15E148 Safari/605.1.15",
     "Edge", "120.0", "iOS", nullptr},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
     "Safari/537.36 OPR/106.0.0.0",
     "Opera", "106.0", "Windows 10/11", nullptr},
    {"Mozilla/5.0 (Linux; Android 10; VOG-L29) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile "
     "Safari/537.36 OPR/79.2.4195.76940",
     "Opera", "79.2", "Android", nullptr},
    {"Mozilla/5.0 (Linux; Android 13; SAMSUNG SM-S918B) AppleWebKit/537.36 (KHTML, like Gecko) SamsungBrowser/23.0 "
     "Chrome/115.0.0.0 Mobile Safari/537.36",
     "Samsung Internet", "23.0", "Android", "Samsung Internet 23.0 (Android)"},
    // Android's WebView: "wv" in the comment, or (before Android 5) "Version/"
    // beside "Chrome/"; the older built-in browser has "Version/" alone.
    {"Mozilla/5.0 (Linux; Android 13; SM-G991B Build/TP1A.220624.014; wv) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Version/4.0 Chrome/120.0.6099.144 Mobile Safari/537.36",
     "Android WebView", "120.0", "Android", nullptr},
    {"Mozilla/5.0 (Linux; Android 4.4.2; Nexus 5 Build/KOT49H) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 "
     "Chrome/30.0.0.0 Mobile Safari/537.36",
     "Android WebView", "30.0", "Android", nullptr},
    {"Mozilla/5.0 (Linux; U; Android 4.0.3; ko-kr; LG-L160L Build/IML74K) AppleWebKit/534.30 (KHTML, like Gecko) "
     "Version/4.0 Mobile Safari/534.30",
     "Android Browser", "4.0", "Android", nullptr},
    // Internet Explorer 11 has no "MSIE" part; its version is "rv:".
    {"Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko", "Internet Explorer", "11.0",
     "Windows 10/11", "Internet Explorer 11.0 (Windows 10/11)"},
    {"Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko", "Internet Explorer", "11.0", "Windows NT 6.1",
     nullptr},
    {"Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2; Win64; x64; Trident/6.0)", "Internet Explorer", "10.0",
     "Windows NT 6.2", nullptr},
    // The phone names Android and iPhone too.
    {"Mozilla/5.0 (Mobile; Windows Phone 8.1; Android 4.0; ARM; Trident/7.0; Touch; rv:11.0; IEMobile/11.0; NOKIA; "
     "Lumia 635) like iPhone OS 7_0_3 Mac OS X AppleWebKit/537 (KHTML, like Gecko) Mobile Safari/537",
     "Internet Explorer", "11.0", "Windows Phone 8.1", nullptr},
    // Crawlers by their own names, before the browser they may pose as; the
    // system a crawler claims is not counted.
    {"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)", "Googlebot", "2.1", "unknown",
     "Googlebot 2.1"},
    {"Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/120.0.6099.71 Mobile Safari/537.36 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
     "Googlebot", "2.1", "unknown", "Googlebot 2.1"},
    {"Googlebot-Image/1.0", "Googlebot", "1.0", "unknown", nullptr},
    {"Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)", "bingbot", "2.0", "unknown",
     nullptr},
    {"Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm) "
     "Chrome/116.0.1938.76 Safari/537.36",
     "bingbot", "2.0", "unknown", nullptr},
    {"Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots)", "YandexBot", "3.0", "unknown", nullptr},
    {"Mozilla/5.0 (compatible; Baiduspider/2.0; +http://www.baidu.com/search/spider.html)", "Baiduspider", "2.0",
     "unknown", nullptr},
    {"DuckDuckBot/1.1; (+http://duckduckgo.com/duckduckbot.html)", "DuckDuckBot", "1.1", "unknown", nullptr},
    {"Mozilla/5.0 (compatible; DuckDuckBot-Https/1.1; https://duckduckgo.com/duckduckbot)", "DuckDuckBot", "1.1",
     "unknown", nullptr},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/13.1.1 "
     "Safari/605.1.15 (Applebot/0.1; +http://www.apple.com/go/applebot)",
     "Applebot", "0.1", "unknown", nullptr},
    // Other crawlers by the name before their version; a "robot/" in a link
    // has no version and names nothing.
    {"Mozilla/5.0 (compatible; AhrefsBot/7.0; +http://ahrefs.com/robot/)", "AhrefsBot", "7.0", "unknown", nullptr},
    // A program that names itself after "compatible" in a Mozilla agent, where
    // no browser or system rule knows the name: the name up to its "/" and
    // version, a ";", ")", " (" or a link; the system it gives stays.
    {"Mozilla/5.0 (compatible; Yahoo! Slurp; http://help.yahoo.com/help/us/ysearch/slurp)", "Yahoo! Slurp",
     "unknown", "unknown", "Yahoo! Slurp"},
    {"Mozilla/5.0 (compatible; archive.org_bot +http://www.archive.org/details/archive.org_bot)", "archive.org_bot",
     "unknown", "unknown", "archive.org_bot"},
    {"Mozilla/5.0 (compatible; archive.org_bot; Wayback Machine Live Record; +http://archive.org/details/"
     "archive.org_bot)",
     "archive.org_bot", "unknown", "unknown", nullptr},
    {"Mozilla/5.0 (compatible; Ezooms/1.0; ezooms.bot@gmail.com)", "Ezooms", "1.0", "unknown", "Ezooms 1.0"},
    {"Mozilla/5.0 (compatible; MJ12bot/v1.4.5; http://www.majestic12.co.uk/bot.php?+)", "MJ12bot", "v1.4.5",
     "unknown", "MJ12bot v1.4.5"},
    {"Mozilla/5.0 (compatible; Mail.RU_Bot/Fast/2.0; +http://go.mail.ru/help/robots)", "Mail.RU_Bot", "unknown",
     "unknown", "Mail.RU_Bot"},
    {"Mozilla/5.0 (compatible; Konqueror/3.5; Linux) KHTML/3.5.10 (like Gecko)", "Konqueror", "3.5", "Linux",
     "Konqueror 3.5 (Linux)"},
    {"Mozilla/5.0 (compatible; Yahoo! Slurp) extra; more", "Yahoo! Slurp", "unknown", "unknown", nullptr},
    // Security marks are passed over; after a system part only a
    // "name/version" part names the program.
    {"Mozilla/5.0 (compatible; U; ABrowse 0.6; Syllable)", "ABrowse 0.6", "unknown", "unknown", nullptr},
    {"Mozilla/5.0 (compatible; Linux x86_64; Mail.RU_Bot/Fast/2.0; +http://go.mail.ru/help/robots)",
     "Mail.RU_Bot", "unknown", "Linux", nullptr},
    {"Mozilla/4.0 (compatible; Windows NT 5.1; SV1)", "Netscape Navigator", "4.0", "Windows NT 5.1", nullptr},
    // A name the crawler marks know, dots and all.
    {"Mozilla/5.0 (compatible; Mail.RU_Bot/2.0; +http://go.mail.ru/help/robots)", "Mail.RU_Bot", "2.0", "unknown",
     "Mail.RU_Bot 2.0"},
    {"Mozilla/5.0 (compatible; Linux x86_64; Mail.RU_Bot/2.0; +http://go.mail.ru/help/robots)", "Mail.RU_Bot", "2.0",
     "unknown", nullptr},
    // Nothing after "compatible" that could be a name; not a Mozilla agent.
    {"Mozilla/3.01 (compatible)", "Netscape Navigator", "3.01", "unknown", nullptr},
    {"Mozilla/4.0 (compatible; +http://example.com/)", "Netscape Navigator", "4.0", "unknown", nullptr},
    {"Mozilla/4.0 (compatible; Win32; WinHttp.WinHttpRequest.5)", "Netscape Navigator", "4.0",
     "WinHttp.WinHttpRequest.5", nullptr},
    {"Opera/9.0 (compatible; Tool/1.0)", "Opera", "9.0", "unknown", nullptr},
    // Real Netscape agents keep their name.
    {"Mozilla/4.7 [en] (X11; U; Linux 2.4.2 i686)", "Netscape Navigator", "4.7", "Linux",
     "Netscape Navigator 4.7 (Linux)"},
    {"Mozilla/4.08 [en] (WinNT; U ;Nav)", "Netscape Navigator", "4.08", "Windows NT", nullptr},
    {"Mozilla/4.51 [en] (X11; I; SunOS 5.7 sun4u)", "Netscape Navigator", "4.51", "SunOS", nullptr},
    // A program name ends at ";" or " (" as well as at "/".
    {"Feedfetcher-Google; (+http://www.google.com/feedfetcher.html; 1 subscribers; feed-id=728742641706423)",
     "Feedfetcher-Google", "unknown", "unknown", "Feedfetcher-Google"},
    {"Some Tool (X11; Linux) Engine/2.0", "Some Tool", "unknown", "Linux", "Some Tool (Linux)"},
    // A name without a version is no mark; the older rules name the rest.
    {"Mozilla/5.0 (Windows NT 10.0) Chrome/", "Netscape Navigator", "5.0", "Windows 10/11", nullptr},
    {"Mozilla/5.0", "Netscape Navigator", "5.0", "unknown", nullptr},
    {"curl/8.4.0", "curl", "8.4.0", "unknown", "curl 8.4.0"},
};

void CheckAgents(const AgentCase* cases, size_t count) {
    TestPair p;
    for (size_t i = 0; i < count; i++) {
        const AgentCase& c = cases[i];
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
        if (c.agentText) {
            EXPECT_STREQ(info.agentText, c.agentText);
        }
        // The agent text is a fresh copy, never the caller's own buffer.
        EXPECT_NE(info.agentText, agent);
        delete[] agent;
    }
}

}  // namespace

TEST(BrowserOsRecognize, AgentTable) { CheckAgents(kAgentCases, sizeof kAgentCases / sizeof kAgentCases[0]); }

TEST(BrowserOsRecognize, TodaysAgentsAndCrawlers) {
    CheckAgents(kCurrentAgentCases, sizeof kCurrentAgentCases / sizeof kCurrentAgentCases[0]);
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
