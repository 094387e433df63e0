#include "log/format_headers.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "config/field_descriptions.h"
#include "config/field_names.h"
#include "foundation/allocator.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/text_helpers.h"
#include "log/log_setup.h"

namespace {

// What one header column sets on the field it names.
struct ColumnField {
    const char* lookupName;
    const char* name;
    const char* type;
    long subindex;
    const char* dividers;
    bool leftToRight;
    bool leadingDivider;
    const char* leafIcon;
    const char* interiorIcon;
};

const ColumnField kDateTime = {"date/time", "date/time", "date/time", 1, "", true, true, "date.gif", "date.gif"};
const ColumnField kHost = {"host", "host", "host", 0, ".", false, false, "host3.gif", "net.gif"};
const ColumnField kUser = {"user", "user", "flat", 0, "", false, false, "user.gif", "user.gif"};
const ColumnField kResponse = {"response", "response", "integer", 0, "", false, false, "response.gif", "response.gif"};
const ColumnField kSize = {"size", "size", "size", 0, "", false, false, "size.gif", "size.gif"};
const ColumnField kRequestOperation = {"operation", "operation", "flat", 1, "", false, false, "operation.gif",
                                       "operation.gif"};
const ColumnField kRequestPage = {"page", "page", "page", 2, "/?", true, true, "file.gif", "dir.gif"};
const ColumnField kRequestProtocol = {"protocol", "protocol", "flat", 3, "", false, false, "protocol.gif",
                                      "protocol.gif"};
const ColumnField kReferrer = {"referrer", "referrer", "url", 0, "/", true, false, "url.gif", "url.gif"};
const ColumnField kBrowser = {"browser", "browser", "agent", 0, "", false, false, "browser.gif", "browser.gif"};
const ColumnField kProxyUrl = {"url", "url", "url", 2, "/", true, false, "url.gif", "url.gif"};
const ColumnField kDate = {"date", "date", "date", 0, "/", true, false, "date.gif", "date.gif"};
const ColumnField kTime = {"time", "time", "time", 0, ":", true, false, "time.gif", "time.gif"};
const ColumnField kPage = {"page", "page", "page", 0, "/?", true, true, "file.gif", "dir.gif"};
const ColumnField kOperation = {"operation", "operation", "flat", 0, "", false, false, "operation.gif", "operation.gif"};
const ColumnField kProtocol = {"protocol", "protocol", "flat", 0, "", false, false, "protocol.gif", "protocol.gif"};
const ColumnField kAgent = {"agent", "browser", "agent", 0, "", false, false, "browser.gif", "browser.gif"};
const ColumnField kServerPort = {"server port", "server port", "flat", 0, "", false, false, "host.gif", "host.gif"};
const ColumnField kCookie = {"cookie", "cookie", "flat", 0, "", false, false, "cookie.gif", "cookie.gif"};

// One row of the column table: the tokens it takes (compared without regard
// to letter case) and the fields it sets; no fields marks the template name
// of the common format.
struct ColumnRow {
    const char* tokens[2];
    const ColumnField* fields[3];
};

const ColumnRow kColumnRows[] = {
    {{"[%SYSDATE%]", nullptr}, {&kDateTime}},
    {{"%Ses->client.ip%", nullptr}, {&kHost}},
    {{"%Req->vars.auth-user%", nullptr}, {&kUser}},
    {{"%Req->srvhdrs.clf-status%", nullptr}, {&kResponse}},
    {{"%Req->vars.p2c-cl%", "%Req->srvhdrs.content-length%"}, {&kSize}},
    {{"\"%Req->reqpb.clf-request%\"", nullptr}, {&kRequestOperation, &kRequestPage, &kRequestProtocol}},
    {{"\"%Req->headers.referer%\"", nullptr}, {&kReferrer}},
    {{"\"%Req->headers.user-agent%\"", nullptr}, {&kBrowser}},
    {{"\"%Req->reqpb.proxy-request%\"", nullptr}, {&kRequestOperation, &kProxyUrl, &kRequestProtocol}},
    {{"COMMON_LOG_FORMAT", nullptr}, {nullptr}},
    {{"DATE", nullptr}, {&kDate}},
    {{"RESULT", nullptr}, {&kResponse}},
    {{"TIME", nullptr}, {&kTime}},
    {{"URL", "CS-URI"}, {&kPage}},
    {{"HOSTNAME", "CS(HOST)"}, {&kHost}},
    {{"OPERATION", nullptr}, {&kOperation}},
    {{"METHOD", nullptr}, {&kProtocol}},
    {{"CS-STATUS", nullptr}, {&kResponse}},
    {{"BYTES_SENT", "BYTES"}, {&kSize}},
    {{"REFERER", "CS(REFERER)"}, {&kReferrer}},
    {{"USER", nullptr}, {&kUser}},
    {{"BROWSER", nullptr}, {&kBrowser}},
    {{"AGENT", "CS(USER-AGENT)"}, {&kAgent}},
    {{"SERVER_PORT", nullptr}, {&kServerPort}},
    {{"c-ip", nullptr}, {&kHost}},
    {{"cs-username", nullptr}, {&kUser}},
    {{"sc-status", nullptr}, {&kResponse}},
    {{"cs-method", "cs-version"}, {&kProtocol}},
    {{"cs-uri-stem", nullptr}, {&kPage}},
    {{"sc-bytes", nullptr}, {&kSize}},
    {{"cs(Cookie)", nullptr}, {&kCookie}},
};

// The settings of each kind of header line.
struct HeaderKind {
    LogFormatType kind;
    const char* prefix;
    const char* formatName;
    // Characters before the field list: the prefix and an assumed separator.
    unsigned long skip;
    const char* messageKey;
    long timeCode;
    bool singleTab;
    bool bracketsAsQuotes;
};

const HeaderKind kHeaderKinds[] = {
    {kLogFormatTypeWebSTAR, "!!LOG_FORMAT", "WebSTAR", 13, "{MSG_PARSING_LOG_FORMAT_LINE}", 6, true, false},
    {kLogFormatTypeNetscape, "format=", "Netscape", 7, "{MSG_PARSING_FORMAT_LINE}", 4, false, true},
    {kLogFormatTypeIISExtended, "#Fields:", "IISExtended", 9, "{MSG_PARSING_FIELDS_LINE}", 6, false, false},
};

const ColumnRow* FindRow(const std::string& token) {
    for (const ColumnRow& row : kColumnRows) {
        for (const char* t : row.tokens) {
            if (t && strcasecmp(t, token.c_str()) == 0) return &row;
        }
    }
    return nullptr;
}

// Writes a level-3 message key; parameters are set by the caller.
void Message_E(GlobalsStruct& gs, ConfigStruct& cs, const char* key) {
    if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 3)) *out << ProcessDocPage_E(gs, cs, key);
}

