#pragma once
#include <functional>

// SIGTERM, SIGINT and SIGHUP (the session ends) ask the till to stop. The handler only writes to a
// socket; onSignal runs in the event loop, in whatever loop runs then (a modal window's included).
// Install it as soon as the application exists.
void installTerminationHandler(std::function<void()> onSignal);
