// Process-wide words for values held as small numbers: log file formats, the
// parts of log filters, log field types and position types, and option
// categories. The index is the stored number; unused slots are null. These
// words are what configuration files hold, so they never change.
#ifndef QUORVEL_CONFIG_NAME_TABLES_H
#define QUORVEL_CONFIG_NAME_TABLES_H

extern const char* const lfft_name[25];
extern const char* const filter_type_name[4];
extern const char* const filter_op_name[15];
// Operand sources; 0 to 99 are log field numbers and have no name here.
extern const char* const filter_expression_type_name[108];
extern const char* const filter_statement_name[13];
extern const char* const log_field_type_name[12];
extern const char* const log_position_type_name[4];
extern const char* const categoryshortnames[25];

#endif
