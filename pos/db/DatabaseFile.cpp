/*
 * Compacts and repairs SQLite database files. CompactDatabase writes the log back, vacuums into a
 * fresh file (retrying once) and checks that copy. RecoverDatabase reads a header-patched copy of
 * a damaged file table by table, skips unreadable stretches of rows, restores lost tables and
 * indexes from the delivered schema, and checks the result. Both end in rotate, which keeps the
 * old file under another name before the fresh file is renamed over the database. Each step opens
 * its own named Qt connection through FileConnection, which removes it on scope exit.
 */
#include "DatabaseFile.h"
#include "Errors.h"
#include "FileModes.h"
#include "Logging.h"
#include "ProgramFolder.h"
#include "Schema.h"
#include "Sql.h"
#include "TextComparison.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <optional>
#include <unistd.h>

namespace DatabaseFile {
namespace {
// Gives every FileConnection a distinct Qt connection name, so the source and target connections
// of a recovery never collide.
std::atomic<int> g_serial{0};

const QString kCompacted = QStringLiteral("ZanqVelmoraR.mdb");
const QString kPrevious = QStringLiteral("ZanqVelmoraOOO.mdb");

// A connection of its own to one file, removed when it goes out of scope.
class FileConnection {
public:
    // Never throws: a failure to open or to register the comparison is kept in m_error, and isOpen
    // reports it.
    FileConnection(const QString& file, bool readOnly)
        : m_name(QStringLiteral("datenbankdatei_%1").arg(++g_serial)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        if (readOnly) db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            m_error = db.lastError().text();
            return;
        }
        try {
            RegisterTextComparison(db); // indexes of text columns follow the till's rule
        } catch (const std::exception& e) {
            m_error = QString::fromUtf8(e.what());
            db.close();
        }
    }
    // The inner scope drops the QSqlDatabase handle before removeDatabase, so Qt does not find the
    // connection still in use.
    ~FileConnection() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen()) db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    FileConnection(const FileConnection&) = delete;
    FileConnection& operator=(const FileConnection&) = delete;
    // Reflects only the opening; after close() it still returns true.
    bool isOpen() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    void close() {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen()) db.close();
    }

private:
    QString m_name;
    QString m_error;
};

// The write-ahead log, the shared-memory index and the rollback journal that SQLite keeps beside a
// database.
QStringList sidecars(const QString& file) {
    return {file + QStringLiteral("-wal"), file + QStringLiteral("-shm"), file + QStringLiteral("-journal")};
}

void removeWithSidecars(const QString& file) {
    for (const QString& f : QStringList{file} + sidecars(file))
        QFile::remove(f);
}

void syncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Doubles embedded quotes, so a"b becomes "a""b", and table or column names are safe inside the
// generated SQL.
QString quoted(const QString& identifier) {
    QString s = identifier;
    return QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Writes back what an interrupted session left in the write-ahead log, so the file alone is whole.
void checkpoint(const QString& database) {
    // Without a log there is nothing to write back, so no writable connection is opened.
    if (!QFileInfo::exists(database + QStringLiteral("-wal"))) return;
    FileConnection c(database, false);
    if (!c.isOpen()) return;
    QSqlQuery q(c.db());
    q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    q.finish();
    c.close(); // the last connection removes the log
}

// The previous file is kept under keptPath first (a hard link, else a copy), then fresh replaces
// database in one rename: the database always exists under its name.
// With takeLog the write-ahead log of a damaged file goes with it to its keeping name.
void rotate(const QString& database, const QString& fresh, const QString& keptPath, const StageHook& stage,
            bool takeLog = false) {
    const QString dbName = QFileInfo(database).fileName();
    const QString freshName = QFileInfo(fresh).fileName();
    // The same message is used for every failure that happens before the fresh file is moved.
    const QString firstFailed = QStringLiteral("Datenbank %1 konnte nicht umbenannt werden!").arg(dbName);
    // A log beside the file belongs to a connection still open somewhere: that one would go on
    // writing into the kept file.
    removeWithSidecars(keptPath);
    const QString log = database + QStringLiteral("-wal");
    // Without takeLog, a log makes rotate stop before anything is changed.
    if (QFileInfo::exists(log) && !takeLog) throw ETestException(firstFailed);
    std::error_code ec;
    // A hard link keeps the old data under keptPath without copying it; the copy is used only when
    // linking fails.
    std::filesystem::create_hard_link(QFile::encodeName(database).constData(),
                                      QFile::encodeName(keptPath).constData(), ec);
    if (ec && !QFile::copy(database, keptPath)) throw ETestException(firstFailed);
    // If the log cannot follow, the kept file is removed, so the keeping name never holds a file
    // without its log.
    if (QFileInfo::exists(log) && !QFile::rename(log, keptPath + QStringLiteral("-wal"))) {
        QFile::remove(keptPath);
        throw ETestException(firstFailed);
    }
    // The kept file is made durable before the database name is given to the fresh file.
    syncFile(keptPath);
    if (stage) stage("kept");
    // This non-throwing overload clears ec on success, so a failed hard-link attempt above does
    // not count here.
    std::filesystem::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(database).constData(),
                            ec);
    if (ec)
        throw ETestException(QStringLiteral("Datenbank %1 konnte nicht umbenannt werden!").arg(freshName));
    // The old file's shared-memory index must not be paired with the fresh file.
    QFile::remove(database + QStringLiteral("-shm"));
    // Syncing the folder makes the rename itself durable.
    syncFile(QFileInfo(database).absolutePath());
    if (stage) stage("replaced");
}

