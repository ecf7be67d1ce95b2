#pragma once

class QWidget;

// SIGTERM and SIGINT close the main window as "Schliessen" does, so a system shutdown runs the
// closing sequence. The handler only writes to a socket; the close happens in the event loop.
// Install it as soon as the application exists; a signal that arrives before the main window is
// set closes that window as soon as it is.
void installTerminationHandler();
void setTerminationTarget(QWidget* mainWindow);
