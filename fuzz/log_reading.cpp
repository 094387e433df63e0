#include "log_reading.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "config/field_descriptions.h"
#include "config/post_config_setup.h"
#include "database/database_setup.h"
#include "foundation/database_info.h"
#include "log/filter.h"
#include "log/log_setup.h"
#include "log/parse_log_entry.h"
#include "log/read_log.h"
#include "log/single_file_log_source.h"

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

// The type codes are left out: they are worked out from the names when first
// asked for, so a read sets them without changing the field.
bool SameField(const LogFieldInfo& a, const LogFieldInfo& b) {
    return a.name == b.name && a.sourceField1 == b.sourceField1 && a.sourceField2 == b.sourceField2 &&
           a.displayState == b.displayState && a.marker == b.marker && a.index == b.index &&
           a.subindex == b.subindex && a.positionTypeName == b.positionTypeName && a.typeName == b.typeName &&
           a.dividers == b.dividers && a.leftToRight == b.leftToRight && a.leadingDivider == b.leadingDivider &&
           a.leafIcon == b.leafIcon && a.interiorIcon == b.interiorIcon;
}

// Makes live a copy of kept, over the texts it has.
void PutField(LogFieldInfo& live, const LogFieldInfo& kept) {
    live.name = kept.name;
    live.sourceField1 = kept.sourceField1;
    live.sourceField2 = kept.sourceField2;
    live.displayState = kept.displayState;
    live.marker = kept.marker;
    live.index = kept.index;
    live.subindex = kept.subindex;
    live.positionTypeName = kept.positionTypeName;
    live.positionTypeCode = kept.positionTypeCode;
    live.typeName = kept.typeName;
    live.typeCode = kept.typeCode;
    live.dividers = kept.dividers;
    live.leftToRight = kept.leftToRight;
    live.leadingDivider = kept.leadingDivider;
    live.leafIcon = kept.leafIcon;
    live.interiorIcon = kept.interiorIcon;
}

template <typename T>
bool Put(T& live, const T& kept) {
    if (live == kept) return false;
    live = kept;
    return true;
}

// The part of the record a read can change beyond the option table and the
// language module's local texts: the log fields and format settings (format
// header lines set them), the roles of the fields, the filters (which keep
// the field numbers they looked up), the seen data.
class KeptLogSetUp {
public:
    void Keep(FuzzPair& pair) {
        GlobalsStruct& gs = pair.gs;
        ConfigStruct& cs = pair.cs;
        for (Filter* filter : *cs.filters) filterTexts.emplace_back(filter->texts, filter->texts + kFilterTextCount);
        for (long i = 0; i < cs.log_field_count; i++) fields.emplace_back(new LogFieldInfo(*cs.log_fields[i]));
        format = cs.log_file_format;
        expression = cs.log_file_format_regular_expression;
        formatCode = cs.log_format_code;
        webstar = cs.log_format_is_webstar;
        dateCode = cs.log_date_format_code;
        timeCode = cs.log_time_format_code;
        singleTab = cs.single_tab_between_log_fields;
        verticalBar = cs.vertical_bar_between_log_fields;
        commaSpace = cs.comma_space_between_log_fields;
        brackets = cs.treat_brackets_as_quotes;
        seenBefore = cs.log_data_seen_before;
        modificationTime = cs.log_modification_time;
        memcpy(logRoles, gs.specialLogFieldNumbers, sizeof logRoles);
        memcpy(databaseRoles, gs.specialDatabaseFieldNumbers, sizeof databaseRoles);
        dateTimeDerivedOrAbsent = gs.dateTimeFieldDerivedOrAbsent;
        fieldNumbers = gs.fieldNumbers;
        if (gs.dbInfo) {
            for (long j = 0; j < gs.dbInfo->numDatabaseFields; j++)
                databaseFieldLogNumbers.push_back(gs.dbInfo->databaseFields[j]->logFieldNumber);
        }
    }

