/*
 * Fills log fields that are worked out from other fields and gives dates, pages, hosts and agents
 * their fixed treatment. ComputeField_E passes an empty slot to ComputeEmptyField_E, which fetches
 * the fields it depends on, copies the result into the temporary pool and hands it to
 * PostProcessField_E. Date-time, page and host are treated once per entry, each behind its own
 * flag, while the agent also fills the browser and operating system slots. ProcessAfterFiltering_E
 * tidies host and page and then computes the fields the database stores. A set gs.errorFlag stops
 * the work, so it is tested after calls that can fail.
 */
#include "log/derived_fields.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "config/field_descriptions.h"
#include "foundation/cgi_util.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"
#include "log/browser_os.h"
#include "log/domain_names.h"
#include "log/ip_number_cache.h"
#include "log/log_source.h"
#include "log/parse_log_entry.h"
#include "log/reverse_dns.h"
#include "log/search_terms.h"

namespace {

// The leading '{' of the placeholder texts matters: the date-time branch of ComputeEmptyField_E
// takes a date or time that begins with '{' as missing.
const char* const kCorruptValue = "{corrupt}";
const char* const kEmptyValue = "{empty}";
const char* const kUnknownValue = "unknown";

// Pool texts are writable; the pool hands them out as const only by habit.
char* PoolCopy_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text) {
    return const_cast<char*>(AddTempString_E(gs, cs, text));
}

// The hour-of-day texts for hours 0 to 23: the hour's name and the next
// one's, as GetHourString_E writes them.
const char* const kHourRanges[24] = {
    "midnight - 1:00 AM", "1:00 AM - 2:00 AM",   "2:00 AM - 3:00 AM",   "3:00 AM - 4:00 AM",
    "4:00 AM - 5:00 AM",  "5:00 AM - 6:00 AM",   "6:00 AM - 7:00 AM",   "7:00 AM - 8:00 AM",
    "8:00 AM - 9:00 AM",  "9:00 AM - 10:00 AM",  "10:00 AM - 11:00 AM", "11:00 AM - noon",
    "noon - 1:00 PM",     "1:00 PM - 2:00 PM",   "2:00 PM - 3:00 PM",   "3:00 PM - 4:00 PM",
    "4:00 PM - 5:00 PM",  "5:00 PM - 6:00 PM",   "6:00 PM - 7:00 PM",   "7:00 PM - 8:00 PM",
    "8:00 PM - 9:00 PM",  "9:00 PM - 10:00 PM",  "10:00 PM - 11:00 PM", "11:00 PM - midnight",
};

// The size ranges: upper bounds (exclusive) and their texts.
struct SizeRange {
    uint64_t below;
    const char* text;
};
// Rows must stay in ascending order, since SizeRangeText takes the first row whose bound exceeds
// the size. A size of 1024 is not below 1024, so it falls into "1k - 10k".
const SizeRange kSizeRanges[] = {
    {10, "0 - 10 bytes"},
    {100, "10 bytes - 100 bytes"},
    {1024, "100 bytes - 1k"},
    {10240, "1k - 10k"},
    {102400, "10k - 100k"},
    {1048576, "100k - 1M"},
    {10485760, "1M - 10M"},
    {104857600, "10M - 100M"},
    {1073741824, "100M - 1G"},
};

// Changes the characters from `from` up to, but not including, `to`; equal pointers change
// nothing.
void LowerAsciiInPlace(char* from, char* to) {
    for (char* p = from; p < to; p++) *p = LowerAscii(*p);
}

}  // namespace

// Reads the text as a decimal number and looks it up in kSizeRanges: "1536" is not below 1024 but
// is below 10240, so it gives "1k - 10k". A null or empty text counts as 0. The returned text is a
// constant and must not be written to.
const char* SizeRangeText(const char* size) {
    // Sizes are 64-bit: a transfer of more than 4 GB is still more than 1G.
    uint64_t n = 0;
    for (const char* p = size ? size : ""; *p; p++) {
        // One character that is not a digit makes the whole text count as 0, so "-" and "12x" both
        // end in "0 - 10 bytes".
        if (!IsDigit(*p)) {
            n = 0;
            break;
        }
        n = n * 10u + static_cast<uint64_t>(*p - '0');
    }
    for (const SizeRange& range : kSizeRanges) {
        if (n < range.below) return range.text;
    }
    return "more than 1G";
}

