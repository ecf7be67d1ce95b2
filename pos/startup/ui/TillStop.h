#pragma once

// Ending the till from any state, for a stop it did not ask for (a system shutdown, the session
// ending). RequestStop, run in the event loop:
//   - marks the stop (AppState::stopRequested): from now on every question is answered with its
//     default without being shown, and the start-up asks nothing more;
//   - closes every open modal window and message box, so the code that opened it carries on with
//     "cancelled" and its own closing steps run while the database is still open (the sale window
//     refreshing its table, say); windows opened from now on close as soon as they show;
//   - leaves every running event loop, the main one included.
// The caller of the main event loop then closes the main window, which runs the closing sequence
// once; a stop during the start-up lets the start-up finish without questions first, so a
// "KASSENSTART" is always followed by the closing sequence. A second request changes nothing.
void RequestStop();

// Rejects every visible modal dialog (message boxes and input boxes included).
void CloseModalWindows();
