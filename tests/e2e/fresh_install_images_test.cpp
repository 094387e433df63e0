// A fresh install as a new user meets it: the built-in server in an empty
// folder, the first password chosen with Quick Start over a log of four days,
// then every link of the new configuration's pages followed two clicks deep.
// Every page answers 200, and every image a page names answers 200 with a GIF.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/admin_site.h"
#include "foundation/html_escape.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A few hundred combined lines over 17 to 20 May 2026 from a dozen hosts,
// with today's browsers and crawlers, some referrers and a few 404s.
std::string FourDaysLog() {
    const char* agents[] = {
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
        "Safari/537.36",
        "Mozilla/5.0 (X11; Linux x86_64; rv:125.0) Gecko/20100101 Firefox/125.0",
        "Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Version/17.4 Mobile/15E148 Safari/604.1",
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
        "Safari/537.36 Edg/124.0.2478.51",
        "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.6367.82 "
        "Mobile Safari/537.36",
        "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
        "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)",
        "curl/8.5.0"};
    const char* pages[] = {"/", "/index.html", "/about.html", "/shop/cart.html", "/shop/item.html", "/blog/post1.html"};
    const char* referrers[] = {"-", "http://www.example.com/", "https://search.example.org/?q=shop+items"};
    std::string log;
    for (int i = 0; i < 240; i++) {
        char line[512];
        snprintf(line, sizeof line, "192.0.2.%d - - [%02d/May/2026:%02d:%02d:%02d +0000] \"GET %s HTTP/1.1\" %d %d \"%s\" \"%s\"\n",
                 1 + i % 12, 17 + i / 60, (i * 7) % 24, (i * 13) % 60, i % 60, pages[i % 6], i % 29 ? 200 : 404,
                 500 + 37 * i, referrers[i % 3], agents[i % 8]);
        log += line;
    }
    return log;
}

std::string Unescaped(std::string text) {
    static const std::pair<const char*, const char*> entities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&#34;", "\""}};
    for (const auto& entity : entities)
        for (size_t at = text.find(entity.first); at != std::string::npos; at = text.find(entity.first, at + 1))
            text.replace(at, strlen(entity.first), entity.second);
    return text;
}

// The value of the attribute in each of the page's tags of that kind that
// has it, as the browser reads it. (Scanned by hand: the crawl reads
// hundreds of pages.)
std::vector<std::string> AttributeValues(const std::string& page, const std::string& tag, const std::string& name) {
    std::vector<std::string> values;
    const std::string open = "<" + tag;
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        size_t p = at + open.size();
        if (p >= page.size() || !isspace(static_cast<unsigned char>(page[p]))) continue;
        size_t end = page.find('>', p);
        if (end == std::string::npos) break;
        // Attribute by attribute: name, then a quoted or bare value.
        while (p < end) {
            while (p < end && isspace(static_cast<unsigned char>(page[p]))) p++;
            size_t nameStart = p;
            while (p < end && page[p] != '=' && !isspace(static_cast<unsigned char>(page[p]))) p++;
            std::string attribute = page.substr(nameStart, p - nameStart);
            std::string value;
            if (p < end && page[p] == '=') {
                p++;
                if (p < end && page[p] == '"') {
                    size_t close = page.find('"', p + 1);
                    if (close == std::string::npos) break;
                    value = page.substr(p + 1, close - p - 1);
                    p = close + 1;
                    if (close > end) end = page.find('>', close);
                } else {
                    size_t valueStart = p;
                    while (p < end && !isspace(static_cast<unsigned char>(page[p]))) p++;
                    value = page.substr(valueStart, p - valueStart);
                }
            }
            if (strcasecmp(attribute.c_str(), name.c_str()) == 0) {
                values.push_back(Unescaped(value));
                break;
            }
            if (p == nameStart) p++;
        }
    }
    return values;
}

// The fields a browser sends from the page's form without a click: its
// hidden and text fields, in page order.
Fields FilledFields(const std::string& page) {
    Fields fields;
    const std::regex tags("<input\\s([^>]*)>", std::regex::icase);
    for (auto it = std::sregex_iterator(page.begin(), page.end(), tags); it != std::sregex_iterator(); ++it) {
        std::string tag = "<input " + (*it)[1].str() + ">";
        std::vector<std::string> type = AttributeValues(tag, "input", "type"), name = AttributeValues(tag, "input", "name"),
                                 value = AttributeValues(tag, "input", "value");
        if (!type.empty() && (type[0] == "hidden" || type[0] == "text") && !name.empty())
            fields.emplace_back(name[0], value.empty() ? "" : value[0]);
    }
    return fields;
}

// The page's form as a browser posts it, the named fields filled in.
std::string Posted(const std::string& page, const Fields& named) {
    Fields fields;
    for (const auto& field : FilledFields(page)) {
        bool replaced = false;
        for (const auto& given : named) replaced = replaced || given.first == field.first;
        if (!replaced) fields.push_back(field);
    }
    fields.insert(fields.end(), named.begin(), named.end());
    std::string body;
    for (const auto& field : fields)
        body += (body.empty() ? "" : "&") + field.first + "=" + PercentEncode(field.second.c_str()).c_str();
    return body;
}

