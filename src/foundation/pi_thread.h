// The thread and lock layer of the program's own work (requests, scheduled
// runs, the periodic task), which runs in one thread: CreateNewThread_E starts
// nothing, so callers run the work inline, and the lock operations do nothing
// at all; no code calls them, and a handle guards nothing. Code whose data
// threads really share (the database workers, the entry hand-off, the
// background batch, the direct writes) uses std::mutex and std::thread
// directly.
#ifndef QUORVEL_FOUNDATION_PI_THREAD_H
#define QUORVEL_FOUNDATION_PI_THREAD_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

typedef void* PIMutex;
typedef void* PIThread;

bool MultithreadingAvailable();
void InitMutexLock(PIMutex& lock);
void FreeMutexLock(PIMutex lock);
void ObtainMutexLock(PIMutex lock);
void ReleaseMutexLock(PIMutex lock);
void InitPIThread(PIThread& thread);
void FreePIThread(PIThread thread);
void KillPIThread(PIThread thread);
void SetPIThreadPriority(PIThread thread, int priority);
void GetSelfThread(PIThread thread);
bool SelfThreadEqual(PIThread thread);
// Never runs fn; returns a handle only when multithreading is available,
// otherwise null, and the caller must do the work itself.
PIThread CreateNewThread_E(GlobalsStruct& gs, ConfigStruct& cs, void (*fn)(void*), int priority,
                           void* argument);

// Notification hooks for a graphical front end; all empty here.
void SendingProgressPage(GlobalsStruct& gs, ConfigStruct& cs);
void ReportErrorWithDialog(GlobalsStruct& gs, ConfigStruct& cs, const sstring& message);
void CleanupGS(GlobalsStruct& gs);
void ProgressBarValueChanged(GlobalsStruct& gs, ConfigStruct& cs);
void SetProgressBarTitle(GlobalsStruct& gs, ConfigStruct& cs, const sstring& title);
void ProgressBarMaxChanged(GlobalsStruct& gs, ConfigStruct& cs);
void ComputeStatusText(GlobalsStruct& gs, ConfigStruct& cs);
void ComputeStatusURL(GlobalsStruct& gs, ConfigStruct& cs);
void UpdateStatusRequestsDisplay(GlobalsStruct& gs, ConfigStruct& cs);
void UpdateStatusThreadsDisplay(GlobalsStruct& gs, ConfigStruct& cs);
void FinalThreadCleanup(GlobalsStruct& gs, ConfigStruct& cs);
void CloseProgressWindow(GlobalsStruct& gs, ConfigStruct& cs);

#endif
