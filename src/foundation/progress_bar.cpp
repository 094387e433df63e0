#include "foundation/progress_bar.h"

#include <ctime>

#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/page_buffer.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"

namespace {

void Display_E(GlobalsStruct& gs, ConfigStruct& cs, double value) {
    if (floorServices.progressDisplay_E) floorServices.progressDisplay_E(gs, cs, &gs, value, false, false, false);
}

// A web run's line replaces the one before it: one a second keeps the
// browser's display moving at little cost.
const long kWebLineSeconds = 1;

// A web display is made aside and then added to the response itself, ahead
// of any page still being built in a buffer, which stays as it was. Starting
// it hides the line shown before.
void SendWebDisplay_E(GlobalsStruct& gs, ConfigStruct& cs, double value) {
    PageBuffer* building = gs.currentPageBuffer;
    gs.currentPageBuffer = nullptr;
    StartCGIPage_E(gs, cs);
    if (!gs.errorFlag) {
        PageBuffer display(gs, cs, 10000);
        if (!gs.errorFlag) {
            gs.currentPageBuffer = &display;
            Display_E(gs, cs, value);
            gs.currentPageBuffer = nullptr;
        }
        if (!gs.errorFlag) AddToCGIPage_E(gs, cs, display.GetString());
        if (!gs.errorFlag) FlushResponse(gs);
    }
    gs.currentPageBuffer = building;
}

}  // namespace

void StartProgressBar(GlobalsStruct& gs, ConfigStruct&, const sstring& title, double maximum) {
    if (!gs.online) return;
    ProgressState& p = gs.progress;
    p.barStartTime = time(nullptr);
    // Once a web run shows its lines, a new bar keeps their pace: its first
    // line follows the last one of the bar before without a pause.
    if (!gs.webMode || gs.progressLines == 0) p.lastDisplayTime = p.barStartTime;
    p.title = title;
    p.maximum = maximum;
    p.value = 0;
}

void DoAdvanceProgressBar_E(GlobalsStruct& gs, ConfigStruct& cs, double value) {
    if (!gs.online) return;
    ProgressState& p = gs.progress;
    p.value = value;
    if (!cs.use_progress_bar) return;
    time_t now = time(nullptr);
    long interval = gs.webMode ? kWebLineSeconds : cs.progress_page_interval;
    if (now - p.lastDisplayTime < interval) return;
    // An image answer is exactly its bytes: no line may go ahead of it.
    if (gs.webMode && !cs.generate_image)
        SendWebDisplay_E(gs, cs, value);
    else if (!gs.webMode)
        Display_E(gs, cs, value);
    p.lastDisplayTime = now;
}

void FinishProgressBar_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (!gs.online || gs.webMode) return;
    Display_E(gs, cs, gs.progress.maximum);
}
