#include "RunAndWait.h"
#include "DatabaseTarget.h"
#include "Logging.h"
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// NUL-terminated copies and the pointer array posix_spawn wants.
struct CStrings {
    std::vector<QByteArray> text;
    std::vector<char*> pointers;
    void add(const QByteArray& s) { text.push_back(s); }
    char** array() {
        pointers.clear();
        for (QByteArray& s : text)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
        return pointers.data();
    }
};

// Starts the program with posix_spawn: the child does not copy the till's memory (glibc starts it
// with CLONE_VFORK), so the start costs the same whatever the till holds. Returns the pid, or -1.
pid_t spawn(const QString& program, const QStringList& arguments, const QString& workingFolder,
            const QProcessEnvironment& env) {
    CStrings argv, envp;
    argv.add(QFile::encodeName(program));
    for (const QString& a : arguments)
        argv.add(a.toLocal8Bit());
    for (const QString& e : env.toStringList())
        envp.add(e.toLocal8Bit());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program reads nothing from the till; its output goes where the till's goes.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const QByteArray folder = QFile::encodeName(workingFolder);
    if (!workingFolder.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The till's blocked and ignored signals are not the program's.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv.text.front().constData(), &actions, &attr, argv.array(), envp.array());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        qCWarning(lcApp) << "cannot start" << program << std::strerror(rc);
        return -1;
    }
    return pid;
}

int exitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return exitCodeOf(status);
}
} // namespace

int RunAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder,
               int timeoutMs, const QStringList& environment) {
    QProcessEnvironment env = ChildProgramEnvironment();
    for (const QString& entry : environment) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq > 0) env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    const pid_t pid = spawn(program, arguments, workingFolder, env);
    if (pid < 0) return -1;

    // The wait ends the moment the program does (its pidfd becomes readable; where the kernel has
    // none, a thread waits for it), or at the time-out. The event loop runs meanwhile.
    QEventLoop loop;
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    if (timeoutMs >= 0) deadline.start(timeoutMs);
    const auto over = [pid] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid;
    };
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        QSocketNotifier ended(pidfd, QSocketNotifier::Read);
        QObject::connect(&ended, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        if (!over()) loop.exec(QEventLoop::ExcludeUserInputEvents); // a short program often is over already
        ended.setEnabled(false);
        ::close(pidfd);
        timedOut = timedOut && !over(); // one that ended just then keeps its exit code
        if (timedOut) ::kill(pid, SIGKILL);
    } else {
        std::thread waiter([pid, &loop] {
            siginfo_t info{};
            while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        timedOut = timedOut && !over();
        if (timedOut) ::kill(pid, SIGKILL); // lets the waiting thread end
        waiter.join();
    }
    if (timedOut) {
        qCWarning(lcApp) << program << "did not end within" << timeoutMs << "ms and was stopped";
        reap(pid);
        return -1;
    }
    return reap(pid);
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