void ConvertURL(char* text) {
    if (text == nullptr) return;
    char* colon = strchr(text, ':');
    char* schemeEnd = colon ? colon : text + strlen(text);
    bool percent = memchr(text, '%', static_cast<size_t>(schemeEnd - text)) != nullptr;
    LowerAsciiInPlace(text, schemeEnd);

    // The scheme has been lower-cased by now, so the lower-case prefixes also match a url written
    // as "HTTP" or "FTP". The host part runs to the next '/' and so includes a port.
    char* separator = strstr(text, "://");
    if (separator && (StartsWith(text, "http") || StartsWith(text, "gopher") || StartsWith(text, "ftp"))) {
        char* host = separator + 3;
        char* hostEnd = strchr(host, '/');
        LowerAsciiInPlace(host, hostEnd ? hostEnd : host + strlen(host));
    }
    // Decoding comes last because it can shift the characters that the pointers above refer to.
    if (percent) ConvertEscapeSequences(text);
}

const char* ReverseDNS_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text) {
    // Here the caller gets its own pointer back, null included, so the result is not necessarily a
    // new text.
    if (!cs.look_up_ip_numbers || text == nullptr || !IsIPNumber(text)) return text;
    return GetHostnameFromIPNumber_E(gs, cs, text);
}

void SetCurrentLogSource(GlobalsStruct& gs, LogSource* source) { gs.currentLogSource = source; }

LogSource* GetCurrentLogSource(GlobalsStruct& gs) { return gs.currentLogSource; }

// ---------------------------------------------------------------------------
// LogEntry: computing and post-processing fields

namespace {

// MSG_FOUND_FIELD for a computed field, when the run is that verbose.
void ReportFoundField_E(GlobalsStruct& gs, ConfigStruct& cs, long logField, const char* value) {
    std::ostream* out = OutputStreamWithVerbose(gs, cs, 6);
    if (!out) return;
    // The message text reads both variables, so they have to be set before it is expanded.
    SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", cs.log_fields[logField]->name);
    SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", value);
    if (gs.errorFlag) return;
    const char* text = ProcessDocPage_E(gs, cs, "{MSG_FOUND_FIELD}");
    if (text) *out << text;
}

}  // namespace

void LogEntry::ComputeField_E(long logField) {
    if (gs.errorFlag || values == nullptr || logField < 0 || logField >= valueCount) return;
    // A filled slot is final as far as computing goes, so asking for a field repeatedly costs one
    // test and does not repeat the work.
    if (values[logField]) return;
    ComputeEmptyField_E(logField);
}