int vacuumInto(const QString& source, const QString& target, int, QString* message) {
    FileConnection c(source, false);
    if (!c.isOpen()) {
        if (message) *message = c.error();
        return 1;
    }
    QSqlQuery q(c.db());
    // The comma operator binds the value and then runs the statement; a failed prepare skips both.
    if (q.prepare(QStringLiteral("VACUUM INTO :ptarget")) &&
        (q.bindValue(QStringLiteral(":ptarget"), target), q.exec()))
        return 0;
    const QSqlError err = q.lastError();
    if (message) *message = err.text();
    // Falls back to 1 when no numeric code is available, so a failure never looks like 0, which is
    // success.
    const int code = err.nativeErrorCode().toInt();
    return code != 0 ? code : 1;
}

// Offsets past last at which reading the table works again; nullopt when no later row can be read.
std::optional<qint64> nextReadable(const QSqlDatabase& src, const QString& table, qint64 last) {
    // Counts as working when the query runs and stepping raises no error, even if no row follows;
    // the end of the table lets copyRows finish.
    const auto works = [&](qint64 offset) {
        QSqlQuery q(src);
        q.setForwardOnly(true);
        if (!q.prepare(QStringLiteral("select rowid from %1 where rowid > :plast order by rowid limit 1")
                           .arg(quoted(table))))
            return false;
        q.bindValue(QStringLiteral(":plast"), last + offset);
        if (!q.exec()) return false;
        q.next();
        return !q.lastError().isValid();
    };
    // room keeps last + offset from overflowing qint64.
    const qint64 room = std::numeric_limits<qint64>::max() - last;
    qint64 failed = 0, good = 1;
    // Doubles the offset (1, 2, 4, 8, …) until a read works; stopping here avoids an overflow when
    // good is doubled again.
    while (!works(good)) {
        failed = good;
        if (good > room / 2) return std::nullopt;
        good *= 2;
    }
    // Narrow down to the first offset that works, so the rows right after the damage are kept.
    while (good - failed > 1) {
        const qint64 mid = failed + (good - failed) / 2;
        if (works(mid))
            good = mid;
        else
            failed = mid;
    }
    return last + good;
}

