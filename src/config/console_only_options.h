// The options whose only effect is text on the console: a field's subitem
// listing, the hit counts of a page, the version line, and trace messages
// above the usual level. A web run has no console of its own (a CGI run's
// console is its response), so a web request may not set them.
#ifndef QUORVEL_CONFIG_CONSOLE_ONLY_OPTIONS_H
#define QUORVEL_CONFIG_CONSOLE_ONLY_OPTIONS_H

class ConfigCommand;

// Whether storing this option line would make a run write to the console
// alone: print_subitems, get_hits, get_hits_by_number and print_version with
// any value, verbose with a level above its built-in default.
bool WritesOnlyToConsole(const ConfigCommand& line);

#endif