// Kept out of line, so that asking for a field already filled stays cheap.
__attribute__((noinline)) void LogEntry::ComputeEmptyField_E(long logField) {
    // Maps each special role to a log field number. A role that no field has is negative and
    // cannot match below, because ComputeField_E has already refused negative field numbers.
    const long* role = gs.specialLogFieldNumbers;

    if (logField == role[kSpecialLogFilename]) {
        LogSource* source = GetCurrentLogSource(gs);
        if (source) {
            sstring name = source->GetCurrentLogFilename();
            // `name` is a local object, so its text must be copied to the pool before it goes out
            // of scope. This value is stored as it is, without post-processing.
            values[logField] = PoolCopy_E(gs, cs, name.c_str());
        } else {
            values[logField] = PoolCopy_E(gs, cs, "");
        }
        return;
    }

    const char* value = nullptr;
    bool report = false;
    // Builds the date-time from separate date and time fields. A field that is itself the date or
    // the time is excluded, since it would have to fetch itself to get its value.
    if (logField == role[kSpecialLogDateTime] && gs.dateTimeFieldDerivedOrAbsent && logField != role[kSpecialLogDate] &&
        logField != role[kSpecialLogTime]) {
        long dateField = role[kSpecialLogDate];
        long timeField = role[kSpecialLogTime];
        if (dateField < 0 || timeField < 0) {
            value = kCorruptValue;
        } else {
            // The returned values are not used: the two calls are here so that both slots are
            // filled before GetDate_E and GetTime_E run.
            GetFieldByLogFieldNum_E(dateField);
            if (gs.errorFlag) return;
            GetFieldByLogFieldNum_E(timeField);
            if (gs.errorFlag) return;
            const char* date = GetDate_E();
            if (gs.errorFlag) return;
            const char* time = GetTime_E();
            if (gs.errorFlag) return;
            // A placeholder is replaced by a fixed date or time so that the joined text still has
            // the shape of an item: "{empty}" with 10:15:00 gives "01/Jan/0000 10:15:00".
            if (date[0] == '{') date = "01/Jan/0000";
            if (time[0] == '{') time = "00:00:00";
            value = AddTempStringJoined_E(gs, cs, date, " ", time);
        }
    } else if (logField == role[kSpecialLogHourOfDay]) {
        const char* item = GetFieldByLogFieldNum_E(role[kSpecialLogDateTime]);
        if (gs.errorFlag) return;
        long year, month, day, hour, minute, second;
        if (SplitDateTimeItem(item, year, month, day, hour, minute, second)) {
            // The table covers hours 0 to 23, so hour 13 reads "1:00 PM - 2:00 PM" without
            // building a text. Another hour must not index it and has its two names joined
            // instead.
            if (hour >= 0 && hour < 24) {
                value = kHourRanges[hour];
            } else {
                const char* from = GetHourString_E(gs, cs, static_cast<int>(hour));
                const char* to = GetHourString_E(gs, cs, static_cast<int>(hour + 1));
                value = AddTempStringJoined_E(gs, cs, from, " - ", to);
            }
        } else {
            value = kCorruptValue;
        }
        report = true;
    } else if (logField == role[kSpecialLogDayOfWeek]) {
        const char* item = GetFieldByLogFieldNum_E(role[kSpecialLogDateTime]);
        if (gs.errorFlag) return;
        long year, month, day, hour, minute, second;
        if (SplitDateTimeItem(item, year, month, day, hour, minute, second))
            value = DayOfWeek(day, month, year);
        else
            value = kCorruptValue;
        report = true;
    } else if (logField == role[kSpecialLogWeekOfYear] || logField == role[kSpecialLogDayOfYear]) {
        const char* item = GetFieldByLogFieldNum_E(role[kSpecialLogDateTime]);
        if (gs.errorFlag) return;
        // A negative day means that the item could not be read. Weeks are whole sevens of the day
        // number with the remainder dropped, so day 45 belongs to week 6.
        long dayOfYear = DayOfYearOfItem(item);
        if (dayOfYear >= 0) {
            value = LongToString_E(gs, cs, logField == role[kSpecialLogDayOfYear] ? dayOfYear : dayOfYear / 7);
        } else {
            value = kCorruptValue;
        }
        report = true;
    } else if (logField == role[kSpecialLogDomainDescription]) {
        long host = role[kSpecialLogHost];
        const char* description = nullptr;
        // Without a host field, or for a domain with no description, the value is "unknown" rather
        // than null.
        if (host >= 0) {
            const char* hostValue = GetFieldByLogFieldNum_E(host);
            if (gs.errorFlag) return;
            description = GetDomainDescription_E(gs, cs, hostValue);
            if (gs.errorFlag) return;
        }
        value = description ? description : kUnknownValue;
        report = true;
    } else if (logField == role[kSpecialLogSearchTerms]) {
        const char* url = GetFieldByLogFieldNum_E(role[kSpecialLogURL]);
        if (gs.errorFlag) return;
        value = GetSearchTerms_E(gs, cs, url, false, nullptr, 1);
        report = true;
    } else if (logField == role[kSpecialLogBrowserOS] || logField == role[kSpecialLogBrowserVersion] ||
               logField == role[kSpecialLogBrowserType]) {
        // Post-processing the agent parses it and fills all three.
        if (role[kSpecialLogAgent] >= 0) GetFieldByLogFieldNum_E(role[kSpecialLogAgent]);
        // Nothing is stored here, since the slots are filled as a side effect of fetching the
        // agent. Without an agent field this slot stays null.
        return;
    } else if (logField == role[kSpecialLogSizeRange]) {
        const char* size = GetFieldByLogFieldNum_E(role[kSpecialLogSize]);
        if (gs.errorFlag) return;
        value = SizeRangeText(size);
        report = true;
    } else {
        // A field with none of the roles above is read from the line itself, and this method does
        // not post-process it.
        TokenizeField_E(logField);
        return;
    }
    if (gs.errorFlag) return;

    // Constants such as "{corrupt}" and the range texts are copied too, because post-processing
    // may change a slot's text in place.
    values[logField] = PoolCopy_E(gs, cs, value);
    if (gs.errorFlag) return;
    if (report) ReportFoundField_E(gs, cs, logField, values[logField]);
    if (gs.errorFlag) return;
    // This is where a date-time joined above still gets the configured offset.
    PostProcessField_E(logField);
}

