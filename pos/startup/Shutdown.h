#pragma once
#include <QString>

// Shuts the computer down with the configured command (setting System/Herunterfahren,
// default "systemctl poweroff"). The command is split into program and arguments; no shell.
// Returns false when the command could not be started.
bool ShutdownComputer();
QString shutdownCommand();