// Gives the field of one column its place and attributes.
void SetColumnField_E(GlobalsStruct& gs, ConfigStruct& cs, const ColumnField& column, long tokenNumber) {
    NameLogField_E(gs, cs, sstring(column.name));
    if (gs.errorFlag) return;
    if (OutputStreamWithVerbose(gs, cs, 3)) {
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", sstring(column.name));
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM2", LongText(tokenNumber));
        SetLanguageModuleLocalVariable_E(gs, cs, "PARAM3", LongText(column.subindex));
        if (gs.errorFlag) return;
        Message_E(gs, cs, "{MSG_SET_FIELD}");
        if (gs.errorFlag) return;
    }
    sstring lookupName(column.lookupName);
    if (strcmp(column.lookupName, column.name) != 0) {
        // A column that renames its field ("agent" becomes "browser"): a
        // repeated header finds the field under its new name, so that every
        // restart of the server does not add one more field.
        long existing = GetExistingLogFieldNumFromFieldName_E(gs, cs, lookupName);
        if (gs.errorFlag) return;
        if (existing < 0) {
            long renamed = GetExistingLogFieldNumFromFieldName_E(gs, cs, sstring(column.name));
            if (gs.errorFlag) return;
            if (renamed >= 0) lookupName = column.name;
        }
    }
    LogFieldInfo* field = GetLogFieldInfoFromFieldName_E(gs, cs, lookupName);
    if (gs.errorFlag) return;
    if (!field) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    field->Set(column.name, column.type, "index_subindex", tokenNumber, column.subindex, column.dividers,
               column.leftToRight, column.leadingDivider, column.leafIcon, column.interiorIcon, "", "");
}

