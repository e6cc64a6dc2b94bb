#pragma once

namespace tivomar {

// The process-wide flags that windows and the timers consult.
struct RunState {
    bool StartingUp = false;
    // A quit was asked for: open windows are on their way out and nothing
    // new may start, write or open another window.
    bool Exiting = false;
    // An error is being reported: the timers must not open a second box
    // inside the first one.
    bool ReportingError = false;
    int FontScriptIndex = 0;
};

}  // namespace tivomar
