// Wrong passwords counted by client address, to slow guessing down: after
// five within a minute, the address's password attempts are refused for a
// minute without being checked. Requests that give no password are never
// held up, and a right password does not clear the count (or a password
// one knows would reset the count of one being guessed).
#ifndef QUORVEL_SERVER_PASSWORD_ATTEMPTS_H
#define QUORVEL_SERVER_PASSWORD_ATTEMPTS_H

#include <cstddef>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct GlobalsStruct;
struct ConfigStruct;

// The wrong passwords of the addresses lately seen, on a clock the caller
// gives.
class PasswordAttempts {
public:
    static constexpr size_t kWrongAllowed = 5;
    static constexpr long kWindowSeconds = 60;
    static constexpr long kRefusalSeconds = 60;
    static constexpr size_t kMaxAddresses = 1000;

    // Seconds before the address may give a password again; 0 when it may now.
    long SecondsRefused(const std::string& address, time_t now) const;
    // A wrong password from the address at now; the kWrongAllowed-th within
    // the window refuses the address from now on.
    void CountWrong(const std::string& address, time_t now);
    // Forgets what no longer counts at now, then the addresses least lately
    // active beyond kMaxAddresses.
    void Prune(time_t now);
    size_t Addresses() const { return records.size(); }

    // The form the record file keeps: a line per address with the address,
    // the end of its refusal (0 for none) and the times of its wrong
    // passwords, in seconds since the epoch.
    std::string Text() const;
    // Reads Text's form; a line not of that form is left out.
    static PasswordAttempts FromText(const std::string& text);

private:
    struct Record {
        time_t refusedUntil = 0;
        // Within the window, oldest first.
        std::vector<time_t> wrong;
    };
    std::map<std::string, Record> records;
};

// One password check of a web request, counted against its client address:
// right runs only when the address is not refused, and its answer is
// returned. A refused address gets {ERROR_PASSWORD_ATTEMPTS_REFUSED} with
// the seconds to wait, and a 429 answer with a Retry-After header when its
// header is still to be written; a wrong password is counted. The built-in
// server keeps the count in its memory, a CGI run in the file
// PasswordAttempts of the information folder (mode 0600, written whole under
// the lock of PasswordAttempts.lock, so that requests at the same moment all
// count); when that file cannot be used the password is checked uncounted.
bool CountedPasswordCheck_E(GlobalsStruct& gs, ConfigStruct& cs, const std::function<bool()>& right);

#endif