struct Answer {
    std::string status, type, body;
};

// An answer's status line, content type and body. Head lines may end in a
// bare line feed.
Answer Split(const std::string& raw) {
    Answer answer;
    size_t end = raw.find("\n\r\n"), skip = 3;
    size_t bare = raw.find("\n\n");
    if (bare < end) end = bare, skip = 2;
    std::string head = raw.substr(0, end) + "\n";
    answer.body = end == std::string::npos ? "" : raw.substr(end + skip);
    answer.status = head.substr(0, head.find_first_of("\r\n"));
    for (size_t at = head.find('\n'); at != std::string::npos && at + 1 < head.size(); at = head.find('\n', at + 1)) {
        if (strncasecmp(head.c_str() + at + 1, "Content-type:", 13) != 0) continue;
        size_t value = head.find_first_not_of(' ', at + 14);
        if (value == std::string::npos) continue;
        answer.type = head.substr(value, head.find_first_of(";\r\n", value) - value);
    }
    return answer;
}

// The target without the quoted configuration file it names first.
std::string WithoutTemporaryConfiguration(std::string target) {
    size_t at = target.find("rfcf+%22");
    size_t end = at == std::string::npos ? at : target.find("%22", at + 8);
    if (end != std::string::npos) target.erase(at, end + 3 - at);
    return target;
}

class FreshInstallSlowE2E : public AdminSite {
protected:
    // The first visit, the first password with Quick Start, the log's path
    // and Save under the proposed name: the statistics page Save answers.
    std::string QuickStart(const std::string& log) {
        Get("/");
        std::string logPage =
            Post("/", "i=choosepassword&ip=choosepassword&password1=s3cret&password2=s3cret&quickstart=Quick+Start");
        EXPECT_TRUE(Contains(logPage, "Where is the log data?")) << logPage;
        std::string namePage = Post("/", Posted(logPage, {{"lp", log}, {"next", "Next"}}));
        EXPECT_TRUE(Contains(namePage, "Please name this configuration")) << namePage;
        return Post("/", Posted(namePage, {{"save", "Save"}}));
    }

    // A link or image source of a page as the target of a request to this
    // server; "" for one that leads elsewhere.
    std::string Target(std::string link) const {
        link = link.substr(0, link.find('#'));
        const std::string self = "http://" + Self();
        if (link.compare(0, self.size(), self) == 0) link = link.substr(self.size());
        if (link.empty() || link.find("://") != std::string::npos || link.compare(0, 7, "mailto:") == 0) return "";
        return link[0] == '/' ? link : "/" + link;
    }
};

TEST_F(FreshInstallSlowE2E, EveryPageAndImageTwoClicksFromQuickStartAnswers) {
    ASSERT_TRUE(WriteFile(t / "site.log", FourDaysLog()));
    const std::string saved = QuickStart(t / "site.log");
    ASSERT_TRUE(Contains(saved, "Configuration: <b>site.log</b>")) << saved;

    // Links that differ only in the temporary configuration they re-enter
    // through lead to the same page: each is followed once.
    std::set<std::string> followed;
    std::set<std::string> images;
    std::vector<std::string> failures;
    std::deque<std::pair<std::string, int>> toVisit;
    auto look = [&](const std::string& from, const std::string& page, int depth) {
        for (const std::string& source : AttributeValues(page, "img", "src")) {
            std::string target = Target(source);
            if (target.empty() || !images.insert(target).second) continue;
            Answer image = Split(Get(target));
            if (image.status != "HTTP/1.0 200 OK" || image.type != "image/gif" || image.body.compare(0, 4, "GIF8") != 0)
                failures.push_back("image " + target + " (on " + from + "): " + image.status + " " + image.type);
        }
        if (depth == 2) return;
        for (const char* tag : {"a", "area"})
            for (const std::string& link : AttributeValues(page, tag, "href")) {
                std::string target = Target(link);
                if (!target.empty()) toVisit.emplace_back(target, depth + 1);
            }
    };
    look("the page Save answered", saved, 0);
    while (!toVisit.empty()) {
        auto [target, depth] = toVisit.front();
        toVisit.pop_front();
        if (!followed.insert(WithoutTemporaryConfiguration(target)).second) continue;
        Answer page = Split(Get(target));
        if (page.status != "HTTP/1.0 200 OK") failures.push_back("page " + target + ": " + page.status);
        if (page.type == "text/html") look(target, page.body, depth);
    }

    for (const std::string& failure : failures) ADD_FAILURE() << failure;
    EXPECT_GT(followed.size(), 50u);
    // Icons, the date graph and the pies of the table pages were among them.
    std::map<std::string, int> named;
    for (const std::string& image : images)
        for (const char* kind : {"/picts/", "/lg.gif", "/hpc.gif", "/bpc.gif"})
            if (Contains(image, kind)) named[kind]++;
    EXPECT_GT(named["/picts/"], 10) << "icons";
    EXPECT_GT(named["/lg.gif"], 0) << "date graphs";
    EXPECT_GT(named["/hpc.gif"], 0) << "hits pies";
    EXPECT_GT(named["/bpc.gif"], 0) << "bandwidth pies";
}

}  // namespace
