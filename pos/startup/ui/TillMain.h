#pragma once
#include <functional>

class QApplication;
class Tfrm_tischeverwaltung;

// What a caller may add to a run of the till (test programs watch and drive it through this).
struct TillHooks {
    // Right after the application object exists, before any window.
    std::function<void(QApplication&)> applicationCreated;
    // After every window exists, before the main window is shown.
    std::function<void(QApplication&, Tfrm_tischeverwaltung&)> beforeShow;
};

// The till's program: one instance per user, windows created in their fixed order, the main
// window's start-up when it is shown, the event loop, and the closing sequence once the loop ends
// (the main window closed, or a stop was requested). Returns the program's exit code.
int RunTill(int argc, char** argv, const TillHooks& hooks = {});
