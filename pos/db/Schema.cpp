/*
 * Builds the till's databases from bundled SQL scripts. statements splits a script into single
 * statements. runScript runs them into a new SQLite file inside one transaction. The server
 * variant of createMainDatabase rewrites each statement through toPostgres and runs them only into
 * a database that holds no table. prepareProgramFolder creates the folder tree, then whichever
 * databases are missing.
 */
#include "Schema.h"
#include "DatabaseTarget.h"
#include "Errors.h"
#include "Sql.h"
#include "TextComparison.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {
// Runs every statement of the resources, in order, into a new SQLite file in one transaction. On
// any failure the connection is removed and the half-written file deleted before the exception
// goes on, so a later call is not refused by a leftover file.
void runScript(const QString& path, const QStringList& resources) {
    if (QFileInfo::exists(path)) throw EDatabaseError(QStringLiteral("Datenbank existiert bereits: ") + path);
    const QString name = QStringLiteral("schema_") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) throw EDatabaseError(db.lastError().text());
        try {
            RegisterTextComparison(db); // the indexes of text columns are built by its rule
            Transaction tx(db);
            for (const QString& res : resources)
                for (const QString& st : Schema::statements(res))
                    Sql::run(db, st);
            tx.commit();
            // Runs after the commit because SQLite refuses to switch into WAL mode inside a
            // transaction; the mode is kept in the file itself.
            Sql::run(db, QStringLiteral("PRAGMA journal_mode=WAL"));
            ok = true;
        } catch (...) {
            db.close();
            QSqlDatabase::removeDatabase(name);
            QFile::remove(path);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    Q_UNUSED(ok);
}
} // namespace

