/*
 * Answers thread, lock and display calls with empty bodies or fixed results, so that calling code
 * can keep its usual shape in a program with one thread. ObtainMutexLock returns at once and
 * excludes nobody, even when called twice in a row.
 */
#include "foundation/pi_thread.h"

#include "foundation/process_globals.h"

bool MultithreadingAvailable() { return false; }
void InitMutexLock(PIMutex&) {}
void FreeMutexLock(PIMutex) {}
void ObtainMutexLock(PIMutex) {}
void ReleaseMutexLock(PIMutex) {}
void InitPIThread(PIThread&) {}
void FreePIThread(PIThread) {}
void KillPIThread(PIThread) {}
void SetPIThreadPriority(PIThread, int) {}
void GetSelfThread(PIThread) {}
// True for any handle, null included.
bool SelfThreadEqual(PIThread) { return true; }

PIThread CreateNewThread_E(GlobalsStruct&, ConfigStruct&, void (*)(void*), int, void*) {
    // Reads the variable from process_globals, which starts out false, and not the function
    // MultithreadingAvailable() above.
    if (!multithreadingAvailable) return nullptr;
    PIThread thread = nullptr;
    InitPIThread(thread);
    return thread;
}

void SendingProgressPage(GlobalsStruct&, ConfigStruct&) {}
void ReportErrorWithDialog(GlobalsStruct&, ConfigStruct&, const sstring&) {}
void CleanupGS(GlobalsStruct&) {}
void ProgressBarValueChanged(GlobalsStruct&, ConfigStruct&) {}
void SetProgressBarTitle(GlobalsStruct&, ConfigStruct&, const sstring&) {}
void ProgressBarMaxChanged(GlobalsStruct&, ConfigStruct&) {}
void ComputeStatusText(GlobalsStruct&, ConfigStruct&) {}
void ComputeStatusURL(GlobalsStruct&, ConfigStruct&) {}
void UpdateStatusRequestsDisplay(GlobalsStruct&, ConfigStruct&) {}
void UpdateStatusThreadsDisplay(GlobalsStruct&, ConfigStruct&) {}
void FinalThreadCleanup(GlobalsStruct&, ConfigStruct&) {}
void CloseProgressWindow(GlobalsStruct&, ConfigStruct&) {}