    // Puts back what differs.
    void Restore(FuzzPair& pair) {
        if (RestoreLayout(pair)) RestoreFilters(pair);
    }

private:
    // True when the log's layout had changed.
    bool RestoreLayout(FuzzPair& pair) {
        GlobalsStruct& gs = pair.gs;
        ConfigStruct& cs = pair.cs;
        bool changed = Put(cs.log_field_count, static_cast<long>(fields.size()));
        for (size_t i = 0; i < fields.size(); i++) {
            if (cs.log_fields[i] && SameField(*cs.log_fields[i], *fields[i])) continue;
            if (cs.log_fields[i])
                PutField(*cs.log_fields[i], *fields[i]);
            else
                cs.log_fields[i] = new LogFieldInfo(*fields[i]);
            changed = true;
        }
        changed |= Put(cs.log_file_format, format);
        changed |= Put(cs.log_file_format_regular_expression, expression);
        changed |= Put(cs.log_format_code, formatCode);
        changed |= Put(cs.log_format_is_webstar, webstar);
        changed |= Put(cs.log_date_format_code, dateCode);
        changed |= Put(cs.log_time_format_code, timeCode);
        changed |= Put(cs.single_tab_between_log_fields, singleTab);
        changed |= Put(cs.vertical_bar_between_log_fields, verticalBar);
        changed |= Put(cs.comma_space_between_log_fields, commaSpace);
        changed |= Put(cs.treat_brackets_as_quotes, brackets);
        if (memcmp(logRoles, gs.specialLogFieldNumbers, sizeof logRoles) != 0 ||
            memcmp(databaseRoles, gs.specialDatabaseFieldNumbers, sizeof databaseRoles) != 0) {
            memcpy(gs.specialLogFieldNumbers, logRoles, sizeof logRoles);
            memcpy(gs.specialDatabaseFieldNumbers, databaseRoles, sizeof databaseRoles);
            changed = true;
        }
        changed |= Put(gs.dateTimeFieldDerivedOrAbsent, dateTimeDerivedOrAbsent);
        PutBackMap(gs.fieldNumbers, fieldNumbers);
        // Looked up again by name, as after set-up.
        for (size_t j = 0; j < databaseFieldLogNumbers.size(); j++)
            gs.dbInfo->databaseFields[j]->logFieldNumber = databaseFieldLogNumbers[j];
        // Every read starts with the seen data of the options.
        cs.seen_data_checksums.reset();
        Put(cs.log_data_seen_before, seenBefore);
        Put(cs.log_modification_time, modificationTime);
        return changed;
    }

    // Uncompiled, as after set-up: compiling looks the fields up again.
    void RestoreFilters(FuzzPair& pair) {
        std::vector<Filter*>& list = *pair.cs.filters;
        for (Filter* filter : list) delete filter;
        list.clear();
        for (const std::vector<sstring>& texts : filterTexts) {
            list.push_back(new Filter(pair.gs, pair.cs));
            std::copy(texts.begin(), texts.end(), list.back()->texts);
        }
        pair.cs.filter_count = static_cast<long>(list.size());
    }

    std::vector<std::unique_ptr<LogFieldInfo>> fields;
    sstring format, expression, seenBefore, modificationTime;
    long formatCode = 0, dateCode = 0, timeCode = 0;
    bool webstar = false, singleTab = false, verticalBar = false, commaSpace = false, brackets = false;
    long logRoles[kNumSpecialLogFields];
    long databaseRoles[kNumSpecialDatabaseFields];
    bool dateTimeDerivedOrAbsent = false;
    std::map<sstring, long> fieldNumbers;
    std::vector<long> databaseFieldLogNumbers;
    std::vector<std::vector<sstring>> filterTexts;
};

KeptLogSetUp* keptSetUp = nullptr;

}  // namespace

std::string LogReadingOptions(const char* format, bool withFilters) {
    std::ifstream in(QUORVEL_SOURCE_DIR "/tests/data/combined-default.cfg");
    std::string defaults;
    for (std::string line; std::getline(in, line);) {
        if (withFilters || line.compare(0, 11, "log_filter ") != 0) defaults += line + "\n";
    }
    // No host name is looked up: a fuzzer must not reach the network. Small
    // blocks, so that short inputs cross block ends and outgrow a block.
    return std::string("log_file_format ") + format + "\n" + defaults +
           "\nlp \"{dir}access.log\"\nlook_up_ip_numbers false\nlog_block_size 1000\n";
}

FuzzPair& LogReadingPair(const std::string& options) {
    FuzzPair& pair = FuzzPair::Get(options);
    if (!keptSetUp) {
        SetUpReading(pair);
        if (pair.gs.errorFlag) pair.Fail("fuzz set-up failed: the log's set-up");
        pair.KeepAsStart();
        keptSetUp = new KeptLogSetUp;
        keptSetUp->Keep(pair);
    }
    return pair;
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

void BeginLogInput(FuzzPair& pair) {
    pair.Resume();
    keptSetUp->Restore(pair);
}

void ReadFuzzLog(FuzzPair& pair) {
    if (pair.gs.errorFlag) return;
    const std::string path = FuzzLogPath(pair);
    SingleFileLogSource source(pair.gs, pair.cs, path.c_str(), false);
    ReadEveryField sink(pair.gs);
    ReadLogSource_E(pair.gs, pair.cs, source, &sink);
}

void EndLogInput(FuzzPair& pair) {
    pair.ReportAndClear();
    BeginLogInput(pair);
}

void ReadLogInput(FuzzPair& pair, const uint8_t* data, size_t size) {
    if (!WriteFuzzFile(FuzzLogPath(pair), data, size)) abort();
    ReadFuzzLog(pair);
    EndLogInput(pair);
}
