// The display of a run's progress (console line, page lines, status pages),
// and the status request and the cancelling of a run.
#ifndef QUORVEL_SERVER_PROGRESS_DISPLAY_H
#define QUORVEL_SERVER_PROGRESS_DISPLAY_H

#include <ctime>
#include <string>

struct GlobalsStruct;
struct ConfigStruct;

// Writes the display of target's progress to gs's page output or console.
// A web run's own bar (no flag set) appends one small line to the response;
// a status page (refresh) or an administration box (embedded, admin) is a
// full display.
void GenerateProgressDisplay_E(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct* target, double value,
                               bool embedded, bool refresh, bool admin);
// Answers the status request of this run.
void ShowConfigurationStatus_E(GlobalsStruct& gs, ConfigStruct& cs);
// Stops the run working in target and answers the browser that asked.
void CancelProcessing_E(GlobalsStruct& gs, ConfigStruct& cs, GlobalsStruct* target);
// Sets another record's error: the message goes to its error stream.
void ForceError(GlobalsStruct& gs, ConfigStruct& cs, const char* message);

// The console's progress line (without its padding): the title's first
// character, the 20-cell bar, percentage, entries, elapsed and remaining time
// (seconds; negative when unknown), memory and disk figures.
std::string ConsoleProgressLine(const char* title, double value, double maximum, long entries, long elapsed,
                                long remaining, const char* memory, const char* disk);
// Hours, minutes and seconds as "hh:mm:ss", each part at least two digits.
std::string ElapsedText(long seconds);
// Entries per second over an elapsed time; under a second counts as one.
long EntriesPerSecond(long entries, long elapsedSeconds);

#endif
