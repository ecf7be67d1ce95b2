#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Work on the database file itself while no connection of the till holds it: compaction with its
// file rotation (ZanqVelmoraR.mdb → ZanqVelmora.mdb, the previous file kept as ZanqVelmoraOOO.mdb),
// the integrity check, and the recovery of what a damaged file still holds.
//
// The rotation never leaves the database without its name: the previous file is first linked (or
// copied) to its keeping name, then the new file replaces ZanqVelmora.mdb in one atomic rename. A
// kill at any moment leaves a complete ZanqVelmora.mdb.
namespace DatabaseFile {

// Writes the compacted copy of source to target. Returns 0 on success, else an error code; message
// receives the engine's text. The default engine is SQLite's VACUUM INTO; tests put another in.
using CompactionEngine =
    std::function<int(const QString& source, const QString& target, int attempt, QString* message)>;
CompactionEngine defaultEngine();

// Called at the named stages of the rotation ("compacted", "kept", "replaced"); tests end the process
// there to prove that an interruption leaves a complete database.
using StageHook = std::function<void(const char* stage)>;

struct CompactOptions {
    CompactionEngine engine; // empty = defaultEngine()
    StageHook stage;
};

// Compacts database (full path; ZanqVelmora.mdb of the program folder when empty). The caller has
// closed its connection. Deletes ZanqVelmoraR.mdb, compacts into it (a second try when the first
// fails), checks the copy, then rotates. Throws ETestException with the message to show:
// "Fehler bei Datenbankreparatur:Fehlercode " + code, a failed check of the copy, or the message of
// the rename that failed. On any failure the database is left as it was.
void CompactDatabase(const QString& database = QString(), const CompactOptions& options = {});

// Narrows the database file and its journal, log and shared-memory files to their owner (0600)
// before a connection opens it: the log and shared-memory files SQLite creates take the mode of the
// database file.
void KeepPrivate(const QString& database);

// Empty when the file passes PRAGMA integrity_check, else the problems the check (or the attempt to
// open the file) reports, one per entry.
QStringList IntegrityProblems(const QString& file);

struct TableRecovery {
    QString table;
    qint64 rows = 0;      // rows copied
    bool damaged = false; // some rows could not be read
};

struct RecoveryResult {
    QList<TableRecovery> tables;
    QString keptAs; // file name of the damaged database beside the recovered one
    qint64 totalRows() const;
    QStringList damagedTables() const;
};

// Copies, row by row, what can still be read from the damaged database into a new file (tables
// whose definition is lost are created as the delivered schema has them), checks the new file and
// puts it in place; the damaged file stays beside it as keptAs. Throws ETestException when nothing
// usable could be written; the damaged file then stays where it was.
RecoveryResult RecoverDatabase(const QString& database, const QString& keptName);

} // namespace DatabaseFile
