#include "Sql.h"
#include "Errors.h"
#include "Logging.h"
#include "Reconnection.h"
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <algorithm>

namespace {
// PostgreSQL quotes the statement around the fault ("LINE 1: …" and a caret line); that part stays
// in the log, the message shown keeps only the server's words.
QString shown(const QSqlError& error) {
    const QStringList lines = error.text().split(QLatin1Char('\n'));
    QStringList out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String("LINE "))) {
            if (i + 1 < lines.size() && lines[i + 1].trimmed() == QLatin1String("^")) ++i;
            continue;
        }
        out << lines[i];
    }
    return out.join(QLatin1Char('\n'));
}

// Whether the database refused the statement because of another connection's work: SQLite's busy,
// locked and unique/primary-key codes, PostgreSQL's unique violation, serialization failure,
// deadlock and lock time-out.
bool isConflict(const QSqlError& error) {
    static const QStringList codes{
        QStringLiteral("5"),     QStringLiteral("6"),     QStringLiteral("517"),
        QStringLiteral("1555"),  QStringLiteral("2067"),  QStringLiteral("23505"),
        QStringLiteral("40001"), QStringLiteral("40P01"), QStringLiteral("55P03"),
    };
    return codes.contains(error.nativeErrorCode());
}

QString engineOf(const QSqlDriver* driver) {
    if (driver && driver->dbmsType() == QSqlDriver::PostgreSQL) return QStringLiteral("QPSQL");
    return QStringLiteral("QSQLITE");
}

// A full disk or a read-only folder is said in the owner's words, the engine's text after it.
QString described(const QSqlError& error, const QSqlDriver* driver) {
    return storageErrorMessage(storageProblemOfDatabase(engineOf(driver), error.nativeErrorCode()),
                               shown(error));
}

[[noreturn]] void failPlain(const QSqlError& error, const QSqlDriver* driver) {
    const StorageProblem problem = storageProblemOfDatabase(engineOf(driver), error.nativeErrorCode());
    if (problem != StorageProblem::None) throw EStorageError(problem, storageErrorMessage(problem, shown(error)));
    throw EDatabaseError(shown(error));
}

// A server session that ended under a statement: the driver's words ("server closed the
// connection unexpectedly …") stay in the log, the waiter reads one clear text.
[[noreturn]] void lost(const QSqlDriver* driver) {
    Reconnection::closeEnded(driver);
    throw EDatabaseError(Reconnection::connectionLostText);
}

[[noreturn]] void fail(const QSqlError& error, const QSqlDriver* driver) {
    if (Reconnection::sessionEnded(driver, error)) lost(driver);
    if (isConflict(error)) throw EDatabaseConflict(shown(error));
    failPlain(error, driver);
}

// Statements that change nothing may be sent once more on a re-opened connection when the broken
// one failed them outside a transaction; a change is never sent twice (it may have been done).
bool changesNothing(const QString& sql) {
    const QString start = sql.trimmed().left(8).toLower();
    return start.startsWith(QLatin1String("select")) || start.startsWith(QLatin1String("show")) ||
           start.startsWith(QLatin1String("set "));
}

void logFailure(const char* what, const QSqlError& error, const QString& sql) {
    qCWarning(lcDb).noquote() << what << error.text() << '[' << sql.simplified() << ']';
}
// Whether a bound value goes to the database as NULL, as the driver decides it: a null string,
// byte array, date or time counts as NULL too.
bool boundNull(const QVariant& v) {
    if (v.isNull()) return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString().isNull();
    case QMetaType::QByteArray:
        return v.toByteArray().isNull();
    case QMetaType::QDateTime:
        return v.toDateTime().isNull();
    case QMetaType::QDate:
        return v.toDate().isNull();
    case QMetaType::QTime:
        return v.toTime().isNull();
    default:
        return false;
    }
}

// A statement run once costs PostgreSQL three round trips when prepared (PREPARE, EXECUTE and
// DEALLOCATE). It is sent once instead, each placeholder replaced by the value as the driver itself
// writes it into its EXECUTE: the driver's own quoting and escaping. Null when the statement is not
// plain enough to be sure of its placeholders (quoted dollar strings, comments, a name without a
// value); it is then prepared as usual.
QString withValues(const QSqlDatabase& db, const QString& sql,
                   std::initializer_list<std::pair<const char*, QVariant>> params) {
    if (sql.contains(QLatin1Char('$')) || sql.contains(QLatin1String("--")) ||
        sql.contains(QLatin1String("/*")))
        return {};
    const QSqlDriver* driver = db.driver();
    const auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    QString out;
    out.reserve(sql.size() + 16 * qsizetype(params.size()));
    QChar quote;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            out += c;
            ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
            ++i;
        } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
            out += QLatin1String("::"); // a cast
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameChar(sql[i + 1])) {
            qsizetype end = i + 1;
            while (end < n && isNameChar(sql[end]))
                ++end;
            const QString name = sql.mid(i, end - i);
            const auto bound = std::find_if(params.begin(), params.end(), [&](const auto& param) {
                return name == QLatin1String(param.first);
            });
            if (bound == params.end()) return {};
            QSqlField field(QString(), bound->second.metaType());
            if (!boundNull(bound->second)) field.setValue(bound->second);
            out += driver->formatValue(field);
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return quote.isNull() ? out : QString();
}
} // namespace

