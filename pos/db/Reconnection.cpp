#include "Reconnection.h"
#include "AppState.h"
#include "DatabaseTarget.h"
#include "Errors.h"
#include "Logging.h"
#include "Prompter.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace Reconnection {

namespace {
struct Watched {
    std::function<void()> reopen;
    bool outage = false; // the last series of attempts gave up
    bool busy = false;   // an attempt runs (a timer's step during its pause must not start another)
};

QMutex g_mutex;
QHash<QString, Watched> g_watched;
QHash<QString, int> g_transactions;
RetryPolicy g_policy;

const QString kNoConnection = QStringLiteral("Keine Verbindung zur Datenbank");

bool onGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The window stays drawn while the till waits; what the waiter types waits for the end, as during
// an outside program's run.
void pause(int ms) {
    if (ms <= 0) return;
    if (!onGuiThread()) {
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// One attempt, unless the connection was closed on purpose meanwhile.
bool attempt(const QString& name) {
    std::function<void()> reopen;
    {
        QMutexLocker lock(&g_mutex);
        const auto it = g_watched.constFind(name);
        if (it == g_watched.constEnd()) return false;
        reopen = it->reopen;
    }
    try {
        reopen();
        return true;
    } catch (const std::exception& e) {
        // The driver's words belong in the log; the waiter gets one clear text.
        qCWarning(lcDb).noquote() << "database connection" << name << "not re-opened:" << e.what();
        return false;
    }
}

void reconnect(const QString& name) {
    bool outage = false;
    {
        QMutexLocker lock(&g_mutex);
        const auto it = g_watched.find(name);
        if (it == g_watched.end()) throw EDatabaseError(kNoConnection);
        if (it->busy) throw EDatabaseError(connectionLostText);
        it->busy = true;
        outage = it->outage;
    }
    qCWarning(lcDb).noquote() << "connection to the database server lost, re-opening" << name;
    bool ok = attempt(name);
    if (!ok && !outage && !AppState::instance().stopRequested) {
        const bool shown = onGuiThread();
        if (shown) Prompter::instance().notice(reconnectingText);
        const RetryPolicy policy = retryPolicy();
        QElapsedTimer elapsed;
        elapsed.start();
        while (!ok && elapsed.elapsed() < policy.windowMs && !AppState::instance().stopRequested &&
               isWatched(name)) {
            pause(static_cast<int>(std::min<qint64>(policy.pauseMs, policy.windowMs - elapsed.elapsed())));
            ok = attempt(name);
        }
        if (shown) Prompter::instance().notice(QString());
    }
    {
        QMutexLocker lock(&g_mutex);
        const auto it = g_watched.find(name);
        if (it != g_watched.end()) {
            it->busy = false;
            it->outage = !ok;
        }
    }
    if (!ok) throw EDatabaseError(connectionLostText);
    qCInfo(lcDb).noquote() << "database connection" << name << "re-opened";
}
} // namespace

void watch(const QString& connectionName, std::function<void()> reopen) {
    QMutexLocker lock(&g_mutex);
    Watched& w = g_watched[connectionName];
    w.reopen = std::move(reopen);
    w.outage = false;
}

void forget(const QString& connectionName) {
    QMutexLocker lock(&g_mutex);
    g_watched.remove(connectionName);
}

bool isWatched(const QString& connectionName) {
    QMutexLocker lock(&g_mutex);
    return g_watched.contains(connectionName);
}

bool sessionEnded(const QSqlDriver* driver, const QSqlError& error) {
    if (!driver || driver->dbmsType() != QSqlDriver::PostgreSQL) return false;
    if (!driver->isOpen()) return true;
    // admin_shutdown, crash_shutdown, cannot_connect_now and the connection exceptions (class 08)
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("57P01") || code == QLatin1String("57P02") ||
           code == QLatin1String("57P03") || code.startsWith(QLatin1String("08"));
}

bool sessionEnded(const QSqlDatabase& db, const QSqlError& error) {
    return sessionEnded(db.driver(), error);
}

void closeEnded(const QSqlDriver* driver) {
    // The driver is shared by every copy of the connection's handle; closing it is what
    // QSqlDatabase::close does.
    if (driver && driver->isOpen()) const_cast<QSqlDriver*>(driver)->close();
}

void ensureOpen(const QSqlDatabase& db) {
    if (db.isOpen()) return;
    if (!isWatched(db.connectionName())) throw EDatabaseError(kNoConnection);
    // The session of a running transaction is gone with its work: the step fails as a whole.
    if (inTransaction(db)) throw EDatabaseError(connectionLostText);
    reconnect(db.connectionName());
}

void reopenAfterFailure(const QSqlDatabase& db) {
    if (!isWatched(db.connectionName()) || inTransaction(db)) throw EDatabaseError(connectionLostText);
    reconnect(db.connectionName());
}

void transactionBegun(const QSqlDatabase& db) {
    QMutexLocker lock(&g_mutex);
    ++g_transactions[db.connectionName()];
}

void transactionEnded(const QSqlDatabase& db) {
    QMutexLocker lock(&g_mutex);
    const auto it = g_transactions.find(db.connectionName());
    if (it != g_transactions.end() && --*it <= 0) g_transactions.erase(it);
}

bool inTransaction(const QSqlDatabase& db) {
    QMutexLocker lock(&g_mutex);
    return g_transactions.value(db.connectionName()) > 0;
}

void setRetryPolicy(const RetryPolicy& policy) {
    QMutexLocker lock(&g_mutex);
    g_policy = policy;
}

RetryPolicy retryPolicy() {
    QMutexLocker lock(&g_mutex);
    return g_policy;
}

} // namespace Reconnection