// Copies the rows of one table in rowid order. Unreadable stretches are jumped over through
// nextReadable, and damaged records whether anything was lost or refused.
TableRecovery copyRows(const QSqlDatabase& src, const QSqlDatabase& dst, const QString& table) {
    TableRecovery r;
    r.table = table;
    QStringList columns;
    {
        QSqlQuery probe(src);
        // If even the column list cannot be read, the table counts as damaged with no rows.
        if (!probe.exec(QStringLiteral("select * from %1 limit 0").arg(quoted(table)))) {
            r.damaged = true;
            return r;
        }
        const QSqlRecord rec = probe.record();
        // Only columns that also exist in the target table are copied.
        const QSqlRecord target = dst.record(table);
        for (int i = 0; i < rec.count(); ++i)
            if (target.indexOf(rec.fieldName(i)) >= 0) columns << rec.fieldName(i);
    }
    // With no shared columns, nothing is copied and the table is not marked damaged.
    if (columns.isEmpty()) return r;
    QStringList quotedColumns, marks;
    for (const QString& c : columns) {
        quotedColumns << quoted(c);
        marks << QStringLiteral("?");
    }
    QSqlQuery insert(dst);
    if (!insert.prepare(
            QStringLiteral("insert into %1 (%2) values (%3)")
                .arg(quoted(table), quotedColumns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))))) {
        r.damaged = true;
        return r;
    }
    // rowid comes first, so column i of the insert binds result field i + 1.
    const QString select = QStringLiteral("select rowid, %1 from %2 where rowid > :plast order by rowid")
                               .arg(quotedColumns.join(QLatin1Char(',')), quoted(table));
    // Starting below every rowid makes the first pass read the whole table.
    qint64 last = std::numeric_limits<qint64>::min();
    // Each pass runs the select again from the last rowid read, after a stretch of damage has been
    // skipped.
    for (;;) {
        QSqlQuery q(src);
        q.setForwardOnly(true);
        bool failed = !q.prepare(select);
        if (!failed) {
            q.bindValue(QStringLiteral(":plast"), last);
            failed = !q.exec();
        }
        while (!failed) {
            if (!q.next()) {
                // next() returns false both at the end and on a read error; only an error keeps
                // the loop going.
                failed = q.lastError().isValid();
                break;
            }
            // last advances before the insert, so a refused row is not read again.
            last = q.value(0).toLongLong();
            for (int i = 0; i < columns.size(); ++i)
                insert.bindValue(i, q.value(i + 1));
            if (insert.exec())
                ++r.rows;
            else
                r.damaged = true; // a row the table's own rules refuse
        }
        if (!failed) break;
        r.damaged = true;
        // Releases the broken statement before nextReadable probes the same table.
        q.finish();
        const std::optional<qint64> next = nextReadable(src, table, last);
        if (!next) break;
        last = *next; // rows from the damaged part up to here are lost
    }
    return r;
}

struct SchemaEntry {
    QString type, name, sql;
};

// complete becomes false when the query fails or stops with an error; the entries read before that
// are still returned. Internal objects and those without SQL are left out.
QList<SchemaEntry> readSchema(const QSqlDatabase& src, bool* complete) {
    QList<SchemaEntry> out;
    QSqlQuery q(src);
    q.setForwardOnly(true);
    *complete = q.exec(QStringLiteral("select type, name, sql from sqlite_master where sql is not null and "
                                      "name not like 'sqlite%' order by rowid"));
    while (*complete && q.next())
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    if (q.lastError().isValid()) *complete = false;
    return out;
}