namespace Sql {

// The error shown to the user is the database's own text; the statement goes to the log only.
QSqlQuery prepare(const QSqlDatabase& db, const QString& sql) {
    Reconnection::ensureOpen(db);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        logFailure("statement refused:", q.lastError(), sql);
        if (Reconnection::sessionEnded(db, q.lastError())) {
            // Preparing runs nothing: on the re-opened connection it is simply done again.
            Reconnection::reopenAfterFailure(db);
            q = QSqlQuery(db);
            q.setForwardOnly(true);
            if (q.prepare(sql)) return q;
            logFailure("statement refused:", q.lastError(), sql);
            if (Reconnection::sessionEnded(db, q.lastError())) lost(db.driver());
        }
        failPlain(q.lastError(), db.driver());
    }
    return q;
}

void exec(QSqlQuery& query) {
    if (!query.exec()) {
        logFailure("statement failed:", query.lastError(), query.lastQuery());
        fail(query.lastError(), query.driver());
    }
}

QSqlQuery run(const QSqlDatabase& db, const QString& sql,
              std::initializer_list<std::pair<const char*, QVariant>> params) {
    if (db.driverName() == QLatin1String("QPSQL")) {
        const QString text = withValues(db, sql, params);
        if (!text.isNull()) {
            Reconnection::ensureOpen(db);
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(text)) {
                // The statement as written, without the values.
                logFailure("statement failed:", q.lastError(), sql);
                if (!Reconnection::sessionEnded(db, q.lastError()) || !changesNothing(sql))
                    fail(q.lastError(), q.driver());
                Reconnection::reopenAfterFailure(db);
                q = QSqlQuery(db);
                q.setForwardOnly(true);
                if (!q.exec(text)) {
                    logFailure("statement failed:", q.lastError(), sql);
                    fail(q.lastError(), q.driver());
                }
            }
            return q;
        }
    }
    QSqlQuery q = prepare(db, sql);
    for (const auto& [name, value] : params)
        q.bindValue(QString::fromLatin1(name), value);
    exec(q);
    return q;
}

void execute(const QSqlDatabase& db, const QString& sql) {
    Reconnection::ensureOpen(db);
    QSqlQuery q(db);
    if (q.exec(sql)) return;
    logFailure("statement failed:", q.lastError(), sql);
    if (!Reconnection::sessionEnded(db, q.lastError()) || !changesNothing(sql))
        fail(q.lastError(), q.driver());
    Reconnection::reopenAfterFailure(db);
    QSqlQuery again(db);
    if (!again.exec(sql)) {
        logFailure("statement failed:", again.lastError(), sql);
        fail(again.lastError(), again.driver());
    }
}

QVariant scalar(const QSqlDatabase& db, const QString& sql,
                std::initializer_list<std::pair<const char*, QVariant>> params) {
    QSqlQuery q = run(db, sql, params);
    return q.next() ? q.value(0) : QVariant();
}

QString errorText(const QSqlDatabase& db, const QSqlError& error) {
    return described(error, db.driver());
}

void raise(const QSqlDatabase& db, const QSqlError& error) {
    fail(error, db.driver());
}

} // namespace Sql

Transaction::Transaction(QSqlDatabase db) : m_db(std::move(db)) {
    // A connection found broken is opened again here, before the step writes anything.
    Reconnection::ensureOpen(m_db);
    if (m_db.driverName() == QLatin1String("QSQLITE")) {
        // IMMEDIATE takes the write lock at the start (waiting for it as long as the busy time-out
        // allows): a transaction that read first could otherwise not write once another till
        // committed in between. The driver's commit and rollback end it as any other.
        QSqlQuery begin(m_db);
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            const QSqlError error = begin.lastError();
            const QString text =
                QStringLiteral("Transaktion kann nicht begonnen werden: ") +
                storageErrorMessage(storageProblemOfDatabase(QStringLiteral("QSQLITE"), error.nativeErrorCode()),
                                    error.databaseText().isEmpty() ? error.text() : error.databaseText());
            if (isConflict(error)) throw EDatabaseConflict(text);
            throw EDatabaseError(text);
        }
    } else if (!m_db.transaction()) {
        // A server that ended the session shows it only now: nothing was begun, so the connection
        // is opened again and the transaction begun on it.
        if (!Reconnection::sessionEnded(m_db, m_db.lastError()))
            throw EDatabaseError(QStringLiteral("Transaktion kann nicht begonnen werden: ") +
                                 described(m_db.lastError(), m_db.driver()));
        qCWarning(lcDb).noquote() << "transaction not begun:" << m_db.lastError().text();
        Reconnection::reopenAfterFailure(m_db);
        if (!m_db.transaction()) {
            if (Reconnection::sessionEnded(m_db, m_db.lastError())) lost(m_db.driver());
            throw EDatabaseError(QStringLiteral("Transaktion kann nicht begonnen werden: ") +
                                 described(m_db.lastError(), m_db.driver()));
        }
    }
    m_active = true;
    Reconnection::transactionBegun(m_db);
}

Transaction::~Transaction() {
    if (!m_active) return;
    if (!m_db.rollback()) qCWarning(lcDb) << "rollback failed:" << m_db.lastError().text();
    Reconnection::transactionEnded(m_db);
}

void Transaction::commit() {
    if (!m_active) return;
    if (!m_db.commit()) {
        qCWarning(lcDb).noquote() << "commit failed:" << m_db.lastError().text();
        if (Reconnection::sessionEnded(m_db, m_db.lastError())) lost(m_db.driver());
        throw EDatabaseError(QStringLiteral("Commit gescheitert: ") + described(m_db.lastError(), m_db.driver()));
    }
    m_active = false;
    Reconnection::transactionEnded(m_db);
}