void LogEntry::PostProcessField_E(long logField) {
    if (gs.errorFlag || values == nullptr || logField < 0 || logField >= valueCount) return;
    const long* role = gs.specialLogFieldNumbers;
    // A filled field needs nothing more, unless it is the agent or has a
    // once-only treatment still to come.
    if (values[logField] != nullptr && (logField != role[kSpecialLogDateTime] || dateTimeNormalized) &&
        (logField != role[kSpecialLogPage] || pageDecoded) && (logField != role[kSpecialLogHost] || hostResolved) &&
        logField != role[kSpecialLogAgent])
        return;
    PostProcessFieldRoles_E(logField);
}

// Kept out of line, so that the quick test above stays cheap.
__attribute__((noinline)) void LogEntry::PostProcessFieldRoles_E(long logField) {
    // From here on the slot holds a text, so the steps below can read it without testing for null.
    if (values[logField] == nullptr) {
        values[logField] = PoolCopy_E(gs, cs, kEmptyValue);
        if (gs.errorFlag) return;
    }
    const long* role = gs.specialLogFieldNumbers;

    if (logField == role[kSpecialLogDateTime] && !dateTimeNormalized) {
        // Set before the work, so that a request for this field during GetDateTime_E does not
        // start it again. Running it twice would also add the date offset twice.
        dateTimeNormalized = true;
        // A date/time built from the date and time fields is already an item.
        if (!gs.dateTimeFieldDerivedOrAbsent) {
            const char* normalised = GetDateTime_E();
            if (gs.errorFlag) return;
            // The pointers are compared, not the texts: when GetDateTime_E hands back the slot's
            // own text no copy is needed.
            if (normalised != values[logField]) values[logField] = PoolCopy_E(gs, cs, normalised);
            if (gs.errorFlag) return;
        }
        long year, month, day, hour, minute, second;
        // The offset is in hours: -5 adds -18000 seconds, which can move an early morning item to
        // the previous day. An item that cannot be split, or whose month is 0, is left unshifted.
        if (cs.date_offset != 0 &&
            SplitDateTimeItem(values[logField], year, month, day, hour, minute, second) && month != 0) {
            time_t shifted = DateTimeItemToTime(values[logField]) + static_cast<time_t>(cs.date_offset) * 3600;
            char* item = ReserveTempString_E(gs, cs, kDateTimeItemSize);
            if (gs.errorFlag) return;
            TimeToDateTimeItem(shifted, item);
            values[logField] = item;
        }
    }
    if (logField == role[kSpecialLogPage] && !pageDecoded) {
        // Decoding must happen only once: a second pass would turn "%2541", already decoded to
        // "%41", into "A".
        pageDecoded = true;
        if (strchr(values[logField], '%')) ConvertEscapeSequences(values[logField]);
    }
    if (logField == role[kSpecialLogHost] && !hostResolved) {
        hostResolved = true;
        // The host is looked up either here or in ProcessAfterFiltering_E, depending on the
        // setting. Looking it up here lets filters see the name instead of the number.
        if (cs.look_up_ip_numbers && cs.look_up_ip_numbers_before_filtering) {
            const char* name = ReverseDNS_E(gs, cs, values[logField]);
            if (gs.errorFlag) return;
            values[logField] = const_cast<char*>(name);
        }
    }
    if (logField == role[kSpecialLogAgent]) {
        // Parsing happens once, but the slots below are pointed at its results each time the agent
        // is post-processed, replacing what they held.
        ParseBrowser_E(values[logField]);
        if (gs.errorFlag) return;
        const struct {
            SpecialLogField role;
            char* text;
        } results[] = {{kSpecialLogBrowserOS, operatingSystem},
                       {kSpecialLogBrowserVersion, browserVersion},
                       {kSpecialLogBrowserType, browserType}};
        for (const auto& result : results) {
            long field = role[result.role];
            // A role without a field, or a result that is still null, leaves the slots untouched.
            if (field >= 0 && field < valueCount && result.text) values[field] = result.text;
        }
    }
}

