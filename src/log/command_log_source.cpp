/*
 * Runs a shell command through popen and hands its output on as log data. Open_E starts the
 * command, and LowLevelRead_E is then called until it returns 0, where it also collects the exit
 * status. The pipe pointer and the finished flag together tell a source not yet opened from one
 * read to its end.
 */
#include "log/command_log_source.h"

#include <sys/wait.h>

#include <cstdio>

#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/text_helpers.h"

namespace {

// The exit status as the shell reports it: a command ended by a signal
// counts as 128 plus the signal number.
long ExitStatus(int status) {
    // No status could be had; -1 is non-zero, so the read still fails.
    if (status == -1) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return status;
}

}  // namespace

CommandLogSource::CommandLogSource(GlobalsStruct& gs, ConfigStruct& cs, const char* command, bool skipSeenData)
    : LogSource(gs, cs), command(command ? command : "") {
    this->skipSeenData = skipSeenData;
}

CommandLogSource::~CommandLogSource() { Close_E(); }

void CommandLogSource::Open_E() {
    if (pipe) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    finished = false;
    pipe = popen(command.c_str(), "r");
    // A command the shell cannot find does not fail here: it shows up as exit status 127 once the
    // output ends.
    if (!pipe) FailWith(gs, cs, "{ERROR_EXECUTE_COMMAND}", {command});
}

unsigned long CommandLogSource::LowLevelRead_E(char* buffer, unsigned long length) {
    // Tested before the pipe, which is null by now, so reading again after the end is no internal
    // error.
    if (finished) return 0;
    if (!pipe) {
        QV_INTERNAL_ERROR(gs, cs);
        return 0;
    }
    size_t got = fread(buffer, 1, length, pipe);
    if (got < length && ferror(pipe)) {
        FailWith(gs, cs, "{ERROR_READ_FILE}", {command});
        return 0;
    }
    // A short last block is returned first; the next call gets nothing and goes on to the status.
    if (got > 0) return got;
    // The end of the output: how the command ended decides whether the data is whole.
    int status = pclose(pipe);
    // Cleared so that Close_E does not close the stream twice.
    pipe = nullptr;
    finished = true;
    long exitStatus = ExitStatus(status);
    if (exitStatus != 0) {
        FailWith(gs, cs, "{ERROR_COMMAND_FAILED}", {command, LongText(exitStatus)});
    }
    return 0;
}

void CommandLogSource::Close_E() {
    if (pipe) pclose(pipe);
    pipe = nullptr;
}

sstring CommandLogSource::GetDescription_E() { return ExpandWithParams_E("{MSG_READING_LOG_COMMAND}", &command); }

time_t CommandLogSource::GetModificationTime_E() { return 0; }

sstring CommandLogSource::GetProgressBarTitle_E() {
    return ExpandWithParams_E("{PROGRESS_BAR_READING_COMMAND}", &command);
}

sstring CommandLogSource::GetCurrentLogFilename() { return sstring("command"); }

long CommandLogSource::GetTotalLogDataSize_E() { return -1; }
