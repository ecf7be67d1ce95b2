#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <functional>

// Connections to a database server that the till opens again when it finds them broken (the
// server restarted, or it ended the session). The check sits at the start of a step: a transaction
// that begins, or a statement outside any transaction. A step that was under way when the
// connection broke is never continued on the new one; it fails and rolls back with the server.
//
// The connection is re-opened on its own name, so every copy of its handle (the windows keep
// copies of the main connection) speaks to the new session.
namespace Reconnection {

// What the waiter sees while the server cannot be reached (instead of the driver's own text).
inline const QString connectionLostText = QStringLiteral(
    "Keine Verbindung zum Datenbankserver. Bitte prüfen Sie, ob der Server läuft, und versuchen Sie "
    "es dann noch einmal.");
// Shown as a notice while the connection is re-opened.
inline const QString reconnectingText =
    QStringLiteral("Verbindung zum Datenbankserver wird wiederhergestellt …");

// reopen opens the connection of that name again (with its session settings) or throws.
void watch(const QString& connectionName, std::function<void()> reopen);
void forget(const QString& connectionName);
bool isWatched(const QString& connectionName);

// Throws EDatabaseError: "Keine Verbindung zur Datenbank" when the connection is closed and not
// watched; the clear text above when it is watched, broken and inside a transaction, or when it
// cannot be opened again within the retry window.
void ensureOpen(const QSqlDatabase& db);
// After a statement failed with the connection now broken: opens it again when no transaction
// runs on it (then the statement may be sent once more, if it changes nothing). Throws as
// ensureOpen does.
void reopenAfterFailure(const QSqlDatabase& db);
// Whether the server's session ended under a failed statement (only a server connection can):
// the connection is closed, or the server said so (it is shutting down, it ended the session, the
// connection failed) before the client library noticed the closed connection.
bool sessionEnded(const QSqlDriver* driver, const QSqlError& error);
bool sessionEnded(const QSqlDatabase& db, const QSqlError& error);
// Closes, on the till's side too, a connection whose session the server ended, so that the next
// step opens a new one at once instead of failing once more on the dead one.
void closeEnded(const QSqlDriver* driver);

// The Transaction guard counts its transactions per connection: inside one nothing is re-opened.
void transactionBegun(const QSqlDatabase& db);
void transactionEnded(const QSqlDatabase& db);
bool inTransaction(const QSqlDatabase& db);

// How long a step tries to re-open before it gives up, and the pause between the attempts. After
// a give-up, later steps try once without waiting until an attempt succeeds.
struct RetryPolicy {
    int windowMs = 5000;
    int pauseMs = 500;
};
void setRetryPolicy(const RetryPolicy& policy);
RetryPolicy retryPolicy();

} // namespace Reconnection
