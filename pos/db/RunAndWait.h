#pragma once
#include <QString>
#include <QStringList>

// Starts program with an argument list (no shell) and waits for its end while the event loop keeps
// running, so windows stay live. Returns the exit code; −1 when it cannot start or crashed.
int RunAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder = QString());
