#include "SqlConsole.h"
#include "Errors.h"
#include "Prompter.h"
#include "Tdm_datenbank.h"
#include "Texts.h"
#include "TextComparison.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>

const QString SqlConsole::FiscalRefusal = QStringLiteral(
    "Solange RKSV oder KassenSichV eingeschaltet ist, liest die SQL-Konsole nur: Belege, "
    "Tagesabrechnungen, Kassenbuch und Protokoll dürfen nicht verändert werden.\r"
    "Es wird genau eine Anweisung ausgeführt, die nichts verändert; diese wurde nicht ausgeführt.");
const QString SqlConsole::AuditPrefix = QStringLiteral("SQL-Konsole: ");
const QString SqlConsole::AuditRefusedPrefix = QStringLiteral("SQL-Konsole abgelehnt: ");

int SqlConsoleRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SqlConsoleRows::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant SqlConsoleRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    if (index.row() >= m_rows.size() || index.column() >= m_rows[index.row()].size()) return {};
    return m_rows[index.row()][index.column()];
}

QVariant SqlConsoleRows::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return m_columns.value(section);
    return section + 1;
}

void SqlConsoleRows::setRows(const QStringList& columns, const QList<QVariantList>& rows) {
    beginResetModel();
    m_columns = columns;
    m_rows = rows;
    endResetModel();
}

namespace {
std::atomic<int> g_serial{0};

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// A connection of the console's own to the till's main database for one statement; read-only ones
// stay read-only whatever the statement says.
class ConsoleConnection {
public:
    ConsoleConnection(Tdm_datenbank& dm, bool readOnly)
        : m_name(QStringLiteral("sqlkonsole_%1").arg(++g_serial)), m_readOnly(readOnly) {
        try {
            open(dm);
        } catch (...) {
            close();
            throw;
        }
    }
    ~ConsoleConnection() { close(); }
    ConsoleConnection(const ConsoleConnection&) = delete;
    ConsoleConnection& operator=(const ConsoleConnection&) = delete;
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    bool isPostgres() const { return m_postgres; }

private:
    void open(Tdm_datenbank& dm) {
        if (dm.target().isPostgres()) {
            m_postgres = true;
            QSqlDatabase db = dm.target().openPostgres(m_name);
            if (m_readOnly) {
                QSqlQuery q(db);
                // The first query takes the snapshot: from then on the transaction cannot become
                // read-write again, not even from inside the statement.
                if (!q.exec(QStringLiteral("START TRANSACTION READ ONLY")) || !q.exec(QStringLiteral("SELECT 1")))
                    throw EDatabaseError(q.lastError().text());
            }
            return;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(dm.mainFile());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1%2")
                                 .arg(Tdm_datenbank::NormalBusyTimeoutMs)
                                 .arg(m_readOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
        if (!db.open()) throw EDatabaseError(db.lastError().text());
        RegisterTextComparison(db); // its indexes of text columns follow the till's rule
    }
    void close() {
        if (!QSqlDatabase::contains(m_name)) return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen()) {
                if (m_postgres && m_readOnly) QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                db.close(); // anything the statement left open ends with it
            }
        }
        QSqlDatabase::removeDatabase(m_name);
    }

    QString m_name;
    bool m_readOnly;
    bool m_postgres = false;
};

// The engine refused a change because the console only reads.
bool refusedAsReadOnly(const QSqlError& error, bool postgres) {
    const QString code = error.nativeErrorCode();
    if (postgres) return code == QLatin1String("25006"); // read_only_sql_transaction
    bool ok = false;
    const int n = code.toInt(&ok);
    return ok && (n & 0xff) == 8; // SQLITE_READONLY
}

void showError(const QString& text) {
    Prompter::instance().message(Texts::get(QStringLiteral("sm_23")) + text);
}
} // namespace

