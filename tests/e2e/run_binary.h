// Runs the real program, copied into a fresh folder, as a user would.
#ifndef QUORVEL_TESTS_E2E_RUN_BINARY_H
#define QUORVEL_TESTS_E2E_RUN_BINARY_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "test_support.h"

struct RunResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// The argument and environment lists of ./quorvel with the arguments: the
// environment holds only PATH, HOME and TZ (default UTC), the sanitizer
// settings of the test run, and the given variables.
struct ProgramCommand {
    ProgramCommand(const std::vector<std::string>& args, const std::map<std::string, std::string>& env);
    ProgramCommand(const ProgramCommand&) = delete;
    ProgramCommand& operator=(const ProgramCommand&) = delete;
    std::vector<std::string> argText, envText;
    // Null-terminated, for execve; they point into the texts above.
    std::vector<char*> argv, envp;
};

// A folder holding a copy of the program; QuorvelInfo/ lands beside it.
class ProgramFolder {
public:
    ProgramFolder();
    const std::string& path() const { return dir.path(); }
    std::string operator/(const std::string& name) const { return dir / name; }

    // Runs ./quorvel with the arguments in the folder. The environment holds
    // only PATH, HOME and TZ (default UTC) plus the given variables.
    RunResult Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                  const std::string& input = "") const;
    // The same run as another user and group, with no supplementary groups
    // (the test must run as root to change them).
    RunResult RunAs(uid_t uid, gid_t gid, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env = {}) const;

private:
    struct User {
        uid_t uid;
        gid_t gid;
    };
    RunResult RunCommand(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                         const std::string& input, const User* user) const;

    TempDir dir;
};

#endif
