/*
 * Routes SIGTERM, SIGINT and SIGHUP to a callback run from the Qt event loop: the signal handler
 * writes one byte into a socket pair, and a notifier on the read end consumes that byte and calls
 * the stored function.
 */
#include "TerminationSignals.h"
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};
std::function<void()> g_onSignal;

void onTerminate(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}
} // namespace

void installTerminationHandler(std::function<void()> onSignal) {
    g_onSignal = std::move(onSignal);
    // A second call only replaces the callback; the socket pair, notifier and signal handlers stay
    // as first installed.
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char c;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &c, 1);
        if (g_onSignal) g_onSignal();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}
