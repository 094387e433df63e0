#include "log_reading.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "config/post_config_setup.h"
#include "database/database_setup.h"
#include "foundation/database_info.h"
#include "log/log_setup.h"
#include "log/parse_log_entry.h"
#include "log/read_log.h"

#ifndef QUORVEL_SOURCE_DIR
#error "the build names the source folder"
#endif

namespace {

// Reads every value of an accepted entry, so that the tokenizer, the derived
// fields and the date and time forms all run over what the log gave.
class ReadEveryField : public LogEntrySink {
public:
    explicit ReadEveryField(GlobalsStruct& gs) : gs(gs) {}
    void Accept_E(LogEntry& entry) override {
        for (long i = 0; i < entry.cs.log_field_count && !gs.errorFlag; i++) entry.GetFieldByLogFieldNum_E(i);
        const long databaseFields = gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0;
        for (long i = 0; i < databaseFields && !gs.errorFlag; i++) entry.GetFieldByDBFieldNum_E(i);
        if (!gs.errorFlag) entry.GetDateTime_E();
    }

private:
    GlobalsStruct& gs;
};

}  // namespace

std::string LogReadingOptions(const char* format) {
    std::ifstream in(QUORVEL_SOURCE_DIR "/tests/data/combined-default.cfg");
    std::stringstream defaults;
    defaults << in.rdbuf();
    // No host name is looked up: a fuzzer must not reach the network. Small
    // blocks, so that short inputs cross block ends and outgrow a block.
    return std::string("log_file_format ") + format + "\n" + defaults.str() +
           "\nlp \"{dir}access.log\"\nlook_up_ip_numbers false\nlog_block_size 1000\n";
}

std::string FuzzLogPath(FuzzPair& pair) { return pair.Path("access.log"); }

void SetUpReading(FuzzPair& pair) {
    void (*const setup[])(GlobalsStruct&, ConfigStruct&) = {
        PostConfigSetupDirectories_E, PostConfigSetupDatabase_E, PostConfigSetupLog_E, PostConfigSetupFilters_E};
    for (auto step : setup) {
        step(pair.gs, pair.cs);
        if (pair.gs.errorFlag) return;
    }
}

void ReadFuzzLog(FuzzPair& pair) {
    SetUpReading(pair);
    if (pair.gs.errorFlag) return;
    ReadEveryField sink(pair.gs);
    ReadLog_E(pair.gs, pair.cs, &sink, false, false);
}

void ReadLogInput(const char* format, const uint8_t* data, size_t size) {
    FuzzPair& pair = FuzzPair::Get(LogReadingOptions(format));
    pair.Begin();
    if (!WriteFuzzFile(FuzzLogPath(pair), data, size)) abort();
    ReadFuzzLog(pair);
    pair.ReportAndClear();
}
