#include "RunAndWait.h"
#include "DatabaseTarget.h"
#include "Logging.h"
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

int RunAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder,
               int timeoutMs, const QStringList& environment) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
    QProcessEnvironment env = ChildProgramEnvironment();
    for (const QString& entry : environment) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq > 0) env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);

    // The wait ends on the program's own end (no polling), on a failed start or on the time-out.
    QEventLoop loop;
    bool failedToStart = false;
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            failedToStart = true;
            loop.quit();
        }
    });
    process.start();
    if (!failedToStart && process.state() != QProcess::NotRunning) {
        if (timeoutMs >= 0) deadline.start(timeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (failedToStart) {
        qCWarning(lcApp) << "cannot start" << program << process.errorString();
        return -1;
    }
    if (timedOut && process.state() != QProcess::NotRunning) {
        qCWarning(lcApp) << program << "did not end within" << timeoutMs << "ms and was stopped";
        process.kill();
        process.waitForFinished(-1);
        return -1;
    }
    if (process.state() != QProcess::NotRunning) process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
}

const QStringList& CredentialVariables() {
    static const QStringList names{QString::fromLatin1(DatabaseTarget::EnvironmentVariable),
                                   QStringLiteral("PGPASSWORD")};
    return names;
}

QProcessEnvironment ChildProgramEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : CredentialVariables())
        env.remove(name);
    return env;
}
