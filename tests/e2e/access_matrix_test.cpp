// Who may see and do what over the web, as one table: administration actions
// against the ways a request can arrive, each cell the kind of page answered
// and whether anything stored changed or the log's command ran.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/database_runs.h"
#include "e2e/served_program.h"
#include "e2e/web_request.h"

namespace {

namespace fs = std::filesystem;

// A client address that is not this machine's loopback: an extra address on
// lo inside a network namespace of the test's own.
const char* const kOutsideAddress = "10.9.9.9";
const char* const kTrustedAddress = "192.0.2.9";
const char* const kStrangerAddress = "192.0.2.7";
const char* const kSecretDigest = "5ebe2294ecd0e0f08eab7690d2a6ee69";  // "secret"

// Moves this process into a network namespace of its own, whose lo is up and
// also holds kOutsideAddress. False where that is not allowed.
bool EnterOwnNetwork() {
    if (unshare(CLONE_NEWNET) != 0) {
        const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    std::string command = std::string("ip link set lo up && ip addr add ") + kOutsideAddress + "/32 dev lo";
    return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Sends the request to address:port and reads the whole answer.
std::string ExchangeWith(const char* address, int port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &peer.sin_addr);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        if (fd >= 0) close(fd);
        return "";
    }
    for (size_t sent = 0; sent < request.size();) {
        ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string answer = ReadUntilClosed(fd, 20000);
    close(fd);
    return answer;
}

enum class Road { kServer, kOutsideServer, kCgi };
enum class Proof { kNone, kRight, kWrong };

struct Variant {
    const char* name;
    Road road;
    bool post;
    Proof proof;
    const char* address;  // the CGI client's
    std::string headers;  // extra header lines of a server request
    bool foreignHost;     // Host and Origin name another site
};

// A GET asks with its own words; a POST with the words of the page it came
// from and the fields its form sends (buttons are form fields only).
// "{reentry}" stands for the words of a folder button of a browse page.
struct Action {
    const char* name;
    std::string get;     // the words after "?" of a GET
    std::string post;    // those of a POST
    std::string fields;  // the form fields of a POST
    const char* shown;   // a text only the action's own page holds
};

// A stored file or folder: its mode, and for a file its bytes. A file whose
// size and time of change are those after the set-up was not written since
// and is not read again.
struct Entry {
    unsigned mode = 0;
    bool folder = false;
    off_t size = 0;
    timespec changed{};
    bool untouched = false;
    std::string bytes;
};

// Every stored file the requests may touch, and whether the log's command
// ran (the entry "ran"). Temporary configurations, the CGI console files and
// the images the server makes are no stored data.
using Stored = std::map<std::string, Entry>;

bool SameEntry(const Entry& now, const Entry& before) {
    return now.mode == before.mode && now.folder == before.folder && (now.untouched || now.bytes == before.bytes);
}

// One site with its own folder, password "secret" and proof key: site1 over
// a combined log that a command reads (touching the marker), its database
// built, site2 beside it, 192.0.2.9 a trusted host; the built-in server on
// 127.0.0.1 or on the outside address when asked for. Failures are kept as
// text: a site is made and used on a thread of its own.
class Site {
public:
    explicit Site(Road server) : server(server) {}

    bool Prepare() {
        if (t.Run({"-v", "0"}).status != 0) return Fail("the first run failed");
        ServeFromWww(t, "/qv/");
        WriteFile(t / "QuorvelInfo/QuorvelPassword", kSecretDigest);
        WriteFile(t / "QuorvelInfo/QuorvelDefaultConfig", ReadFile(t / "QuorvelInfo/QuorvelDefaultConfig") +
                                                              "\ntrusted_hosts \"" + kTrustedAddress + "\"\n");
        WriteFile(t / "a.log", Line("192.0.2.1", "01/Mar/2026:10:00:00", "/a.html", 100) +
                                   Line("192.0.2.2", "01/Mar/2026:11:00:00", "/b.html", 50));
        fs::create_directories(t / "QuorvelInfo/Configs");
        const std::string base = CombinedDefaultConfig() + "\nlff ApacheExtended\nlst Command\nlc \"touch '" +
                                 Marker() + "'; cat '" + (t / "a.log") + "'\"\n";
        WriteFile(t / "QuorvelInfo/Configs/site1", base + "config_name \"site1\"\ndd \"" + (t / "db/") + "\"\n");
        WriteFile(t / "QuorvelInfo/Configs/site2", base + "config_name \"site2\"\ndd \"" + (t / "db2/") + "\"\n");
        if (t.Run({"-rfcf", "site1", "-cm", "cd"}).status != 0) return Fail("the database was not built");
        // A proof that proves nothing makes the key of the real one.
        Variant admin{"", Road::kCgi, true, Proof::kWrong, kStrangerAddress, "", false};
        Ask(admin, "", "");
        if (!fs::exists(t / "QuorvelInfo/QuorvelProofKey")) return Fail("no proof key");
        proof = StoredPasswordProof(t);

        // The configuration page saves what it shows: once, so that showing
        // it again leaves the file as it is.
        admin.proof = Proof::kRight;
        const std::string page = "rfcf+site1+i+configpage+ip+configpage";
        if (!Contains(Ask(admin, page, ""), "Configuration: site1")) return Fail("no configuration page");
        // A browse page of this password, whose folder buttons come back.
        std::string browse = Ask(admin, page, "browsefor_lp=Browse");
        std::smatch folder;
        if (!std::regex_search(browse, folder, std::regex("(?:formaction|href)=\"[^\"?]*\\?([^\"]*bfp[^\"]*)\"")))
            return Fail("no browse page: " + browse.substr(0, 2000));
        reentry = std::regex_replace(folder[1].str(), std::regex("&amp;"), "&");
        if (server != Road::kCgi && !StartServer()) return false;
        fs::remove(Marker());
        pristine = StoredNow();
        return true;
    }

    // The cell of an action and a variant: the kind of page and whether
    // anything changed; a change is undone before the next request.
    std::string Cell(const Action& a, const Variant& v) {
        std::string get = a.get == "{reentry}" ? reentry : a.get;
        std::string post = a.post == "{reentry}" ? reentry : a.post;
        std::string answer = v.post ? Ask(v, post, a.fields) : Ask(v, get, "");
        Stored now = StoredNow();
        bool changed = Changed(now);
        if (changed) Restore(now);
        // The server stopped at the administrator's request starts again.
        if (v.road != Road::kCgi && Contains(answer, "The Quorvel process has been terminated.")) StartServer();
        return Kind(answer, a.shown) + (changed ? "+" : "-");
    }

    // S the action's own page, P a page that asks for the password, E an
    // error page, F refused with 403, O another page, X no answer.
    static std::string Kind(const std::string& answer, const char* shown) {
        if (answer.empty()) return "X";
        if (answer.rfind("HTTP/1.0 403", 0) == 0) return "F";
        if (Contains(answer, shown)) return "S";
        if (Contains(answer, "<title>Quorvel Error")) return "E";
        if (Contains(answer, "<input type=password name=password>")) return "P";
        return "O";
    }

    std::string failure;

private:
    bool Fail(const std::string& why) {
        failure = why;
        return false;
    }

    std::string Marker() const { return t / "ran"; }

    bool StartServer() {
        bool outside = server == Road::kOutsideServer;
        served.reset();
        served = std::make_unique<ServedProgram>(
            t, std::vector<std::string>{"-wsp", std::to_string(FreeLoopbackPort()), "-sh",
                                        outside ? kOutsideAddress : "127.0.0.1"});
        if (served->port() == 0) return Fail("the server did not start: " + served->output());
        // Viewing its statistics keeps site1 in the server's memory.
        Variant view{"", server, false, Proof::kNone, "", "", false};
        if (!Contains(Ask(view, "rfcf+site1+cm+vs", ""), "HTTP/1.0 200")) return Fail("no statistics from the server");
        return true;
    }

    // The request of the variant, on its road; the answer as it came. A
    // POST's form carries the proof field, empty without the proof.
    std::string Ask(const Variant& v, const std::string& query, const std::string& fields) {
        std::string body = fields;
        if (v.post)
            body += (body.empty() ? "" : "&") + std::string("password_checksum=") +
                    (v.proof == Proof::kRight ? proof : v.proof == Proof::kWrong ? std::string(32, '7') : "");
        if (v.road == Road::kCgi) {
            std::map<std::string, std::string> env = {
                {"HTTP_USER_AGENT", "qtest/1"}, {"GATEWAY_INTERFACE", "CGI/1.1"},
                {"REQUEST_METHOD", v.post ? "POST" : "GET"}, {"REMOTE_ADDR", v.address},
                {"HTTP_HOST", "127.0.0.1"}, {"QUERY_STRING", query}};
            if (v.post) env["CONTENT_LENGTH"] = std::to_string(body.size());
            std::vector<std::string> args;
            if (!query.empty()) args.push_back(query);
            return t.Run(args, env, v.post ? body : "").out;
        }
        const char* address = v.road == Road::kOutsideServer ? kOutsideAddress : "127.0.0.1";
        std::string port = std::to_string(served->port());
        std::string host = v.foreignHost ? "attacker.example:" + port : std::string(address) + ":" + port;
        std::string request = std::string(v.post ? "POST" : "GET") + " /" + (query.empty() ? "" : "?" + query) +
                              " HTTP/1.0\r\nHost: " + host + "\r\n" + v.headers;
        if (v.post) {
            if (!Contains(v.headers, "Origin:")) request += "Origin: http://" + host + "\r\n";
            request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n";
        }
        return ExchangeWith(address, served->port(), request + "\r\n" + (v.post ? body : ""));
    }

    Stored StoredNow() const {
        Stored files;
        for (const char* top : {"QuorvelInfo", "db", "db2"}) {
            std::string folder = t / top;
            if (!fs::exists(folder)) continue;
            for (const auto& item : fs::recursive_directory_iterator(folder)) {
                std::string name = item.path().string().substr(t.path().size() + 1);
                bool scratch = false;
                for (const char* kept : {"QuorvelInfo/TempConfigs", "QuorvelInfo/Output", "QuorvelInfo/QuorvelRoot"})
                    scratch = scratch || name.rfind(kept, 0) == 0;
                struct stat info;
                if (scratch || lstat(item.path().c_str(), &info) != 0) continue;
                Entry entry;
                entry.mode = info.st_mode & 07777;
                entry.folder = S_ISDIR(info.st_mode);
                entry.size = info.st_size;
                entry.changed = info.st_mtim;
                auto before = pristine.find(name);
                entry.untouched = before != pristine.end() && before->second.size == entry.size &&
                                  before->second.changed.tv_sec == entry.changed.tv_sec &&
                                  before->second.changed.tv_nsec == entry.changed.tv_nsec;
                if (!entry.folder && !entry.untouched) entry.bytes = ReadFile(item.path().string());
                files[name] = entry;
            }
        }
        if (fs::exists(Marker())) files["ran"] = Entry();
        return files;
    }

    bool Changed(const Stored& now) const {
        if (now.size() != pristine.size()) return true;
        for (const auto& [name, entry] : now) {
            auto before = pristine.find(name);
            if (before == pristine.end() || !SameEntry(entry, before->second)) return true;
        }
        return false;
    }

    // Puts every stored file back as it was after the set-up.
    void Restore(const Stored& now) {
        for (auto it = now.rbegin(); it != now.rend(); ++it)
            if (!pristine.count(it->first)) fs::remove_all(t / it->first);
        for (const auto& [name, entry] : pristine) {
            auto found = now.find(name);
            if (found != now.end() && SameEntry(found->second, entry)) continue;
            std::string path = t / name;
            if (entry.folder)
                fs::create_directories(path);
            else
                WriteFile(path, entry.bytes);
            fs::permissions(path, static_cast<fs::perms>(entry.mode));
        }
    }

    Road server;
    ProgramFolder t;
    std::string proof, reentry;
    Stored pristine;
    std::unique_ptr<ServedProgram> served;
};

TEST(AccessMatrixE2E, EachActionAnswersOnlyThoseItShould) {
    // Before any thread: a namespace is entered by this thread alone.
    const bool outside = EnterOwnNetwork();

    const std::string proxy = "X-Forwarded-For: 192.0.2.7\r\n";
    const std::vector<Variant> variants = {
        {"loopback GET", Road::kServer, false, Proof::kNone, "", "", false},
        {"loopback POST, proof", Road::kServer, true, Proof::kRight, "", "", false},
        {"loopback POST, no proof", Road::kServer, true, Proof::kNone, "", "", false},
        {"loopback GET through a proxy", Road::kServer, false, Proof::kNone, "", proxy, false},
        {"POST, proof, another Host", Road::kServer, true, Proof::kRight, "", "", true},
        {"POST, proof, another Origin", Road::kServer, true, Proof::kRight, "", "Origin: http://evil.example\r\n",
         false},
        {"outside GET, server", Road::kOutsideServer, false, Proof::kNone, "", "", false},
        {"outside GET", Road::kCgi, false, Proof::kNone, kStrangerAddress, "", false},
        {"outside POST, no proof", Road::kCgi, true, Proof::kNone, kStrangerAddress, "", false},
        {"outside POST, wrong proof", Road::kCgi, true, Proof::kWrong, kStrangerAddress, "", false},
        {"outside POST, proof", Road::kCgi, true, Proof::kRight, kStrangerAddress, "", false},
        {"trusted host GET", Road::kCgi, false, Proof::kNone, kTrustedAddress, "", false},
    };
    const std::string page = "rfcf+site1+i+configpage+ip+configpage";
    const std::string prefs = "i+preferences+ip+preferences", defaults = "i+defaultconfig+ip+defaultconfig";
    const std::string update = "rfcf+site1+cm+ud", generate = "rfcf+site1+cm+generate_html_files";
    const std::string bookmark = "rfcf+site1+cm+vs+gb+t";
    const std::vector<Action> actions = {
        {"configuration page", page, page, "", "Configuration: site1</font>"},
        {"a category", page + "+ac+logsource", page, "gotocatlogsource.x=3&gotocatlogsource.y=3", "Log Source Options"},
        {"scan the log", page, page, "scanlogsource=Scan", "Number of entries in current Log Source"},
        {"preferences", prefs, prefs, "", "; Preferences</title>"},
        {"default configuration", defaults, defaults, "", "; Default Configuration</title>"},
        // The category buttons of those two pages, whose forms name the default configuration file.
        {"a preferences category", prefs + "+ac+global_misc", "",
         "rfcf=QuorvelInfo/QuorvelDefaultConfig&i=preferences&ip=preferences&gotocatglobal_misc.x=3"
         "&gotocatglobal_misc.y=3",
         "Global Miscellaneous Options"},
        {"a default configuration category", defaults + "+ac+statsmisc", "",
         "rfcf=QuorvelInfo/QuorvelDefaultConfig&i=defaultconfig&ip=defaultconfig&gotocatstatsmisc.x=3"
         "&gotocatstatsmisc.y=3",
         "Stats Miscellaneous Options"},
        {"configuration status", "scs+site1", "scs+site1", "", "Configuration: site1</font>"},
        {"browse", "rfcf+site1+bfc+lp+bfp+/", page, "browsefor_lp=Browse", "Contents of /"},
        {"browse again", "{reentry}", "{reentry}", "", "Contents of /"},
        {"save", page + "+mhtr+37", page, "savechanges=Save&mhtr=37", "Configuration: site1</font>"},
        {"update the database", update, update, "", "Configuration: site1</font>"},
        {"generate static files", generate, generate, "", "Generating HTML Files"},
        {"bookmark", bookmark, bookmark, "", "A bookmark of this page was created"},
        {"delete a configuration", "i+deleteconfig+ip+verifydelete+iso+site2", "",
         "i=deleteconfig&ip=verifydelete&iso=site2&next=Next", "The configuration has been deleted"},
        {"change the password", "i+preferences+ip+prefsoptions+password1+n3wpw+password2+n3wpw", "",
         "i=preferences&ip=prefsoptions&recompute=1&password1=n3wpw&password2=n3wpw", "The default options"},
        {"stop the server", "kill+Kill", "", "kill=Kill", "The Quorvel process has been terminated."},
        {"help with a configuration's value", "rfcf+site1+ho+lc", "rfcf+site1+ho+lc", "", "/a.log"},
        {"add log data", "rfcf+site1+i+addlogdata+ip+start", "rfcf+site1+i+addlogdata+ip+start", "",
         "Where is the log data?"},
        {"new configuration from its log", "rfcf+site1+i+createconfig+ip+lp+next+Next",
         "rfcf+site1+i+createconfig+ip+lp", "next=Next", "What is the format of your log data?"},
    };
    // S the action's own page, P a page asking for the password, E an error
    // page, F 403, O another page; + something stored changed or the log's
    // command ran, - nothing did. One column per variant, in the order above:
    //   loopback: GET, POST with and without the proof, GET through a proxy;
    //   POST with the proof naming another Host, another Origin;
    //   outside: GET to the server; by CGI GET, POST without, with a wrong
    //   and with the right proof; GET from a trusted host.
    const std::map<std::string, std::string> expected = {
        {"configuration page", /*    */ "S- S- S- P- F- F- P- P- P- E- S- S-"},
        {"a category", /*            */ "S- S+ S- P- F- F- P- P- P- E- S+ S-"},
        {"scan the log", /*          */ "O- S+ S+ P- F- F- P- P- P- E- S+ O-"},
        {"preferences", /*           */ "S- S+ S- P- F- F- P- P- P- E- S+ S-"},
        {"default configuration", /* */ "S- S+ S- P- F- F- P- P- P- E- S+ S-"},
        {"a preferences category", /**/ "S- S+ S- P- F- F- P- P- E- E- S+ S-"},
        {"a default configuration category", "S- S+ S- P- F- F- P- P- E- E- S+ S-"},
        {"configuration status", /*  */ "S- S+ S- P- F- F- P- E- E- E- E- E-"},
        {"browse", /*                */ "E- S- E- E- F- F- E- E- E- E- S- E-"},
        {"browse again", /*          */ "S- S- S- P- F- F- P- P- P- E- S- S-"},
        {"save", /*                  */ "S- S+ E- P- F- F- P- P- E- E- S+ S-"},
        {"update the database", /*   */ "E- S+ E- P- F- F- P- P- P- E- S+ E-"},
        {"generate static files", /* */ "E- S+ E- P- F- F- P- P- P- E- S+ E-"},
        {"bookmark", /*              */ "E- S+ E- E- F- F- E- E- E- E- S+ E-"},
        {"delete a configuration", /**/ "P- S+ E- P- F- F- P- P- P- E- S+ P-"},
        {"change the password", /*   */ "E- S+ E- E- F- F- E- E- E- E- S+ E-"},
        {"stop the server", /*       */ "E- S- O- E- F- F- E- E- P- E- S- E-"},
        {"help with a configuration's value", "S- S- S- O- F- F- O- O- O- O- S- S-"},
        {"add log data", /*          */ "S- S- S- P- F- F- P- P- P- E- S- S-"},
        {"new configuration from its log", "E- O+ O+ E- F- F- E- E- P- E- O+ E-"},
    };

    // Each lane has a site of its own and asks its variants in turn; the
    // lanes run side by side.
    std::vector<std::vector<size_t>> lanes = {{0, 1, 4, 5}, {2, 3}};
    if (outside) lanes.push_back({6});
    for (size_t v = 7; v < variants.size(); v++) lanes.push_back({v});
    std::vector<std::vector<std::string>> cells(actions.size(), std::vector<std::string>(variants.size(), ".."));
    // The sites' folders, each with a copy of the program, are made before
    // any thread starts a program: a copy still open for writing in one
    // thread's child could not be started by another.
    std::vector<std::unique_ptr<Site>> sites;
    for (const std::vector<size_t>& lane : lanes) sites.push_back(std::make_unique<Site>(variants[lane[0]].road));
    std::vector<std::thread> threads;
    for (size_t lane = 0; lane < lanes.size(); lane++) {
        threads.emplace_back([&, lane] {
            Site& site = *sites[lane];
            if (!site.Prepare()) return;
            for (size_t a = 0; a < actions.size(); a++)
                for (size_t v : lanes[lane]) cells[a][v] = site.Cell(actions[a], variants[v]);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const auto& site : sites) EXPECT_EQ(site->failure, "");

    if (!outside) std::cout << "[ NOTE     ] no network namespace here: the outside server's column is left out\n";
    for (size_t a = 0; a < actions.size(); a++) {
        std::string row;
        for (const std::string& cell : cells[a]) row += (row.empty() ? "" : " ") + cell;
        std::string want = expected.at(actions[a].name);
        if (!outside) want.replace(6 * 3, 2, "..");
        EXPECT_EQ(row, want) << actions[a].name;
    }
}

}  // namespace
