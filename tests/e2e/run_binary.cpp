/*
 * Starts the program as a child process in its own folder and hands back its exit status and what
 * it printed. Run and RunAs both end in RunCommand, which differs between them only in the user
 * switch. ProgramCommand first builds the argument and environment lists, then the child takes
 * over three pipes and the parent feeds the input, collects both outputs until they end, and reaps
 * the child. The calls block, so a test gets its result only when the run is over.
 */
#include "e2e/run_binary.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

ProgramFolder::ProgramFolder() {
    std::filesystem::copy_file(QUORVEL_BINARY, dir / "quorvel");
}

// Makes a single read of at most 4096 bytes. At end of input or on an error the string stays as it
// was, which RunCommand takes as the end of that stream.
static void Drain(int fd, std::string& into) {
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<size_t>(n));
}

ProgramCommand::ProgramCommand(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> environment = {{"PATH", "/usr/bin:/bin"}, {"TZ", "UTC"}};
    if (const char* home = getenv("HOME")) environment["HOME"] = home;
    // Sanitizer settings of the test run apply to the program too.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = getenv(name)) environment[name] = value;
    // Assigned last, so a variable of the caller replaces a default of the same name, such as TZ.
    for (const auto& entry : env) environment[entry.first] = entry.second;

    for (const auto& entry : environment) envText.push_back(entry.first + "=" + entry.second);
    // Pointers are taken only once envText is complete, because a growing vector moves its strings
    // and would leave earlier pointers dangling. The same holds for argText below.
    for (auto& text : envText) envp.push_back(&text[0]);
    envp.push_back(nullptr);
    argText = {"./quorvel"};
    argText.insert(argText.end(), args.begin(), args.end());
    for (auto& text : argText) argv.push_back(&text[0]);
    argv.push_back(nullptr);
}

RunResult ProgramFolder::Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                             const std::string& input) const {
    return RunCommand(args, env, input, nullptr);
}

RunResult ProgramFolder::RunAs(uid_t uid, gid_t gid, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env) const {
    User user = {uid, gid};
    return RunCommand(args, env, "", &user);
}

RunResult ProgramFolder::RunCommand(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                                    const std::string& input, const User* user) const {
    // Built before the fork, so the child allocates nothing: another thread could hold the heap
    // lock at that moment.
    ProgramCommand command(args, env);
    int inPipe[2], outPipe[2], errPipe[2];
    RunResult result;
    // Close-on-exec: a program that another thread starts meanwhile must not
    // hold these pipes open.
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC)) return result;
    pid_t pid = fork();
    if (pid == 0) {
        // The copies made by dup2 do not inherit close-on-exec, so 0, 1 and 2 survive execve.
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        if (chdir(path().c_str()) != 0) _exit(127);
        // The user goes last, since setgroups and setgid need the rights that setuid gives up.
        // Status 126 marks a failure here, 127 one of chdir or execve.
        if (user && (setgroups(0, nullptr) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0)) _exit(126);
        execve("./quorvel", command.argv.data(), command.envp.data());
        _exit(127);
    }
    // While the parent held a write end of an output pipe, reading it would never reach the end.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (!input.empty()) {
        ssize_t written = write(inPipe[1], input.data(), input.size());
        (void)written;
    }
    close(inPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        // The minute starts again with each poll, so it limits silence, not the length of the run.
        if (poll(fds, 2, 60000) <= 0) {
            kill(pid, SIGKILL);  // a run that hangs is a failure, not a stuck test
            break;
        }
        for (pollfd& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP))) continue;
            std::string& into = (p.fd == outPipe[0]) ? result.out : result.err;
            size_t before = into.size();
            Drain(p.fd, into);
            if (into.size() == before) {
                close(p.fd);
                // poll skips negative descriptors, so the loop goes on with the other stream
                // alone.
                p.fd = -1;
                open--;
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program that calls exit(1) gives 1; one ended by a signal, such as the SIGKILL above,
    // gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