// Lines that start with -- after trimming are dropped. A statement ends at a line whose last
// non-blank character is ';', which is chopped off; a ';' inside a line does not split. Example:
// 'CREATE TABLE A (', ' X INTEGER', ');' give 'CREATE TABLE A (\n X INTEGER\n)'. A lone ';' line
// yields nothing, and trailing text without ';' is kept as a last statement.
QStringList Schema::statements(const QString& resource) {
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Schema nicht gefunden: ") + resource);
    QStringList out;
    QString current;
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    for (const QString& line : lines) {
        if (line.trimmed().startsWith(QLatin1String("--"))) continue;
        current += line + '\n';
        if (line.trimmed().endsWith(';')) {
            QString st = current.trimmed();
            st.chop(1);
            if (!st.isEmpty()) out << st;
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty()) out << current.trimmed();
    return out;
}

// Example: 'Name VARCHAR(40) COLLATE NOCASE, Nr INTEGER' becomes 'Name CITEXT, Nr BIGINT'. The
// NOCASE pattern runs first and consumes the whole type, so the length in parentheses is dropped.
QString Schema::toPostgres(const QString& statement) {
    static const QRegularExpression ddl(QStringLiteral("^\\s*(CREATE\\s+TABLE|ALTER\\s+TABLE)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (!ddl.match(statement).hasMatch()) return statement;
    static const QRegularExpression noCase(
        QStringLiteral("\\b(?:VARCHAR\\s*\\(\\s*\\d+\\s*\\)|TEXT)\\s+COLLATE\\s+NOCASE\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression integer(QStringLiteral("\\bINTEGER\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString out = statement;
    out.replace(noCase, QStringLiteral("CITEXT"));
    out.replace(integer, QStringLiteral("BIGINT"));
    // A COLLATE still present had no CITEXT match, so the statement is refused here rather than
    // sent to the server.
    if (out.contains(QLatin1String("COLLATE"), Qt::CaseInsensitive))
        throw EDatabaseError(QStringLiteral("Sortierregel ohne Entsprechung auf PostgreSQL: ") +
                             statement.simplified().left(80));
    return out;
}

// The script is split once, on first use. A table is found only by the exact text 'CREATE TABLE
// name (' at a statement's start, ignoring case. Each body line then gives its first word, and
// lines starting with ')' are skipped. Example: 'CREATE TABLE Ort (\n ID INTEGER,\n Name TEXT\n)'
// gives ID and Name.
QStringList Schema::columnNames(const QString& table) {
    static const QStringList script = statements(QStringLiteral(":/schema/ZanqVelmora.sql"));
    const QString head = QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (");
    for (const QString& statement : script) {
        if (!statement.trimmed().startsWith(head, Qt::CaseInsensitive)) continue;
        QStringList columns;
        const QString body = statement.mid(statement.indexOf(QLatin1Char('(')) + 1);
        for (const QString& line : body.split(QLatin1Char('\n'))) {
            const QString name = line.trimmed().section(QLatin1Char(' '), 0, 0);
            if (!name.isEmpty() && name != QLatin1String(")") && !name.startsWith(QLatin1Char(')')))
                columns << name;
        }
        return columns;
    }
    return {};
}

// The advisory lock belongs to the transaction. A second till blocks at it until the first commits
// or rolls back, and then counts the tables the first one created. The key is fixed so that every
// till takes the same lock.
bool Schema::createMainDatabase(const DatabaseTarget& target, bool withSample) {
    const QString name = QStringLiteral("schema_") + QUuid::createUuid().toString(QUuid::Id128);
    bool created = false;
    {
        QSqlDatabase db = target.openPostgres(name);
        try {
            Transaction tx(db);
            // Tills prepared at the same moment: one creates, the others then find the tables.
            Sql::run(db, QStringLiteral("select pg_advisory_xact_lock(:pkey)"), {{":pkey", 0x5a56'0001}});
            const int tables =
                Sql::scalar(db, QStringLiteral("select count(*) from information_schema.tables "
                                               "where table_schema = current_schema()"))
                    .toInt();
            // With tables present nothing is committed: leaving the try block rolls tx back, which
            // also frees the lock, and false is returned.
            if (tables == 0) {
                QStringList scripts{QStringLiteral(":/schema/ZanqVelmora.sql")};
                if (withSample) scripts << QStringLiteral(":/schema/Sample.sql");
                // Comes before the scripts because toPostgres writes CITEXT columns, a type this
                // extension provides.
                Sql::execute(db, QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"));
                for (const QString& res : scripts)
                    for (const QString& st : statements(res))
                        Sql::execute(db, toPostgres(st));
                tx.commit();
                created = true;
            }
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return created;
}

void Schema::createMainDatabase(const QString& path, bool withSample) {
    QStringList scripts{QStringLiteral(":/schema/ZanqVelmora.sql")};
    if (withSample) scripts << QStringLiteral(":/schema/Sample.sql");
    runScript(path, scripts);
}

void Schema::createLocalDatabase(const QString& path) {
    runScript(path, {QStringLiteral(":/schema/ZanqVelmora_Lokal.sql")});
}

// QDate numbers Monday 1 to Sunday 7, so dayOfWeek % 7 maps Sunday's 7 to 0 (Sonntag) and Monday's
// 1 to 1 (Montag).
const QStringList& weekdayFolders() {
    static const QStringList names{QStringLiteral("Sonntag"),    QStringLiteral("Montag"),
                                   QStringLiteral("Dienstag"),   QStringLiteral("Mittwoch"),
                                   QStringLiteral("Donnerstag"), QStringLiteral("Freitag"),
                                   QStringLiteral("Samstag")};
    return names;
}

QStringList prepareProgramFolder(const QString& dir, bool withSample) {
    return prepareProgramFolder(dir, withSample, DatabaseTarget());
}

// Existing folders and databases are left as they are. Only names created in this call are listed,
// relative to dir. A server target adds 'ZanqVelmora.mdb' only when its schema was created now.
QStringList prepareProgramFolder(const QString& dir, bool withSample, const DatabaseTarget& mainTarget) {
    QStringList created;
    QDir root(dir);
    if (!root.exists() && !QDir().mkpath(dir))
        throw EDatabaseError(QStringLiteral("Ordner kann nicht angelegt werden: ") + dir);
    QStringList folders{QStringLiteral("Sicherungen"),   QStringLiteral("Reports"),
                        QStringLiteral("BilderArchiv"),  QStringLiteral("GastroFaxe"),
                        QStringLiteral("HTML"),          QStringLiteral("HTMLE"),
                        QStringLiteral("Finanzpruefung")};
    for (const QString& day : weekdayFolders())
        folders << QStringLiteral("Sicherungen/") + day;
    for (const QString& f : folders) {
        if (!root.exists(f)) {
            if (!root.mkpath(f))
                throw EDatabaseError(QStringLiteral("Ordner kann nicht angelegt werden: ") + f);
            created << f;
        }
    }
    const QString main = root.filePath(QStringLiteral("ZanqVelmora.mdb"));
    if (mainTarget.isPostgres()) {
        if (Schema::createMainDatabase(mainTarget, withSample)) created << QStringLiteral("ZanqVelmora.mdb");
    } else if (!QFileInfo::exists(main)) {
        Schema::createMainDatabase(main, withSample);
        created << QStringLiteral("ZanqVelmora.mdb");
    }
    const QString local = root.filePath(QStringLiteral("ZanqVelmora_Lokal.mdb"));
    if (!QFileInfo::exists(local)) {
        Schema::createLocalDatabase(local);
        created << QStringLiteral("ZanqVelmora_Lokal.mdb");
    }
    return created;
}