// Keeps only the CREATE TABLE and CREATE [UNIQUE] INDEX statements of the bundled schema, named by
// the word that follows. For example, "create unique index ix_a on t(a)" yields index ix_a.
QList<SchemaEntry> deliveredSchema() {
    static const QRegularExpression table(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(\\w+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression index(QStringLiteral("^\\s*CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+(\\w+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QList<SchemaEntry> out;
    for (const QString& st : Schema::statements(QStringLiteral(":/schema/ZanqVelmora.sql"))) {
        if (auto m = table.match(st); m.hasMatch())
            out.append({QStringLiteral("table"), m.captured(1), st});
        else if (auto i = index.match(st); i.hasMatch())
            out.append({QStringLiteral("index"), i.captured(1), st});
    }
    return out;
}

// A copy of the damaged file that SQLite will read as far as it goes: the header states the pages
// the file really has (a truncated file is otherwise refused as a whole) and no write-ahead log, so
// a read-only connection needs nothing beside it.
QString readableCopy(const QString& database, const QString& copy) {
    QFile::remove(copy);
    if (!QFile::copy(database, copy))
        throw ETestException(QStringLiteral("Datenbank kann nicht kopiert werden: ") + database);
    QFile f(copy);
    if (!f.open(QIODevice::ReadWrite))
        throw ETestException(QStringLiteral("Kopie kann nicht geöffnet werden: ") + copy);
    QByteArray head = f.read(100);
    // Patches only a file that starts with the SQLite magic string and has a full 100-byte header.
    if (head.size() == 100 && head.startsWith(QByteArray("SQLite format 3\0", 16))) {
        // The page size is stored big-endian at bytes 16–17; the value 1 means 65536.
        const quint32 raw = (quint8(head[16]) << 8) | quint8(head[17]);
        const qint64 pageSize = raw == 1 ? 65536 : raw;
        // Accepts only powers of two of at least 512, since anything else cannot be a valid page
        // size.
        if (pageSize >= 512 && (pageSize & (pageSize - 1)) == 0) {
            // A partial last page is not counted: 40960 bytes at 4096 per page gives 10 pages.
            const quint32 pages = quint32(f.size() / pageSize);
            // Setting both bytes to 1 marks the file as using a rollback journal rather than WAL.
            head[18] = 1;
            head[19] = 1;
            // Writes the page count big-endian at bytes 28–31, so 10 becomes 00 00 00 0A.
            for (int i = 0; i < 4; ++i)
                head[28 + i] = char((pages >> (8 * (3 - i))) & 0xff);
            f.seek(0);
            f.write(head);
        }
    }
    f.close();
    return copy;
}

// A refused statement is logged rather than thrown, so recovery goes on with the rest.
bool runDdl(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (q.exec(sql)) return true;
    qCWarning(lcDb).noquote() << "recovery: statement refused:" << q.lastError().text() << '['
                              << sql.simplified() << ']';
    return false;
}
} // namespace

CompactionEngine defaultEngine() {
    return vacuumInto;
}

void CompactDatabase(const QString& databaseArg, const CompactOptions& options) {
    // An empty argument means ZanqVelmora.mdb in the program folder.
    const QString database = databaseArg.isEmpty() ? ProgramFolder::file(QStringLiteral("ZanqVelmora.mdb"))
                                                   : QFileInfo(databaseArg).absoluteFilePath();
    const QDir dir = QFileInfo(database).absoluteDir();
    const QString compacted = dir.filePath(kCompacted);
    const CompactionEngine engine = options.engine ? options.engine : defaultEngine();

    // Clears the leftovers of an earlier interrupted attempt.
    removeWithSidecars(compacted);
    if (!QFileInfo(database).isFile())
        throw ETestException(QStringLiteral("Fehler bei Datenbankreparatur:Datenbank nicht gefunden: ") +
                             database);
    // Without this, the log's content would be missing from the copy, and rotate would refuse
    // because a log exists.
    checkpoint(database);

    QString message;
    // A failed attempt is retried exactly once on a cleared target.
    int code = engine(database, compacted, 1, &message);
    if (code != 0) {
        qCWarning(lcDb).noquote() << "compaction failed, trying again:" << code << message;
        removeWithSidecars(compacted);
        code = engine(database, compacted, 2, &message);
    }
    if (code != 0) {
        removeWithSidecars(compacted);
        qCWarning(lcDb).noquote() << "compaction failed:" << code << message;
        throw ETestException(QStringLiteral("Fehler bei Datenbankreparatur:Fehlercode ") +
                             QString::number(code));
    }
    // The copy must pass its integrity check before it can replace anything.
    const QStringList problems = IntegrityProblems(compacted);
    if (!problems.isEmpty()) {
        removeWithSidecars(compacted);
        throw ETestException(
            QStringLiteral("Fehler bei Datenbankreparatur:Die komprimierte Kopie ist fehlerhaft: ") +
            problems.first());
    }
    removeWithSidecars(compacted + QStringLiteral("-journal"));
    syncFile(compacted);
    if (options.stage) options.stage("compacted");
    // The previous file stays available as ZanqVelmoraOOO.mdb.
    rotate(database, compacted, dir.filePath(kPrevious), options.stage);
}

void KeepPrivate(const QString& database) {
    for (const QString& f : QStringList{database} + sidecars(database))
        FileModes::narrowToOwner(f);
}

// An empty list means the file passed; otherwise the list holds the reasons. The magic check comes
// first, so a non-SQLite file is reported without opening it.
QStringList IntegrityProblems(const QString& file) {
    if (!QFileInfo(file).isFile()) return {QStringLiteral("Datei nicht gefunden: ") + file};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.read(16) != QByteArray("SQLite format 3\0", 16))
        return {QStringLiteral("Keine SQLite-Datenbank: ") + file};
    f.close();
    FileConnection c(file, true);
    if (!c.isOpen()) return {c.error()};
    QSqlQuery q(c.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) return {q.lastError().text()};
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    if (q.lastError().isValid()) rows << q.lastError().text();
    // The check answers with the single row "ok" when nothing is wrong.
    if (rows == QStringList{QStringLiteral("ok")}) return {};
    return rows.isEmpty() ? QStringList{QStringLiteral("keine Antwort der Prüfung")} : rows;
}

qint64 RecoveryResult::totalRows() const {
    qint64 n = 0;
    for (const TableRecovery& t : tables)
        n += t.rows;
    return n;
}

QStringList RecoveryResult::damagedTables() const {
    QStringList out;
    for (const TableRecovery& t : tables)
        if (t.damaged) out << t.table;
    return out;
}

RecoveryResult RecoverDatabase(const QString& databaseArg, const QString& keptName) {
    const QString database = QFileInfo(databaseArg).absoluteFilePath();
    const QDir dir = QFileInfo(database).absoluteDir();
    const QString fresh = dir.filePath(kCompacted);
    removeWithSidecars(fresh);
    RecoveryResult result;
    // Works on a copy, so the damaged file stays untouched until rotate.
    const QString readable = readableCopy(database, dir.filePath(QStringLiteral("ZanqVelmoraLesen.tmp")));
    // Removes the copy on every exit, including throws.
    const auto dropCopy = qScopeGuard([&] { removeWithSidecars(readable); });
    {
        // The block closes both connections before the fresh file is checked and rotated in.
        FileConnection src(readable, true);
        if (!src.isOpen())
            throw ETestException(QStringLiteral("Datenbank kann nicht gelesen werden: ") + src.error());
        FileConnection dst(fresh, false);
        if (!dst.isOpen())
            throw ETestException(QStringLiteral("Neue Datenbank kann nicht angelegt werden: ") + dst.error());
        const QSqlDatabase in = src.db();
        QSqlDatabase out = dst.db();

        bool complete = false;
        const QList<SchemaEntry> found = readSchema(in, &complete);
        const QList<SchemaEntry> delivered = deliveredSchema();
        QStringList tables;
        QHash<QString, bool> created; // lower-case name
        // Tables are created from the damaged file's own definitions first; the names are compared
        // in lower case.
        for (const SchemaEntry& e : found)
            if (e.type == QLatin1String("table") && runDdl(out, e.sql)) {
                tables << e.name;
                created.insert(e.name.toLower(), true);
            }
        // Tables whose definition is lost come back as the till creates them.
        for (const SchemaEntry& e : delivered)
            if (e.type == QLatin1String("table") && !created.contains(e.name.toLower()) &&
                runDdl(out, e.sql)) {
                tables << e.name;
                created.insert(e.name.toLower(), true);
            }
        // All rows go in under one transaction.
        if (!out.transaction()) throw ETestException(out.lastError().text());
        for (const QString& table : tables) {
            TableRecovery t = copyRows(in, out, table);
            // An incomplete schema read marks every table as damaged.
            if (!complete) t.damaged = true;
            result.tables.append(t);
        }
        if (!out.commit())
            throw ETestException(QStringLiteral("Gerettete Daten nicht geschrieben: ") +
                                 out.lastError().text());
        // Indexes last: built once over the rows saved. A unique index that damaged rows break is left out.
        QHash<QString, bool> indexes;
        for (const SchemaEntry& e : found)
            if (e.type != QLatin1String("table") && runDdl(out, e.sql))
                indexes.insert(e.name.toLower(), true);
        // Adds delivered indexes whose names are not already present.
        for (const SchemaEntry& e : delivered)
            if (e.type == QLatin1String("index") && !indexes.contains(e.name.toLower())) runDdl(out, e.sql);
        runDdl(out, QStringLiteral("PRAGMA journal_mode=WAL"));
        src.close();
        dst.close();
    }
    // With no rows saved, the fresh file is dropped and the damaged database stays in place.
    if (result.totalRows() == 0) {
        removeWithSidecars(fresh);
        throw ETestException(
            QStringLiteral("Aus der beschädigten Datenbank konnten keine Daten gelesen werden."));
    }
    const QStringList problems = IntegrityProblems(fresh);
    if (!problems.isEmpty()) {
        removeWithSidecars(fresh);
        throw ETestException(QStringLiteral("Die wiederhergestellte Datenbank ist fehlerhaft: ") +
                             problems.first());
    }
    syncFile(fresh);
    // takeLog moves the damaged file's log along with it instead of aborting.
    rotate(database, fresh, dir.filePath(keptName), {}, true);
    result.keptAs = keptName;
    return result;
}

} // namespace DatabaseFile
