// The thread and lock layer. This build runs every piece of work in one thread:
// locks do nothing and CreateNewThread_E starts nothing, so callers fall back
// to running work inline. The operations still mark every place where
// concurrent work would meet.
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
