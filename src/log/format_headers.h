// Format header lines: the column lists that WebSTAR ("!!LOG_FORMAT"),
// Netscape ("format=") and W3C extended logs ("#Fields:") write into the log
// itself, turned into the run's log field descriptions.
#ifndef QUORVEL_LOG_FORMAT_HEADERS_H
#define QUORVEL_LOG_FORMAT_HEADERS_H

struct GlobalsStruct;
struct ConfigStruct;

// The kind of a header line, as the code of the format that writes it.
enum LogFormatType { kLogFormatTypeNetscape = 3, kLogFormatTypeWebSTAR = 4, kLogFormatTypeIISExtended = 6 };

// Switches the run to the header's format and places every column it names
// at its position; the descriptions are written back as log_field_index
// option text. Nothing happens unless autodetect_log_format is on.
void HandleFormatLine_E(GlobalsStruct& gs, ConfigStruct& cs, const char* line, LogFormatType kind);

#endif