bool SqlConsole::isSingleStatement(const QString& text) {
    const qsizetype n = text.size();
    bool ended = false; // a ';' outside quotes and comments was seen
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            // To the end of the line; a lone '\r' ends it as well, as one of the engines reads it.
            while (i < n && text[i] != QLatin1Char('\n') && text[i] != QLatin1Char('\r'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            // Unterminated, or nested (PostgreSQL nests comments, SQLite does not): read two ways.
            if (end < 0 || text.mid(i + 2, end - i - 2).contains(QLatin1String("/*"))) return false;
            i = end + 2;
            continue;
        }
        if (ended) return false; // a second statement after the ';'
        if (c == QLatin1Char(';')) {
            ended = true;
            ++i;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // E'…' takes backslash escapes on PostgreSQL only: one with a backslash reads two ways.
            const bool escapeString = c == QLatin1Char('\'') && i > 0 &&
                                      (text[i - 1] == QLatin1Char('E') || text[i - 1] == QLatin1Char('e')) &&
                                      (i < 2 || !isNameChar(text[i - 2]));
            qsizetype j = i + 1;
            for (;;) {
                if (j >= n) return false; // unterminated
                if (text[j] == QLatin1Char('\\') && escapeString) return false;
                if (text[j] == c) {
                    if (j + 1 < n && text[j + 1] == c) {
                        j += 2; // a doubled quote stands for itself
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('$') && (i == 0 || !isNameChar(text[i - 1]))) {
            // PostgreSQL's $tag$…$tag$ (SQLite has no such quote): one that could hide a quote, a
            // comment or a ';' reads two ways.
            qsizetype j = i + 1;
            while (j < n && text[j] != QLatin1Char('$') && (text[j].isLetter() || text[j] == QLatin1Char('_') ||
                                                            (j > i + 1 && text[j].isDigit())))
                ++j;
            if (j < n && text[j] == QLatin1Char('$')) {
                const QString tag = text.mid(i, j - i + 1);
                const qsizetype close = text.indexOf(tag, j + 1);
                if (close < 0) return false;
                const QString body = text.mid(j + 1, close - j - 1);
                for (const char* special : {"'", "\"", ";", "--", "/*", "[", "`"})
                    if (body.contains(QLatin1String(special))) return false;
                i = close + tag.size();
                continue;
            }
        }
        if (c == QLatin1Char('[') || c == QLatin1Char('`')) {
            // SQLite quotes names so, PostgreSQL does not: one that could hide a quote or a ';' reads
            // two ways.
            const QChar closing = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('`');
            const qsizetype close = text.indexOf(closing, i + 1);
            const QString body = close < 0 ? text.mid(i + 1) : text.mid(i + 1, close - i - 1);
            for (const char* special : {"'", "\"", ";", "--", "/*", "$"})
                if (body.contains(QLatin1String(special))) return false;
        }
        ++i;
    }
    return true;
}

bool SqlConsole::select(const QString& text, SqlConsoleRows& rows) {
    return run(text, &rows);
}

bool SqlConsole::execute(const QString& text) {
    if (!run(text, nullptr)) return false;
    Prompter::instance().message(Texts::get(QStringLiteral("sm_22")));
    return true;
}

bool SqlConsole::run(const QString& text, SqlConsoleRows* rows) {
    if (!m_dm.isConnected()) {
        showError(QStringLiteral("Keine Verbindung zur Datenbank"));
        return false;
    }
    const QString audited = text.simplified();
    if (m_fiscal && !isSingleStatement(text)) {
        m_dm.audit(AuditRefusedPrefix + audited);
        Prompter::instance().message(FiscalRefusal);
        return false;
    }
    QString error;
    bool refused = false;
    QStringList columns;
    QList<QVariantList> found;
    try {
        ConsoleConnection connection(m_dm, m_fiscal);
        QSqlQuery q(connection.db());
        q.setForwardOnly(true);
        if (!q.exec(text)) {
            refused = m_fiscal && refusedAsReadOnly(q.lastError(), connection.isPostgres());
            error = q.lastError().text();
        } else if (rows && q.isSelect()) {
            const QSqlRecord record = q.record();
            for (int c = 0; c < record.count(); ++c)
                columns << record.fieldName(c);
            while (q.next()) { // the grid shows every row
                QVariantList row;
                row.reserve(record.count());
                for (int c = 0; c < record.count(); ++c)
                    row << q.value(c);
                found << row;
            }
            if (q.lastError().isValid()) error = q.lastError().text();
        }
        q.finish();
    } catch (const std::exception& e) {
        error = errorMessage(e);
    }
    // Written after the statement, so a statement on the audit log itself cannot take its own entry.
    m_dm.audit((refused ? AuditRefusedPrefix : AuditPrefix) + audited);
    if (refused) {
        if (rows) rows->clear();
        Prompter::instance().message(FiscalRefusal);
        return false;
    }
    if (!error.isEmpty()) {
        if (rows) rows->clear();
        showError(error);
        return false;
    }
    if (rows) rows->setRows(columns, found);
    return true;
}
