#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Starts program with an argument list (no shell) and waits for its end while the event loop keeps
// running, so windows stay live. Returns the exit code; −1 when it cannot start or crashed.
// With timeoutMs ≥ 0 a program still running after that many milliseconds is killed and the
// result is −1 as well (its exit code cannot be read); −1 waits as long as the program runs.
// The program gets the till's environment without the database's credentials (see
// ChildProgramEnvironment); environment adds NAME=value entries to it.
int RunAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder = QString(),
               int timeoutMs = -1, const QStringList& environment = {});

// The environment every program the till starts gets: the till's own without the variables that
// carry the database's password (ZANQVELMORA_DATABASE, PGPASSWORD). A program that needs
// the password (pg_dump) is handed it on its own by its caller.
QProcessEnvironment ChildProgramEnvironment();
// The names ChildProgramEnvironment leaves out.
const QStringList& CredentialVariables();
