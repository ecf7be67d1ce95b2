/*
 * Runs the shutdown command stored under the System group. The command is split with
 * QProcess::splitCommand and started detached, without a shell. A blank setting returns false and
 * starts nothing.
 */
#include "Shutdown.h"
#include "Logging.h"
#include "RunAndWait.h"
#include "WindowSettings.h"
#include <QProcess>

namespace {
WindowSettings& systemSettings()
{
    // A function-local static, so the settings object is built once, on first use, with its
    // default command.
    static WindowSettings s(QStringLiteral("System"),
                            {{QStringLiteral("Herunterfahren"), QStringLiteral("systemctl poweroff")}});
    return s;
}
} // namespace

QString shutdownCommand() { return systemSettings().text(QStringLiteral("Herunterfahren")).trimmed(); }

bool ShutdownComputer()
{
    QStringList parts = QProcess::splitCommand(shutdownCommand());
    if (parts.isEmpty()) return false;
    const QString program = parts.takeFirst();
    QProcess command;
    command.setProgram(program);
    command.setArguments(parts);
    command.setProcessEnvironment(ChildProgramEnvironment()); // no database password
    const bool started = command.startDetached();
    if (!started) qCWarning(lcApp) << "shutdown command could not be started:" << program;
    return started;
}
