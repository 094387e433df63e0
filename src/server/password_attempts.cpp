/*
 * Slows password guessing by keeping, for each client address, the times of recent wrong passwords
 * and the end of a refusal. A check looks for a standing refusal first, runs the caller's test
 * only when there is none, and counts a failed test. The built-in server changes one count in
 * memory, while a CGI run loads the count from a file, changes it and saves it under a lock.
 */
#include "server/password_attempts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <sstream>
#include <utility>

#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/text_helpers.h"

long PasswordAttempts::SecondsRefused(const std::string& address, time_t now) const {
    auto found = records.find(address);
    // The end itself is already free: with refusedUntil 200 the answer is 1 at 199 and 0 at 200.
    if (found == records.end() || found->second.refusedUntil <= now) return 0;
    return static_cast<long>(found->second.refusedUntil - now);
}

void PasswordAttempts::CountWrong(const std::string& address, time_t now) {
    Record& record = records[address];
    std::vector<time_t>& wrong = record.wrong;
    // Old times go before the new one is counted, so the size is the count within the window. At
    // 160 a wrong password from 100 is dropped and one from 101 stays.
    wrong.erase(std::remove_if(wrong.begin(), wrong.end(), [&](time_t t) { return t <= now - kWindowSeconds; }),
                wrong.end());
    wrong.push_back(now);
    // Wrong passwords at 100, 110, 120, 130 and 140 refuse the address until 200. The list is
    // emptied, so after the refusal the address starts again from none.
    if (wrong.size() >= kWrongAllowed) {
        record.refusedUntil = now + kRefusalSeconds;
        wrong.clear();
    }
    // This may erase the entry that record and wrong refer to, so neither may be used after it.
    Prune(now);
}

void PasswordAttempts::Prune(time_t now) {
    for (auto it = records.begin(); it != records.end();) {
        std::vector<time_t>& wrong = it->second.wrong;
        wrong.erase(std::remove_if(wrong.begin(), wrong.end(), [&](time_t t) { return t <= now - kWindowSeconds; }),
                    wrong.end());
        // An entry without times must stay while its refusal runs, as it is all that holds the
        // address back.
        if (wrong.empty() && it->second.refusedUntil <= now)
            it = records.erase(it);
        else
            ++it;
    }
    // This return also keeps the unsigned subtraction in the last loop from wrapping round.
    if (records.size() <= kMaxAddresses) return;
    // The latest moment each address was heard of; the oldest go first.
    std::vector<std::pair<time_t, std::string>> latest;
    for (const auto& each : records) {
        // The end of a refusal less its length is the moment of the wrong password that caused it.
        // Without a refusal this gives -60, and the newest time in the list wins.
        time_t last = each.second.refusedUntil - kRefusalSeconds;
        if (!each.second.wrong.empty()) last = std::max(last, each.second.wrong.back());
        latest.emplace_back(last, each.first);
    }
    std::sort(latest.begin(), latest.end());
    // With 1003 entries the first three in time order are erased; equal times are ordered by
    // address.
    for (size_t i = 0; i < latest.size() - kMaxAddresses; i++) records.erase(latest[i].second);
}

std::string PasswordAttempts::Text() const {
    std::ostringstream text;
    for (const auto& each : records) {
        text << each.first << ' ' << static_cast<long long>(each.second.refusedUntil);
        for (time_t t : each.second.wrong) text << ' ' << static_cast<long long>(t);
        text << '\n';
    }
    return text.str();
}

PasswordAttempts PasswordAttempts::FromText(const std::string& text) {
    PasswordAttempts attempts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line) && attempts.records.size() < kMaxAddresses) {
        std::istringstream words(line);
        std::string address;
        long long refusedUntil = 0;
        if (!(words >> address >> refusedUntil) || refusedUntil < 0) continue;
        Record record;
        record.refusedUntil = static_cast<time_t>(refusedUntil);
        long long t = 0;
        bool whole = true;
        while (words >> t) {
            if (t < 0 || record.wrong.size() >= kWrongAllowed) whole = false;
            record.wrong.push_back(static_cast<time_t>(t));
        }
        if (whole && words.eof() && std::is_sorted(record.wrong.begin(), record.wrong.end()))
            attempts.records[address] = record;
    }
    return attempts;
}

