// A log source that reads the output of a command run by /bin/sh.
#ifndef QUORVEL_LOG_COMMAND_LOG_SOURCE_H
#define QUORVEL_LOG_COMMAND_LOG_SOURCE_H

#include <cstdio>

#include "foundation/sstring.h"
#include "log/log_source.h"

class CommandLogSource : public LogSource {
public:
    CommandLogSource(GlobalsStruct& gs, ConfigStruct& cs, const char* command, bool skipSeenData);
    ~CommandLogSource() override;

    void Open_E() override;
    // At the end of the output the command is waited for: a non-zero exit
    // status is an error, not the end of the data.
    unsigned long LowLevelRead_E(char* buffer, unsigned long length) override;
    // Closes the pipe early; the command's status then does not matter.
    void Close_E() override;
    sstring GetDescription_E() override;
    time_t GetModificationTime_E() override;
    sstring GetProgressBarTitle_E() override;
    sstring GetCurrentLogFilename() override;
    long GetTotalLogDataSize_E() override;

    sstring command;
    FILE* pipe = nullptr;
    // The output has ended and the command was waited for.
    bool finished = false;
};

#endif