void LogEntry::ParseBrowser_E(const char* agent) {
    if (browserParsed || gs.errorFlag) return;
    // Set before the recognition, so a failed attempt is not repeated for this entry.
    browserParsed = true;
    BrowserInfo found = RecognizeBrowser_E(gs, cs, agent);
    if (gs.errorFlag) return;
    // Copied once, so that repeated post-processing only points the slots at them.
    browserType = PoolCopy_E(gs, cs, found.type);
    browserVersion = PoolCopy_E(gs, cs, found.version);
    operatingSystem = PoolCopy_E(gs, cs, found.operatingSystem);
    if (gs.errorFlag) return;
    long agentField = gs.specialLogFieldNumbers[kSpecialLogAgent];
    // Recognition may supply another text for the agent itself; a null one leaves the agent as it
    // was.
    if (values && found.agentText && agentField >= 0 && agentField < valueCount)
        values[agentField] = found.agentText;
}

void LogEntry::ProcessAfterFiltering_E() {
    if (gs.errorFlag || values == nullptr) return;
    const long* role = gs.specialLogFieldNumbers;
    // True only for slots that are already filled; the test computes nothing.
    auto known = [&](long field) { return field >= 0 && field < valueCount && values[field] != nullptr; };

    long host = role[kSpecialLogHost];
    if (cs.look_up_ip_numbers && !cs.look_up_ip_numbers_before_filtering && known(host)) {
        const char* name = ReverseDNS_E(gs, cs, values[host]);
        if (gs.errorFlag) return;
        values[host] = const_cast<char*>(name);
    }
    long page = role[kSpecialLogPage];
    // "index.html" becomes "/index.html", and an empty page becomes "/".
    if (known(page) && values[page][0] != '/') {
        values[page] = const_cast<char*>(AddTempStringJoined_E(gs, cs, "/", values[page]));
        if (gs.errorFlag) return;
    }
    if (known(host)) {
        size_t length = strlen(values[host]);
        // Removes one trailing dot: "example.com." has 12 characters and its first 11 are copied.
        // A domain description computed in the loop below can then find the text after the last
        // remaining dot.
        if (length > 0 && values[host][length - 1] == '.') {
            values[host] = const_cast<char*>(AddTempString_E(gs, cs, values[host], length - 1));
            if (gs.errorFlag) return;
        }
    }

    DatabaseInfo* db = gs.dbInfo;
    // Without a database there is no list of wanted fields, so the remaining ones stay uncomputed.
    if (db == nullptr || db->databaseFields == nullptr) return;
    for (long i = 0; i < db->numDatabaseFields; i++) {
        if (db->databaseFields[i] == nullptr) continue;
        long logField = db->databaseFields[i]->GetLogFieldNum_E();
        if (gs.errorFlag) return;
        if (logField < 0 || logField >= valueCount) continue;
        // Fills the slot if no filter or other field has asked for it yet; a filled one is left
        // alone.
        ComputeField_E(logField);
        if (gs.errorFlag) return;
        const char* value = values[logField];
        LogFieldInfo* info = cs.log_fields[logField];
        if (value == nullptr || value[0] == '\0' || info == nullptr || !info->leftToRight) continue;
        // A value ending in a divider names a directory: count it as its default page.
        char last = value[strlen(value) - 1];
        const sstring& dividers = info->dividers;
        if ((dividers.length() >= 1 && last == dividers[0]) || (dividers.length() >= 2 && last == dividers[1])) {
            // With '/' as a divider, "/docs/" becomes "/docs/{default}". That ends in '}', so
            // another database field that uses the same log field does not extend it again, unless
            // '}' is itself a divider.
            values[logField] = const_cast<char*>(AddTempStringJoined_E(gs, cs, value, "{default}"));
            if (gs.errorFlag) return;
        }
    }
}