namespace {

// The longest record file read; a full one is about a tenth of this.
const size_t kRecordFileMaxBytes = 1000 * 1000;
// A CGI run tries for the lock of the record file this often, 10 ms apart.
const int kLockTries = 200;

// The address as a key: an address of the request is never a blank, a line
// feed or a long text in the record.
std::string AddressKey(const sstring& address) {
    std::string key;
    for (const char* p = address.c_str(); *p && key.size() < 64; p++) {
        // A blank kept in the key would split it into two words when FromText reads the line back.
        // For example, "fe80::1%eth0" becomes "fe80::1_eth0".
        unsigned char c = static_cast<unsigned char>(*p);
        key += (isalnum(c) || c == '.' || c == ':') ? static_cast<char>(c) : '_';
    }
    // Requests without an address share one count under this key.
    return key.empty() ? "unknown" : key;
}

// The count of a CGI run: the record file read and written whole under an
// exclusive lock of its lock file, held from reading to writing.
class RecordFile {
public:
    RecordFile() {
        sstring info = GetQuorvelInfoDirectory();
        if (info.length() == 0) return;
        path = std::string(info.c_str()) + "PasswordAttempts";
        lockFd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd < 0) return;
        // The wait lasts at most about two seconds, 200 pauses of 10 ms. After that the descriptor
        // is set to -1, which makes usable() false and keeps the destructor from closing it again.
        for (int waited = 0; flock(lockFd, LOCK_EX | LOCK_NB) != 0; waited++) {
            if (waited >= kLockTries) {
                close(lockFd);
                lockFd = -1;
                return;
            }
            usleep(10000);
        }
        attempts = PasswordAttempts::FromText(ReadRecord());
    }
    ~RecordFile() {
        // Closing the descriptor releases the lock, so the object must live until Save is done.
        if (lockFd >= 0) close(lockFd);
    }
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    bool usable() const { return lockFd >= 0; }
    PasswordAttempts attempts;

    // Writes the count back whole; a failure leaves the old file.
    void Save(time_t now) {
        attempts.Prune(now);
        std::string text = attempts.Text();
        ReplaceFile(path.c_str(), text.data(), text.size(), 0600);
    }

private:
    std::string ReadRecord() const {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        // A file that cannot be opened reads as empty text, which gives a count without addresses.
        if (fd < 0) return "";
        std::string text;
        char piece[8192];
        ssize_t got;
        while (text.size() < kRecordFileMaxBytes && (got = read(fd, piece, sizeof piece)) > 0)
            text.append(piece, static_cast<size_t>(got));
        close(fd);
        // The last piece read can pass the limit, so the text is cut to it here.
        return text.substr(0, kRecordFileMaxBytes);
    }

    std::string path;
    int lockFd = -1;
};

// The count the built-in server keeps for all its requests, in its top record.
PasswordAttempts& ServerAttempts(GlobalsStruct& gs) {
    GlobalsStruct* master = GlobalsStruct::Master();
    GlobalsStruct& keeper = master ? *master : gs;
    if (!keeper.passwordAttempts) keeper.passwordAttempts = std::make_shared<PasswordAttempts>();
    return *keeper.passwordAttempts;
}

// The refusal's own status and Retry-After, when the answer has no header yet.
void WriteRefusalHeader_E(GlobalsStruct& gs, ConfigStruct& cs, long seconds) {
    // A status can only be given before other output, so this does nothing once a header or a
    // first part has gone out, or while a page is being buffered.
    if (!gs.webMode || !gs.online || gs.headerWritten || !gs.firstPushPart || gs.currentPageBuffer) return;
    std::string retry = "Retry-After: " + std::to_string(seconds);
    // The built-in server writes the HTTP status line itself; a CGI run names the status in a
    // Status field, which the web server turns into one.
    std::string header = gs.serverRequest ? "HTTP/1.0 429 Too Many Requests\nServer: Quorvel/" +
                                                std::string(VersionNumber()) + "\n" + retry + "\n"
                                          : "Status: 429 Too Many Requests\r\n" + retry + "\r\n";
    AddToCGIPage_E(gs, cs, header.c_str(), "Content-type: text/html\r\n\r\n");
    if (!gs.errorFlag) gs.firstPushPart = false;
}

}  // namespace

bool CountedPasswordCheck_E(GlobalsStruct& gs, ConfigStruct& cs, const std::function<bool()>& right) {
    const std::string address = AddressKey(gs.clientAddress);
    const time_t now = time(nullptr);
    std::unique_ptr<RecordFile> file;
    PasswordAttempts* attempts = nullptr;
    if (gs.serverRequest) {
        attempts = &ServerAttempts(gs);
    } else {
        // The lock is taken before the password is tested and held until this function returns, so
        // other CGI runs wait here meanwhile and each sees the count the one before it saved.
        file.reset(new RecordFile());
        if (file->usable()) attempts = &file->attempts;
    }
    long seconds = attempts ? attempts->SecondsRefused(address, now) : 0;
    if (seconds > 0) {
        WriteRefusalHeader_E(gs, cs, seconds);
        FailWith(gs, cs, "{ERROR_PASSWORD_ATTEMPTS_REFUSED}", {LongText(seconds)});
        return false;
    }
    // A right password returns before anything is counted or saved, leaving earlier wrong ones in
    // place.
    if (right()) return true;
    if (attempts) {
        attempts->CountWrong(address, now);
        if (file) file->Save(now);
    }
    return false;
}
