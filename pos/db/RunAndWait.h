#pragma once
#include <QString>
#include <QStringList>

// Starts program with an argument list (no shell) and waits for its end while the event loop keeps
// running, so windows stay live. Returns the exit code; −1 when it cannot start or crashed.
// With timeoutMs ≥ 0 a program still running after that many milliseconds is killed and the
// result is −1 as well (its exit code cannot be read); −1 waits as long as the program runs.
// environment adds NAME=value entries to the program's environment.
int RunAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder = QString(),
               int timeoutMs = -1, const QStringList& environment = {});
