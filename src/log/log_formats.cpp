/*
 * Turns the name of a log format into settings: which fields a line has, where each one stands,
 * and how dates, times and separators are read. A table of presets, indexed by format code, holds
 * these settings; GetLogFileFormat_E finds the code for the configured name and copies its preset
 * into the ConfigStruct. From the log fields then present, a second stage writes option text for
 * database fields, filters and cross-reference groups, and applies it like a configuration.
 * Failures are reported through gs.errorFlag, which must be tested after calls that can set it,
 * before their results are used.
 */
#include "log/log_formats.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "config/config_types.h"
#include "config/field_descriptions.h"
#include "config/field_names.h"
#include "config/name_tables.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/markup.h"
#include "log/log_setup.h"
#include "log/read_log.h"

namespace {

// Codes run from 1 to this number and index both lfft_name and kPresets, so a new format needs an
// entry at the same place in each.
const long kNumLogFormats = 24;
const long kFormatNetscape = 3;
const long kFormatWebSTAR = 4;
const long kFormatIISExtended = 6;
const long kFormatRaptorProxy = 13;
const long kFormatSambarProxy = 14;
const long kFormatOther = 24;

// The two ways a preset locates a field: by column number and part of that column, or by a group
// of the regular expression.
const char* const kIndexSubindex = "index_subindex";
const char* const kRegex = "use_regular_expression";

// One log field of a preset: the attributes handed to LogFieldInfo::Set.
struct PresetField {
    const char* name;
    const char* type;
    const char* position;
    // Columns count from 1. The fields of the regular expression presets mostly carry 0 here,
    // because the order of the groups places them.
    long index;
    long subindex;
    const char* dividers;
    bool leftToRight;
    bool leadingDivider;
    const char* leafIcon;
    const char* interiorIcon;
};

// A switch a preset may leave alone.
enum Switch : signed char { kKeep = -1, kOff = 0, kOn = 1 };
// A date or time code a preset leaves alone.
const long kKeepCode = -1;
// Date code 1 (day first) with european_dates, else 0.
const long kEuropeanDependentDate = -2;

// Stored values of log_date_format and log_time_format.
struct StoredFormats {
    // Both are option values in text form, which ApplyPreset_E passes through the option reader;
    // the numeric codes of the preset are set separately.
    const char* date;
    const char* time;
};
const StoredFormats kSecondsSince1970Formats = {"seconds_since_jan1_1970", "seconds_since_jan1_1970"};
const StoredFormats kYYYYMMDDFormats = {"yyyymmdd", "hhmm"};

// The settings of one log format. Each member has a value meaning "leave alone", so a preset
// changes just what its format fixes and the user's other choices stay.
struct Preset {
    const PresetField* fields;  // null: the fields are left alone
    long fieldCount;
    // May also be kEuropeanDependentDate, which is resolved when the preset is applied; the time
    // code has no such special value.
    long dateCode;
    long timeCode;
    const char* expression;  // null: the expression is left alone
    Switch bracketsAsQuotes;
    Switch singleTab;
    Switch verticalBar;
    Switch commaSpace;
    // The stored date and time formats it sets as well; null: left alone.
    const StoredFormats* storedFormats;
};

// ---- Fields

const PresetField kCommonPage = {"page", "page", kIndexSubindex, 5, 2, "/?", true, true, "file.gif", "dir.gif"};
// Stands in the same place as kCommonPage, column 5 part 2; a proxy's request names a whole URL
// there instead of a page.
const PresetField kCommonProxyURL = {"url", "url", kIndexSubindex, 5, 2, "/?", true, true, "url.gif", "url.gif"};
// Shared by three tables so that their columns cannot drift apart. In a line such as: h - u [date]
// "GET /a HTTP/1.0" 200 512, the bracketed date is column 4 once brackets count as quotes, and the
// request is column 5 with operation, page and protocol as its parts 1, 2 and 3. Column 2 is not
// taken.
#define QV_COMMON_FIELDS_2_TO_8                                                                                     \
    {"date/time", "date/time", kIndexSubindex, 4, 1, "", false, false, "date.gif", "date.gif"},                    \
        {"host", "host", kIndexSubindex, 1, 1, ".", false, false, "host3.gif", "net.gif"},                          \
        {"operation", "flat", kIndexSubindex, 5, 1, "", false, false, "operation.gif", "operation.gif"},            \
        {"response", "integer", kIndexSubindex, 6, 1, "", false, false, "response.gif", "response.gif"},            \
        {"size", "size", kIndexSubindex, 7, 1, "", false, false, "size.gif", "size.gif"},                           \
        {"user", "flat", kIndexSubindex, 3, 1, "", false, false, "user.gif", "user.gif"},                           \
    {                                                                                                               \
        "protocol", "flat", kIndexSubindex, 5, 3, "", false, false, "protocol.gif", "protocol.gif"                  \
    }

const PresetField kCommonAccessFields[] = {kCommonPage, QV_COMMON_FIELDS_2_TO_8};
const PresetField kCommonProxyFields[] = {kCommonProxyURL, QV_COMMON_FIELDS_2_TO_8};
// The common columns followed by two more: the referrer in column 8 and the browser in column 9.
const PresetField kApacheExtendedFields[] = {
    kCommonPage,
    QV_COMMON_FIELDS_2_TO_8,
    {"browser", "agent", kIndexSubindex, 9, 0, "", false, false, "browser.gif", "browser.gif"},
    {"referrer", "url", kIndexSubindex, 8, 0, "/?", true, false, "url.gif", "url.gif"},
};
#undef QV_COMMON_FIELDS_2_TO_8

// For lines of the shape "from -> to": the arrow itself is column 2, so the page is column 3.
const PresetField kCommonReferrerFields[] = {
    {"page", "page", kIndexSubindex, 3, 0, "/?", true, true, "file.gif", "dir.gif"},
    {"referrer", "url", kIndexSubindex, 1, 0, "/?", true, false, "url.gif", "url.gif"},
};

// The whole line is one column. The preset turns on tab separation for it, since browser texts
// usually contain blanks.
const PresetField kCommonAgentFields[] = {
    {"browser", "agent", kIndexSubindex, 1, 0, "/", true, true, "browser.gif", "browser.gif"},
};

// The order here is that of the fields in the configuration, not of the columns; the index alone
// ties a field to its column, so page can come first although it is column 14.
const PresetField kIISFields[] = {
    {"page", "page", kIndexSubindex, 14, 1, "/?", true, true, "file.gif", "dir.gif"},
    {"date", "date", kIndexSubindex, 3, 1, "", false, false, "date.gif", "date.gif"},
    {"time", "time", kIndexSubindex, 4, 1, "", false, false, "time.gif", "time.gif"},
    {"host", "host", kIndexSubindex, 1, 1, ".", false, false, "host3.gif", "net.gif"},
    {"operation", "flat", kIndexSubindex, 13, 1, "", false, false, "operation.gif", "operation.gif"},
    {"response", "integer", kIndexSubindex, 11, 1, "", false, false, "response.gif", "response.gif"},
    {"size", "size", kIndexSubindex, 10, 1, "", false, false, "size.gif", "size.gif"},
    {"user", "flat", kIndexSubindex, 2, 1, "", false, false, "user.gif", "user.gif"},
    {"protocol", "flat", kIndexSubindex, 5, 1, "", false, false, "protocol.gif", "protocol.gif"},
    {"server ip", "flat", kIndexSubindex, 7, 1, "", false, false, "host3.gif", "host3.gif"},
    {"server hostname", "flat", kIndexSubindex, 6, 1, "", false, false, "host3.gif", "host3.gif"},
};

// The order must match the four groups of kFileMakerExpression: date, time, host, page. Moving an
// entry without its group would fill the wrong field.
const PresetField kFileMakerFields[] = {
    {"date", "date", kRegex, 0, 0, "", false, false, "date.gif", "date.gif"},
    {"time", "time", kRegex, 0, 0, "", false, false, "time.gif", "time.gif"},
    {"host", "host", kRegex, 0, 0, ".", false, false, "host3.gif", "net.gif"},
    {"page", "page", kRegex, 0, 0, "/?", true, true, "dir.gif", "dir.gif"},
};

// Here fields and columns run in step, except that column 9 is left out: browser is column 10.
const PresetField kOreillyWindowsFields[] = {
    {"date/time", "date/time", kIndexSubindex, 1, 0, "", false, false, "date.gif", "date.gif"},
    {"host", "host", kIndexSubindex, 2, 0, ".", false, false, "host3.gif", "net.gif"},
    {"server", "host", kIndexSubindex, 3, 0, ".", false, false, "host3.gif", "net.gif"},
    {"realm", "flat", kIndexSubindex, 4, 0, "", false, false, "dir.gif", "dir.gif"},
    {"user", "flat", kIndexSubindex, 5, 0, "", false, false, "user.gif", "user.gif"},
    {"operation", "flat", kIndexSubindex, 6, 0, "", false, false, "operation.gif", "operation.gif"},
    {"page", "page", kIndexSubindex, 7, 0, "/?", true, true, "file.gif", "dir.gif"},
    {"referrer", "url", kIndexSubindex, 8, 0, "/?", true, false, "url.gif", "url.gif"},
    {"browser", "agent", kIndexSubindex, 10, 0, "", false, false, "browser.gif", "browser.gif"},
    {"response", "integer", kIndexSubindex, 11, 0, "", false, false, "response.gif", "response.gif"},
    {"size", "size", kIndexSubindex, 12, 0, "", false, false, "size.gif", "size.gif"},
};

// Serves both error log formats, whose expressions each have two groups: the time stamp and the
// rest of the line.
const PresetField kErrorLogFields[] = {
    {"date/time", "date/time", kRegex, 0, 0, "", false, false, "date.gif", "date.gif"},
    {"error", "flat", kRegex, 0, 0, "", false, false, "error.gif", "error.gif"},
};

// Follows the six groups of kSquidProxyExpression, which is why response and size come before
// operation and url.
const PresetField kSquidProxyFields[] = {
    {"date/time", "date/time", kRegex, 0, 0, "", false, false, "date.gif", "date.gif"},
    {"host", "host", kRegex, 0, 0, ".", false, false, "host3.gif", "net.gif"},
    {"response", "integer", kRegex, 0, 0, "", false, false, "response.gif", "response.gif"},
    {"size", "size", kRegex, 0, 0, "", false, false, "size.gif", "size.gif"},
    {"operation", "flat", kRegex, 0, 0, "", false, false, "operation.gif", "operation.gif"},
    {"url", "url", kRegex, 0, 0, "/?", true, true, "url.gif", "url.gif"},
};

// Five fields for five groups: the expression steps over the fifth comma-separated column without
// a group, so url is filled from the sixth.
const PresetField kIGearProxyFields[] = {
    {"date", "date", kRegex, 0, 0, "", false, false, "date.gif", "date.gif"},
    {"time", "time", kRegex, 0, 0, "", false, false, "time.gif", "time.gif"},
    {"user", "flat", kRegex, 2, 0, "", false, false, "user.gif", "user.gif"},
    {"host", "host", kRegex, 0, 0, ".", false, false, "host3.gif", "net.gif"},
    {"url", "url", kRegex, 0, 0, "/?", true, true, "url.gif", "url.gif"},
};

// Used by both Unix FTP expressions, which share the same eight groups in this order.
const PresetField kFTPFields[] = {
    {"date/time", "date/time", kRegex, 0, 0, "", false, false, "date.gif", "date.gif"},
    {"host", "host", kRegex, 0, 0, ".", false, false, "host3.gif", "net.gif"},
    {"size", "size", kRegex, 0, 0, "", false, false, "size.gif", "size.gif"},
    {"page", "page", kRegex, 0, 0, "/?", true, true, "dir.gif", "dir.gif"},
    {"mode", "flat", kRegex, 0, 0, "", false, false, "operation.gif", "operation.gif"},
    {"direction", "flat", kRegex, 0, 0, "", false, false, "direction.gif", "direction.gif"},
    {"user", "flat", kRegex, 2, 0, "", false, false, "user.gif", "user.gif"},
    {"protocol", "flat", kRegex, 2, 0, "", false, false, "protocol.gif", "protocol.gif"},
};

// Unlike the Unix FTP tables, host and user come before the time stamp, as in the expression for
// this format.
const PresetField kWebSTARFTPFields[] = {
    {"host", "host", kRegex, 0, 0, ".", false, false, "host3.gif", "net.gif"},
    {"user", "flat", kRegex, 2, 0, "", false, false, "user.gif", "user.gif"},
    {"date/time", "date/time", kRegex, 0, 0, "", false, false, "date.gif", "date.gif"},
    {"direction", "flat", kRegex, 0, 0, "", false, false, "direction.gif", "direction.gif"},
    {"page", "page", kRegex, 0, 0, "/?", true, true, "dir.gif", "dir.gif"},
    {"size", "size", kRegex, 0, 0, "", false, false, "size.gif", "size.gif"},
};

// Columns are sparse: only ten are taken out of at least 22, so each index has to be checked
// against the log's column, not against its neighbours here.
const PresetField kMicrosoftProxyFields[] = {
    {"url", "url", kIndexSubindex, 19, 0, "/?", true, true, "file.gif", "dir.gif"},
    {"date", "date", kIndexSubindex, 5, 0, "", false, false, "date.gif", "date.gif"},
    {"time", "time", kIndexSubindex, 6, 0, "", false, false, "time.gif", "time.gif"},
    {"host", "host", kIndexSubindex, 1, 0, ".", false, false, "host3.gif", "net.gif"},
    {"operation", "flat", kIndexSubindex, 18, 0, "", false, false, "operation.gif", "operation.gif"},
    {"response", "integer", kIndexSubindex, 22, 0, "", false, false, "response.gif", "response.gif"},
    {"size", "size", kIndexSubindex, 14, 0, "", false, false, "size.gif", "size.gif"},
    {"user", "flat", kIndexSubindex, 2, 0, "", false, false, "user.gif", "user.gif"},
    {"protocol", "flat", kIndexSubindex, 16, 0, "", false, false, "protocol.gif", "protocol.gif"},
    {"browser", "agent", kIndexSubindex, 3, 0, "", false, false, "browser.gif", "browser.gif"},
};

const PresetField kWebSTARProxyFields[] = {
    {"date", "date", kIndexSubindex, 1, 0, "", false, false, "date.gif", "date.gif"},
    {"time", "time", kIndexSubindex, 2, 0, "", false, false, "time.gif", "time.gif"},
    {"host", "host", kIndexSubindex, 4, 0, ".", false, false, "host3.gif", "net.gif"},
    {"url", "url", kIndexSubindex, 5, 0, "/?", true, true, "file.gif", "dir.gif"},
    {"response", "integer", kIndexSubindex, 6, 0, "", false, false, "response.gif", "response.gif"},
    {"size", "size", kIndexSubindex, 8, 0, "", false, false, "size.gif", "size.gif"},
};

const PresetField kCiscoPixFields[] = {
    {"date", "date", kRegex, 0, 0, "", false, false, "date.gif", "date.gif"},
    {"time", "time", kIndexSubindex, 4, 0, "", false, false, "time.gif", "time.gif"},
    {"user", "flat", kIndexSubindex, 2, 0, "", false, false, "host3.gif", "host3.gif"},
    {"browsed host", "host", kIndexSubindex, 1, 0, ".", false, false, "host3.gif", "net.gif"},
    {"browsed page", "page", kIndexSubindex, 14, 0, "/?", true, true, "file.gif", "dir.gif"},
};

// ---- Expressions (their groups fill the fields in order)

const char* const kFileMakerExpression =
    "^([0-9]*/[0-9]*/[0-9]*) ([0-9]*:[0-9]*:[0-9]* [AP]M) ([^ ]*) (/[^ ]*)$";
const char* const kCommonErrorExpression = "^\\[(.*)\\] (.*)$";
// Dots stand for single characters, so the stamp has a fixed width, as in "04/Mar/2000:10:20:30",
// and must be followed by a colon and a blank.
const char* const kNetscapeErrorExpression = "^(../.../....:..:..:..): (.*)$";
// Time stamp, client address, status (after the result code), bytes, method, URL.
const char* const kSquidProxyExpression = "^([0-9.]+) +[0-9]+ ([0-9.]+) [^ /]*/([0-9]+) ([0-9]+) ([A-Z]+) ([^ ]*)";
// Commas separate the columns, so no column may contain one; a line with more or fewer than six
// columns does not match because of the closing $.
const char* const kIGearProxyExpression = "^([^,]*),([^,]*),([^,]*),([^,]*),[^,]*,([^,]*)$";
// The first group is a 24 character stamp such as "Sat Mar  4 09:20:30 2000", where day and hour
// may be padded with a blank. The parts without parentheses are columns passed over; adding
// parentheses to one would shift all later fields.
#define QV_UNIX_FTP_EXPRESSION                                                                                  \
    "(^[^ ][^ ][^ ] [^ ][^ ][^ ] [ 0-9][0-9] [ 0-9][0-9]:[0-9][0-9]:[0-9][0-9] [0-9][0-9][0-9][0-9]) [0-9]* " \
    "([^ ]*) ([0-9]*) ([^ ]*) ([^ ]*) [^ ]* ([^ ]*) [^ ]* ([^ ]*) ([^ ]*) [^ ]* [^ ]*"
// There is no closing $, so text after the last pattern does not prevent a match.
const char* const kUnixFTPExpression = QV_UNIX_FTP_EXPRESSION;
// Asks for one more blank than the Unix form. The pattern after that blank may match nothing, so
// the extra column itself can be empty.
const char* const kWUFTPExpression = QV_UNIX_FTP_EXPRESSION " [^ ]*";
#undef QV_UNIX_FTP_EXPRESSION
// User and path may contain blanks, since .* takes as much as it can. In "RETR: /a b.txt 100/200"
// the path group ends before the last blank that digits and a slash follow, giving "/a b.txt", and
// the size is the 200 after the slash.
const char* const kWebSTARFTPExpression = "^([^ ]*) [^ ]* (.*) \\[([^]]*)\\] (RETR|STOR): (.*) [0-9]*/([0-9]*)";
// Syslog pads a day below 10 with a blank ("Mar  4").
const char* const kCiscoPixExpression =
    "^(... [ 0-9][0-9]) ([0-9][0-9]:[0-9][0-9]:[0-9][0-9]) [^ ]* [^ ]* ([^ ]*) Accessed URL ([^:]*):([^ ]*)";

// Yields the pointer and the count together, so the count follows the table when entries are
// added. It needs a real array; with a pointer the division would give a wrong count.
#define QV_FIELDS(array) array, static_cast<long>(sizeof(array) / sizeof(array[0]))

// By log format code; slot 0 is unused, 13 and 14 are refused before their
// slot is read. Netscape, WebSTAR and IISExtended set exactly what their
// header lines set, so that an update which skips the header reads the rest
// of the log as the first run did.
const Preset kPresets[kNumLogFormats + 1] = {
    /* 0 */ {nullptr, 0, kKeepCode, kKeepCode, nullptr, kKeep, kKeep, kKeep, kKeep, nullptr},
    /* CommonAccess */ {QV_FIELDS(kCommonAccessFields), 4, 4, nullptr, kOn, kKeep, kKeep, kKeep, nullptr},
    /* ApacheExtended */ {QV_FIELDS(kApacheExtendedFields), 4, 4, nullptr, kOn, kKeep, kKeep, kKeep, nullptr},
    /* Netscape */ {nullptr, 0, 4, 4, nullptr, kOn, kOff, kOff, kOff, nullptr},
    /* WebSTAR */ {nullptr, 0, kEuropeanDependentDate, 6, nullptr, kOff, kOn, kOff, kOff, nullptr},
    /* IIS */ {QV_FIELDS(kIISFields), 2, 6, nullptr, kOff, kKeep, kKeep, kOn, nullptr},
    /* IISExtended */ {nullptr, 0, 9, 6, nullptr, kOff, kOff, kOff, kOff, nullptr},
    /* FileMaker */ {QV_FIELDS(kFileMakerFields), 2, 8, kFileMakerExpression, kKeep, kKeep, kKeep, kKeep, nullptr},
    /* OreillyWindows */ {QV_FIELDS(kOreillyWindowsFields), 5, 5, nullptr, kKeep, kOn, kKeep, kKeep, nullptr},
    /* CommonReferrer */ {QV_FIELDS(kCommonReferrerFields), kKeepCode, kKeepCode, nullptr, kKeep, kKeep, kKeep, kKeep,
                          nullptr},
    /* CommonAgent */ {QV_FIELDS(kCommonAgentFields), kKeepCode, kKeepCode, nullptr, kOff, kOn, kOff, kKeep, nullptr},
    /* CommonProxy */ {QV_FIELDS(kCommonProxyFields), 4, 4, nullptr, kOn, kKeep, kKeep, kKeep, nullptr},
    /* SquidProxy */ {QV_FIELDS(kSquidProxyFields), 14, 14, kSquidProxyExpression, kKeep, kKeep, kKeep, kKeep,
                      &kSecondsSince1970Formats},
    /* RaptorProxy */ {nullptr, 0, kKeepCode, kKeepCode, nullptr, kKeep, kKeep, kKeep, kKeep, nullptr},
    /* SambarProxy */ {nullptr, 0, kKeepCode, kKeepCode, nullptr, kKeep, kKeep, kKeep, kKeep, nullptr},
    /* MicrosoftProxy */ {QV_FIELDS(kMicrosoftProxyFields), 2, 6, nullptr, kOff, kKeep, kKeep, kOn, nullptr},
    /* iGearProxy */ {QV_FIELDS(kIGearProxyFields), 11, 7, kIGearProxyExpression, kKeep, kKeep, kKeep, kKeep,
                      &kYYYYMMDDFormats},
    /* WebSTARProxy */ {QV_FIELDS(kWebSTARProxyFields), 3, 6, nullptr, kOff, kOn, kKeep, kKeep, nullptr},
    /* CiscoPix */ {QV_FIELDS(kCiscoPixFields), 13, 6, kCiscoPixExpression, kKeep, kKeep, kKeep, kKeep, nullptr},
    /* CommonError */ {QV_FIELDS(kErrorLogFields), 12, 12, kCommonErrorExpression, kKeep, kKeep, kKeep, kKeep, nullptr},
    /* NetscapeError */ {QV_FIELDS(kErrorLogFields), 4, 4, kNetscapeErrorExpression, kKeep, kKeep, kKeep, kKeep,
                         nullptr},
    /* UnixFTP */ {QV_FIELDS(kFTPFields), 12, 12, kUnixFTPExpression, kOff, kKeep, kKeep, kKeep, nullptr},
    /* WU-FTP */ {QV_FIELDS(kFTPFields), 12, 12, kWUFTPExpression, kOff, kKeep, kKeep, kKeep, nullptr},
    /* WebSTARFTP */ {QV_FIELDS(kWebSTARFTPFields), 12, 12, kWebSTARFTPExpression, kKeep, kKeep, kKeep, kKeep, nullptr},
    /* Other */ {nullptr, 0, kKeepCode, kKeepCode, nullptr, kKeep, kKeep, kKeep, kKeep, nullptr},
};

#undef QV_FIELDS

const char* const kRaptorDisabledMessage =
    "Support for the Raptor Proxy log format is disabled. If you need it, please write to "
    "support@quorvel.invalid.";
const char* const kSambarDisabledMessage =
    "Support for the Sambar Proxy log format is disabled. If you need it, please write to "
    "support@quorvel.invalid.";

// The expanded description of format code i ("" when it cannot be expanded).
sstring FormatDescription_E(GlobalsStruct& gs, ConfigStruct& cs, long code) {
    // For the code of IIS the key is "{LOG_FORMAT_DESCRIPTION_IIS}". The expansion may set
    // gs.errorFlag, so callers test it before trusting an empty answer.
    sstring key = sstring("{LOG_FORMAT_DESCRIPTION_") + lfft_name[code] + "}";
    const char* expanded = ProcessDocPage_E(gs, cs, key);
    return sstring(expanded ? expanded : "");
}

// Keeps the three-valued switch out of the configuration: kKeep leaves the target as it was, and
// the other two become a plain bool.
void SetSwitch(bool& target, Switch value) {
    if (value != kKeep) target = value == kOn;
}

// Copies one preset into cs. The code must lie between 0 and kNumLogFormats, as it is used as an
// index without a test; refused formats are turned away by the caller beforehand.
void ApplyPreset_E(GlobalsStruct& gs, ConfigStruct& cs, long code) {
    const Preset& preset = kPresets[code];
    if (preset.fields) {
        // The slots must exist before Set is called on them, so the table is resized first and an
        // error ends the work here, before any other setting has changed.
        SetNumLogFields_E(gs, cs, preset.fieldCount);
        if (gs.errorFlag) return;
        for (long i = 0; i < preset.fieldCount; i++) {
            const PresetField& f = preset.fields[i];
            // The last two texts clear display state and marker, which presets do not define.
            cs.log_fields[i]->Set(f.name, f.type, f.position, f.index, f.subindex, f.dividers, f.leftToRight,
                                  f.leadingDivider, f.leafIcon, f.interiorIcon, "", "");
        }
    }
    // The special value is tested first so that -2 is never stored as a date code. WebSTAR, for
    // example, gets 1 when european_dates is on and 0 otherwise.
    if (preset.dateCode == kEuropeanDependentDate)
        cs.log_date_format_code = cs.european_dates ? 1 : 0;
    else if (preset.dateCode != kKeepCode)
        cs.log_date_format_code = preset.dateCode;
    if (preset.timeCode != kKeepCode) cs.log_time_format_code = preset.timeCode;
    // A format without an expression of its own leaves the present one standing; it is not
    // cleared.
    if (preset.expression) cs.log_file_format_regular_expression = preset.expression;
    SetSwitch(cs.treat_brackets_as_quotes, preset.bracketsAsQuotes);
    SetSwitch(cs.single_tab_between_log_fields, preset.singleTab);
    SetSwitch(cs.vertical_bar_between_log_fields, preset.verticalBar);
    SetSwitch(cs.comma_space_between_log_fields, preset.commaSpace);
    if (preset.storedFormats) {
        // The numeric codes above do not change the stored option values, so formats that need
        // those too send them through the option reader as ordinary settings. This comes last, so
        // an error here leaves the rest of the preset in place.
        sstring text = OptionSetting("log_date_format", preset.storedFormats->date) +
                       OptionSetting("log_time_format", preset.storedFormats->time);
        ReadConfigString_E(gs, cs, text, "[internal config setting date format]", false, false, false, false);
    }
}

// A value as a double-quoted token of option text that reads back as exactly that value.
std::string QuotedToken(const sstring& value) {
    // QuoteOptionValue may hand back a value without quotes, so they are added when the first
    // character is not one. An empty token becomes a pair of quotes and still counts as one word
    // in the option line.
    std::string token = QuoteOptionValue(value, true).c_str();
    if (token.empty() || token[0] != '"') token = "\"" + token + "\"";
    return token;
}

// Finds the first log field whose type text is exactly type: true with its name, false when there is none.
bool FieldOfType_E(GlobalsStruct& gs, ConfigStruct& cs, const char* type, sstring& name) {
    // A negative number means there is no such field; name is then left untouched, so callers may
    // use it only after a true answer.
    long number = GetExistingLogFieldNumFromFieldType_E(gs, cs, sstring(type));
    if (number < 0) return false;
    name = cs.log_fields[number]->name;
    return true;
}

// Whether a log field has exactly this name; never adds one.
bool HasFieldNamed(ConfigStruct& cs, const char* name) {
    for (long i = 0; i < cs.log_field_count; i++) {
        if (cs.log_fields[i] && cs.log_fields[i]->name == name) return true;
    }
    return false;
}

// These formats keep their codes and names. They are left out of lists and suggestions, but
// GetLogFileFormat_E still recognises them and can answer with a message of its own.
bool Disabled(long code) { return code == kFormatRaptorProxy || code == kFormatSambarProxy; }

std::string Lowered(const char* text) {
    std::string lowered(text);
    // std::tolower is undefined for negative values other than EOF, and a plain char above 127 may
    // be negative, hence the cast.
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// The number of single-character insertions, deletions and changes that turn a into b.
size_t EditDistance(const std::string& a, const std::string& b) {
    // One row of the distance table is enough. After round i, row[j] is the distance from the
    // first i characters of a to the first j of b; at the start, turning nothing into j characters
    // takes j insertions.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        // Holds the previous round's value at j - 1, which row itself no longer has once that
        // place is overwritten.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t above = row[j];
            // The cheapest of a deletion, an insertion, and a change, which costs nothing when the
            // characters agree. For "iss" and "iis" only the middle character differs, so the
            // result is 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

// With defaultFieldsOnly, formats without a field table are skipped as well: Netscape, WebSTAR,
// IISExtended and Other take no fields from their presets.
sstring LogFormatNames(bool defaultFieldsOnly) {
    sstring names;
    for (long code = 1; code <= kNumLogFormats; code++) {
        if (Disabled(code) || (defaultFieldsOnly && !kPresets[code].fields)) continue;
        if (names.length() > 0) names += ", ";
        names += lfft_name[code];
    }
    return names;
}

sstring NearestLogFormatName(const sstring& text) {
    // Longer texts cannot be a slip of any name; they are not measured.
    if (text.length() > 64) return sstring();
    // Both sides are lowered, so a difference in case alone is no distance.
    const std::string typed = Lowered(text.c_str());
    sstring nearest;
    size_t best = 0;
    for (long code = 1; code <= kNumLogFormats; code++) {
        if (Disabled(code)) continue;
        const std::string name = Lowered(lfft_name[code]);
        size_t distance = EditDistance(typed, name);
        // Up to two slips are accepted for any name, more only up to a third of its length.
        // CommonAccess has 12 characters, so 4 slips pass (4 * 3 is not above 12) and 5 do not;
        // for IIS the limit stays 2.
        if (distance > 2 && distance * 3 > name.size()) continue;
        // Only a strictly smaller distance replaces the candidate, so among equals the lowest code
        // wins. The empty nearest marks that best holds nothing yet.
        if (nearest.length() == 0 || distance < best) {
            nearest = lfft_name[code];
            best = distance;
        }
    }
    return nearest;
}

sstring NormalizeLogFileFormat_E(GlobalsStruct& gs, ConfigStruct& cs, sstring& text) {
    for (long i = 1; i <= kNumLogFormats; i++) {
        // A name is returned as it was typed, not in the table's spelling: "iis" stays "iis".
        // Later comparisons must therefore ignore case too.
        if (NoCaseEqual(text, sstring(lfft_name[i]))) return text;
        sstring description = FormatDescription_E(gs, cs, i);
        if (gs.errorFlag) return text;
        // The length test keeps an empty text from matching a format whose description could not
        // be expanded.
        if (description.length() > 0 && NoCaseEqual(text, description)) return sstring(lfft_name[i]);
    }
    return text;
}

// Finds the code of cs.log_file_format by name or description and applies its preset. An empty
// format changes nothing, not even the code of an earlier call.
void GetLogFileFormat_E(GlobalsStruct& gs, ConfigStruct& cs) {
    const sstring format = cs.log_file_format;
    if (format.length() == 0) return;

    // Zero stands for "not found" and also keeps the loop running, so the first match ends the
    // search. It stays 0 when an expansion fails or no format fits.
    cs.log_format_code = 0;
    for (long i = 1; i <= kNumLogFormats && cs.log_format_code == 0; i++) {
        bool named = NoCaseEqual(format, sstring(lfft_name[i]));
        // Descriptions are expanded only when the name does not match, which spares that work for
        // the code whose name was given.
        if (!named) {
            sstring description = FormatDescription_E(gs, cs, i);
            if (gs.errorFlag) return;
            named = description.length() > 0 && NoCaseEqual(format, description);
        }
        if (named) cs.log_format_code = i;
    }
    const long code = cs.log_format_code;
    if (code == 0) {
        // The suggestion chooses between two messages; the same three arguments go to both,
        // nearest being empty in the one without a suggestion.
        sstring nearest = NearestLogFormatName(format);
        FailWith(gs, cs, nearest.length() > 0 ? "{ERROR_UNKNOWN_LOG_FORMAT_NEAR}" : "{ERROR_UNKNOWN_LOG_FORMAT}",
                 {format, LogFormatNames(false), nearest});
        return;
    }

    // Formats whose fields come from the log's own header line keep the
    // positions such a line gave them.
    if (code != kFormatNetscape && code != kFormatWebSTAR && code != kFormatIISExtended && code != kFormatOther) {
        // Positions from an earlier configuration are wiped before the preset writes its own.
        for (long i = 0; i < cs.log_field_count; i++) {
            cs.log_fields[i]->index = 0;
            cs.log_fields[i]->subindex = 0;
        }
    }

    // Must come before ApplyPreset_E: the slots of these two codes are empty placeholders, and
    // applying one would quietly change nothing instead of reporting the refusal.
    if (code == kFormatRaptorProxy || code == kFormatSambarProxy) {
        FailWith(gs, cs, code == kFormatRaptorProxy ? kRaptorDisabledMessage : kSambarDisabledMessage);
        return;
    }
    ApplyPreset_E(gs, cs, code);
}

// Finds the format by really reading: the log is set up and read as "other", and the name that the
// reading leaves in cs.log_file_format is the answer. After a successful reading the format and
// the field positions are put back, so the caller gets the name without having it applied.
sstring DetectLogFileFormat_E(GlobalsStruct& gs, ConfigStruct& cs) {
    struct Position {
        long index;
        long subindex;
    };
    // Entry i belongs to slot i of cs.log_fields; index and subindex are the only field attributes
    // kept for later.
    std::vector<Position> positions;
    for (long i = 0; i < cs.log_field_count; i++)
        positions.push_back({cs.log_fields[i]->index, cs.log_fields[i]->subindex});
    const sstring savedFormat = cs.log_file_format;

    // The preset of Other leaves every setting alone, and GetLogFileFormat_E does not wipe field
    // positions for it.
    cs.log_file_format = "other";
    // The steps run in the order listed and the first error ends the detection, so the log is read
    // only after a complete setup.
    void (*const setup[])(GlobalsStruct&, ConfigStruct&) = {PostConfigSetupDirectories_E,
                                                           PostConfigSetupMultithreading_E, PostConfigSetupLog_E,
                                                           PostConfigSetupFilters_E};
    for (auto step : setup) {
        step(gs, cs);
        if (gs.errorFlag) return sstring();
    }
    ReadLog_E(gs, cs, nullptr, true, false);
    if (gs.errorFlag) return sstring();

    // Must be taken before the next line puts the former format back over it.
    sstring result = cs.log_file_format;
    cs.log_file_format = savedFormat;
    // The reading may have changed the table; the slots themselves are never removed.
    for (long i = 0; i < static_cast<long>(positions.size()) && i < cs.log_fields_capacity; i++) {
        // A slot may be empty after the reading; it has nothing to restore.
        if (!cs.log_fields[i]) continue;
        cs.log_fields[i]->index = positions[static_cast<size_t>(i)].index;
        cs.log_fields[i]->subindex = positions[static_cast<size_t>(i)].subindex;
    }
    if (result.length() == 0) return sstring("other");
    return result;
}

// Writes the default options as text. The format name is not used: everything follows from the log
// fields now in cs, so these must be set up first. For CommonAccess, page, date/time and host
// become database fields 1 to 3, and domain description, user, day of week and hour of day 4 to 7;
// the text then ends with " crg 1,2,3;4,2;5,2;6,2;7,2 cb t".
sstring GetDefaultConfigForFormat_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring&) {
    std::string text;
    long nextDatabaseField = 1;
    long nextFilter = 1;
    // Collects field numbers each with a comma in front; the first comma is cut off when the
    // groups are joined.
    std::string mainGroup;
    // Kept because the date/time field is repeated in the browser group and in each auxiliary
    // group; it is valid only while haveDateTime is true.
    std::string dateTimeNumber;
    bool haveDateTime = false;

    // Appends one field line and returns its number as text for use in a group. The first call,
    // for a quoted page, writes: dfi 1 "page" extended2 0 9 f f. The order of the calls therefore
    // fixes the numbers.
    auto database = [&](const std::string& name, const char* values) {
        std::string number = std::to_string(nextDatabaseField++);
        text += "dfi " + number + " " + name + " extended2 " + values + "\n";
        return number;
    };
    // Filters have a count of their own, independent of the field numbers, and are numbered in the
    // order they are written.
    auto filter = [&](const std::string& rest) {
        text += "log_filter " + std::to_string(nextFilter++) + " " + rest + "\n";
    };

    sstring name;
    // Looked up by type, since the field's name can differ; the name found is quoted because it
    // may contain blanks.
    if (FieldOfType_E(gs, cs, "page", name)) {
        std::string quoted = QuotedToken(name);
        mainGroup += "," + database(quoted, "0 9 f f");
        filter("convert_to_lowercase " + quoted);
        filter("reject_if_ends_with " + quoted + " .gif");
        filter("reject_if_ends_with " + quoted + " .jpeg");
        filter("reject_if_ends_with " + quoted + " .jpg");
        filter("replace_all_with " + quoted + " : /");
        text += std::string("entry_name ") + QuoteOptionValue(name + " view", true).c_str() + "\n";
        if (gs.errorFlag) return sstring();
    }
    if (HasFieldNamed(cs, "response")) filter("reject_if_greater_than response 200");
    // Looked up by name, not type: a referrer field also has the type "url" and must not be taken
    // for the visited address.
    if (HasFieldNamed(cs, "url")) {
        mainGroup += "," + database("url", "0 9 f f");
        filter("convert_to_lowercase url");
        filter("reject_if_ends_with url .gif");
        filter("reject_if_ends_with url .jpeg");
        filter("reject_if_ends_with url .jpg");
        text += "entry_name \"page view\"\n";
        if (gs.errorFlag) return sstring();
    }
    if (FieldOfType_E(gs, cs, "date/time", name)) {
        // Placed before the browser and auxiliary groups, which need this number.
        dateTimeNumber = database(QuotedToken(name), "0 3 f t");
        mainGroup += "," + dateTimeNumber;
        haveDateTime = true;
        if (gs.errorFlag) return sstring();
    }
    if (FieldOfType_E(gs, cs, "host", name)) {
        std::string quoted = QuotedToken(name);
        mainGroup += "," + database(quoted, "0 3 f t");
        filter("convert_to_lowercase " + quoted);
        if (gs.errorFlag) return sstring();
    }
    if (HasFieldNamed(cs, "referrer")) {
        mainGroup += "," + database("referrer", "1 3 f f");
        // The last filter: its number is not used up.
        text += "log_filter " + std::to_string(nextFilter) + " extended if_a_then_b_else_c " + QuotedToken("referrer") +
                " \"\" equals value - set_field \"{no referrer given}\" \"\" referrer goto_next_filter \"\" \"\" \"\" "
                "collapsed \"\" \"\"\n";
        if (gs.errorFlag) return sstring();
    }
    std::string browserGroup;
    // One agent field gives three database fields. Their numbers follow the calls, but the group
    // lists the OS first: with numbers 5, 6, 7 and date/time 2 it reads "7,5,6,2".
    if (FieldOfType_E(gs, cs, "agent", name)) {
        std::string type = database("\"browser type\"", "0 2 f f");
        std::string version = database("\"browser version\"", "0 2 f f");
        std::string os = database("\"browser OS\"", "0 2 f f");
        browserGroup = os + "," + type + "," + version;
        if (haveDateTime) browserGroup += "," + dateTimeNumber;
        if (gs.errorFlag) return sstring();
    }

    // Commas join fields within a group and semicolons separate groups: ",1,2,3" becomes "1,2,3",
    // and a browser group is added after a semicolon only when something stands before it.
    std::string groups = mainGroup.empty() ? mainGroup : mainGroup.substr(1);
    if (!browserGroup.empty()) groups += (groups.empty() ? "" : ";") + browserGroup;

    // A database field derived from a log field that is found by its type or, when byType is
    // false, by its exact name.
    struct Auxiliary {
        bool byType;
        const char* field;
        const char* label;
    };
    const Auxiliary kAuxiliary[] = {
        {true, "host", "domain description"},       {false, "server port", "server port"},
        {false, "user", "user"},                    {false, "server hostname", "server hostname"},
        {false, "server ip", "server ip"},          {false, "referrer", "search terms"},
        {true, "date/time", "day of week"},         {true, "date/time", "hour of day"},
    };
    // Each entry whose log field exists gets a group of its own, paired with date/time when there
    // is one. The table's order sets the numbers, so moving a row renumbers the fields after it.
    for (const Auxiliary& a : kAuxiliary) {
        bool present = a.byType ? GetExistingLogFieldNumFromFieldType_E(gs, cs, sstring(a.field)) >= 0
                                : HasFieldNamed(cs, a.field);
        if (!present) continue;
        groups += ";" + database(QuotedToken(sstring(a.label)), "0 2 t f");
        if (haveDateTime) groups += "," + dateTimeNumber;
        if (gs.errorFlag) return sstring();
    }

    // When there was neither a main nor a browser group, the first auxiliary group has left a
    // semicolon at the front.
    if (!groups.empty() && groups[0] == ';') groups.erase(0, 1);
    if (!groups.empty()) text += " crg " + groups;
    // Written in either case, so the option is set explicitly even when the log has no size field.
    text += GetExistingLogFieldNumFromFieldType_E(gs, cs, sstring("size")) >= 0 ? " cb t" : " cb f";
    return sstring(text.c_str());
}

// Expects the log fields of the format to be in cs already, because the defaults are derived from
// them. The options must be applied before the field information goes back into the configuration,
// and the copy to the globals comes last so that it carries both; an error stops the chain at that
// step.
void ApplyFormatDefaults_E(GlobalsStruct& gs, ConfigStruct& cs) {
    sstring defaults = GetDefaultConfigForFormat_E(gs, cs, cs.log_file_format);
    if (gs.errorFlag) return;
    ApplyInternalOptions_E(gs, cs, defaults, "[internal default config for log format]");
    if (gs.errorFlag) return;
    AddLogFieldInfoBackToConfig_E(gs, cs);
    if (gs.errorFlag) return;
    CopyConfigToGlobals_E(gs, cs);
}
