/*
 * Defines constant arrays that turn a small stored number into its configuration word by plain
 * indexing, with no bounds check, so a caller has to keep the number in range and expect null for
 * an unused slot. A word's position is its meaning: a new word goes at the end, since inserting
 * one would shift the numbers after it. The array sizes are repeated in the header and must change
 * together with it. The header's extern declarations also give these const arrays external
 * linkage, which they would otherwise lack.
 */
#include "config/name_tables.h"

// Slot 0 is null, so the first format, "CommonAccess", is 1 and "Other" is 24.
const char* const lfft_name[25] = {
    nullptr,       "CommonAccess",   "ApacheExtended", "Netscape",     "WebSTAR",     "IIS",         "IISExtended",
    "FileMaker",   "OreillyWindows", "CommonReferrer", "CommonAgent",  "CommonProxy", "SquidProxy",  "RaptorProxy",
    "SambarProxy", "MicrosoftProxy", "iGearProxy",     "WebSTARProxy", "CiscoPix",    "CommonError", "NetscapeError",
    "UnixFTP",     "WU-FTP",         "WebSTARFTP",     "Other"};

// The rewriting of older filter lines in filter_lines.cpp stores the first two words as literal
// text, so the spellings there and here have to agree.
const char* const filter_type_name[4] = {nullptr, "if_a_then_b_else_c", "do_b_then_c", "do_b"};

// Operator 1 has no name.
const char* const filter_op_name[15] = {
    "none",      nullptr,     "equals",       "not_equals",            "contains",
    "starts_with", "ends_with", "less_than",  "greater_than",          "greater_than_or_equal",
    "less_than_or_equal",     "older_than",   "and",                   "or",
    "matches"};

// Slots 0 to 100 (the log field numbers and 100) stay null.
const char* const filter_expression_type_name[108] = {
    /* 0-100 */ nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    /* 101 */ "none", "entire_line", "value", "regular_expression", "filter_number_result", "filter_number_accepts",
    /* 107 */ "filter_number_rejects"};

// Numbers run from "accept" at 1 to "goto_filter_number" at 12. The older filter forms in
// filter_lines.cpp are rewritten to several of these words, which have to stay spelled alike in
// both places.
const char* const filter_statement_name[13] = {
    nullptr,           "accept",           "reject",           "replace_first",        "replace_last",
    "replace_all",     "set_field",        "add_suffix_to_field", "add_prefix_to_field", "convert_to_lowercase",
    "convert_to_uppercase", "goto_next_filter", "goto_filter_number"};

// "date/time" at 3 is a type of its own, apart from "date" at 4 and "time" at 5.
const char* const log_field_type_name[12] = {nullptr, "page", "url",  "date/time", "date",         "time",
                                             "host",  "agent", "size", "integer",   "hierarchical", "flat"};

// Three ways to locate a field, numbered 1 to 3; 0 has no word.
const char* const log_position_type_name[4] = {nullptr, "use_field_number", "index_subindex",
                                               "use_regular_expression"};

// Categories run from 1 to 24, ending in "obsolete"; 0 has no word.
const char* const categoryshortnames[25] = {
    nullptr,       "global_server", "global_security", "global_colors", "global_misc", "logsource",   "logformat",
    "logfield",    "loginfo",       "filter",          "structure",     "database",    "statsshow",   "statssizes",
    "statscolors", "statsmisc",     "header",          "security",      "optimization", "output",     "network",
    "ssi",         "commandline",   "internal",        "obsolete"};