// A column of no known name: a flat field named by the column, without
// its quotes and percent signs.
void SetOtherColumnField_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& token, long tokenNumber) {
    std::string name;
    for (char c : token) {
        if (c != '"' && c != '\'' && c != '%') name += c;
    }
    // Nothing is left to name a field by.
    if (name.empty()) return;
    ColumnField column = {name.c_str(), name.c_str(), "flat", 0, ":", true, false, "file.gif", "file.gif"};
    SetColumnField_E(gs, cs, column, tokenNumber);
}

}  // namespace

void HandleFormatLine_E(GlobalsStruct& gs, ConfigStruct& cs, const char* line, LogFormatType kind) {
    if (!cs.autodetect_log_format || !line) return;
    const HeaderKind* header = nullptr;
    for (const HeaderKind& k : kHeaderKinds) {
        if (k.kind == kind) header = &k;
    }
    if (!header) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    if (std::ostream* out = OutputStreamWithVerbose(gs, cs, 3)) {
        *out << ProcessDocPage_E(gs, cs, header->messageKey);
        if (gs.errorFlag) return;
        // The header is log text: shown as it is, never expanded.
        *out << line << "\n";
    }

    cs.log_file_format = header->formatName;
    cs.log_format_code = kind;
    cs.log_format_is_webstar = kind == kLogFormatTypeWebSTAR;
    if (kind == kLogFormatTypeWebSTAR)
        cs.log_date_format_code = cs.european_dates ? 1 : 0;
    else if (kind == kLogFormatTypeNetscape)
        cs.log_date_format_code = 4;
    else
        cs.log_date_format_code = 9;
    cs.log_time_format_code = header->timeCode;
    cs.single_tab_between_log_fields = header->singleTab;
    cs.vertical_bar_between_log_fields = false;
    cs.comma_space_between_log_fields = false;
    cs.treat_brackets_as_quotes = header->bracketsAsQuotes;

    // The field list; a line that ends at (or within) its prefix has none.
    unsigned long length = strlen(line);
    const char* list = length > header->skip ? line + header->skip : line + length;
    long tokenNumber = 1;
    const char* start = list;
    for (;;) {
        const char* end = strchr(start, ' ');
        if (!end) end = start + strlen(start);
        std::string token(start, static_cast<size_t>(end - start));
        // An empty list has no columns; an empty column still takes its number.
        if (!token.empty()) {
            const ColumnRow* row = FindRow(token);
            if (row && !row->fields[0]) {
                Message_E(gs, cs, "{MSG_DETECTED_COMMON_LOG_FORMAT}");
                if (gs.errorFlag) return;
                cs.log_date_format_code = 4;
                cs.log_time_format_code = 4;
                cs.single_tab_between_log_fields = false;
                cs.vertical_bar_between_log_fields = false;
                cs.treat_brackets_as_quotes = true;
                cs.log_file_format = "CommonAccess";
                ApplyLogFileFormat_E(gs, cs);
            } else if (row) {
                for (const ColumnField* column : row->fields) {
                    if (!column) break;
                    SetColumnField_E(gs, cs, *column, tokenNumber);
                    if (gs.errorFlag) return;
                }
            } else {
                SetOtherColumnField_E(gs, cs, token, tokenNumber);
            }
            if (gs.errorFlag) return;
        }
        if (*end == '\0') break;
        start = end + 1;
        tokenNumber++;
    }

    // The columns moved: the token positions that split at blanks inside
    // quotes are worked out again for the lines that follow.
    quorvel_free(gs.subindexTable);
    gs.subindexTable = nullptr;
    gs.subindexTableSize = 0;
    // Roles and derived fields follow the new layout; this also writes every
    // description back into the option table.
    SetupDerivedLogFields_E(gs, cs);
}
