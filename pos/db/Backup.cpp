#include "Backup.h"
#include "Clock.h"
#include "Errors.h"
#include "Logging.h"
#include "ProgramFolder.h"
#include "RunAndWait.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TextComparison.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>
#include <libgcab.h>

namespace {
const QString kSnapshotName = QStringLiteral("ZanqVelmoraS.mdb");
// The backup of a database on a server: pg_dump's custom format, read back with pg_restore.
const QString kDumpName = QStringLiteral("ZanqVelmoraS.dump");
// A cabinet being written; renamed to its name once complete.
const QString kPartialSuffix = QStringLiteral(".unfertig");

template <typename T> struct GPtr {
    T* p = nullptr;
    ~GPtr() {
        if (p) g_object_unref(p);
    }
};

QString takeError(GError*& err) {
    QString msg = err ? QString::fromUtf8(err->message) : QStringLiteral("unbekannter Fehler");
    g_clear_error(&err);
    return msg;
}

// A server's database dumped by pg_dump, which reads one snapshot while the tills write on. The
// password reaches it through its environment, never its command line.
void dumpServer(const DatabaseTarget& server, const QString& target) {
    QStringList environment;
    if (!server.password().isEmpty()) environment << QStringLiteral("PGPASSWORD=") + server.password();
    const int code = RunAndWait(QStringLiteral("pg_dump"),
                                {QStringLiteral("--format=custom"), QStringLiteral("--file=") + target,
                                 QStringLiteral("--dbname=") + server.connectionInfo()},
                                QString(), -1, environment);
    if (code != 0 || !QFileInfo(target).isFile())
        throw EDatabaseError(QStringLiteral("pg_dump gescheitert (%1): ").arg(code) + server.describe());
}

// Consistent copy of the live database: VACUUM INTO reads one snapshot even while the till writes.
void snapshot(Tdm_datenbank& dm, const QString& target) {
    QFile::remove(target);
    if (dm.target().isPostgres()) return dumpServer(dm.target(), target);
    if (dm.isConnected()) {
        Sql::run(dm.db(), QStringLiteral("VACUUM INTO :ptarget"), {{":ptarget", target}});
        return;
    }
    const QString source =
        dm.mainFile().isEmpty() ? ProgramFolder::file(QStringLiteral("ZanqVelmora.mdb")) : dm.mainFile();
    if (!QFileInfo(source).isFile())
        throw EDatabaseError(QStringLiteral("Datenbank nicht gefunden: ") + source);
    const QString name = QStringLiteral("backup_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(source);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) throw EDatabaseError(db.lastError().text());
        try {
            RegisterTextComparison(db); // VACUUM rebuilds the indexes of text columns
            Sql::run(db, QStringLiteral("VACUUM INTO :ptarget"), {{":ptarget", target}});
        } catch (...) {
            db.close();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QStringList matching(const QString& folder, const QString& mask) {
    const QString pattern = (mask == QLatin1String("*.*")) ? QStringLiteral("*") : mask;
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
}

void removeFile(const QString& path) {
    if (QFile::remove(path)) return;
    // A read-only file gets its permissions reset and is deleted again.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (!QFile::remove(path)) qCWarning(lcApp) << "cannot delete" << path;
}
} // namespace

void WriteCabinet(const QString& cabinetPath, const QString& source, const QString& entryName) {
    GError* err = nullptr;
    GPtr<GCabCabinet> cab{gcab_cabinet_new()};
    GPtr<GCabFolder> folder{gcab_folder_new(GCAB_COMPRESSION_MSZIP)};
    GPtr<GFile> in{g_file_new_for_path(QFile::encodeName(source).constData())};
    GPtr<GCabFile> file{gcab_file_new_with_file(entryName.toUtf8().constData(), in.p)};
    if (!gcab_folder_add_file(folder.p, file.p, FALSE, nullptr, &err) ||
        !gcab_cabinet_add_folder(cab.p, folder.p, &err))
        throw PosError(takeError(err));
    GPtr<GFile> out{g_file_new_for_path(QFile::encodeName(cabinetPath).constData())};
    GPtr<GFileOutputStream> stream{g_file_replace(out.p, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, &err)};
    if (!stream.p) throw PosError(takeError(err));
    const gboolean written =
        gcab_cabinet_write_simple(cab.p, G_OUTPUT_STREAM(stream.p), nullptr, nullptr, nullptr, &err);
    const QString writeError = written ? QString() : takeError(err);
    if (!g_output_stream_close(G_OUTPUT_STREAM(stream.p), nullptr, &err) && written)
        throw PosError(takeError(err));
    if (!written) {
        QFile::remove(cabinetPath);
        throw PosError(writeError);
    }
}

QString BackupFileName(const QDateTime& time) {
    return QStringLiteral("ZanqVelmora") + time.toString(QStringLiteral("ddMMyyyyhhmm")) +
           QStringLiteral(".cab");
}

bool BackupDatabase(Tdm_datenbank& dm, const QString& folder, const QDateTime& time) {
    QString target = toLocalSeparators(folder.trimmed());
    if (target.isEmpty()) target = ProgramFolder::file(QStringLiteral("Sicherungen"));
    if (!target.endsWith('/')) target += '/';

    const QString entry = dm.target().isPostgres() ? kDumpName : kSnapshotName;
    const QString copy = ProgramFolder::file(entry);
    const QString cab = target + BackupFileName(time);
    const QString partial = cab + kPartialSuffix;
    bool ok = false;
    try {
        snapshot(dm, copy);
        WriteCabinet(partial, copy, entry);
        // Complete: only now does it take the name of a backup, replacing one of the same minute.
        if (QFile::exists(cab)) removeFile(cab);
        ok = QFile::rename(partial, cab);
        if (!ok) qCWarning(lcApp) << "backup not renamed to" << cab;
    } catch (const std::exception& e) {
        qCWarning(lcApp) << "backup failed:" << e.what();
    }
    QFile::remove(partial);
    QFile::remove(copy);
    return ok;
}

QString BackupDatabaseLogged(Tdm_datenbank& dm, const QString& folder) {
    const QDateTime now = Clock::instance().now();
    if (BackupDatabase(dm, folder, now)) return BackupFileName(now);
    dm.audit(QStringLiteral("Sicherungskopie konnte nicht erstellt werden!"));
    return {};
}

bool ReplaceWeekdayBackup(Tdm_datenbank& dm, const QString& folder) {
    const QString written = BackupDatabaseLogged(dm, folder);
    if (written.isEmpty()) return false;
    const QDir dir(folder);
    for (const QString& name : matching(folder, QStringLiteral("*.*")))
        if (name != written) removeFile(dir.filePath(name));
    return true;
}

void RemoveUnfinishedBackups() {
    const QString home = ProgramFolder::path();
    for (const QString& snapshotName : {kSnapshotName, kDumpName})
        for (const QString& name : matching(home, snapshotName + QLatin1Char('*')))
            removeFile(home + name);
    // Older releases built the cabinet in the program folder before copying it.
    for (const QString& name : matching(home, QStringLiteral("ZanqVelmora????????????.cab")))
        removeFile(home + name);
    QStringList folders{ProgramFolder::file(QStringLiteral("Sicherungen"))};
    for (const QString& day : weekdayFolders())
        folders << ProgramFolder::file(QStringLiteral("Sicherungen/") + day);
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name : matching(folder, QLatin1Char('*') + kPartialSuffix))
            removeFile(dir.filePath(name));
    }
}

void DeleteFilesByMask(const QString& folder, const QString& mask) {
    const QDir dir(folder);
    for (const QString& name : matching(folder, mask))
        removeFile(dir.filePath(name));
}

void DeleteFilesOlderThanWeek(const QString& folder, const QString& mask) {
    const QDir dir(folder);
    const QDateTime limit = Clock::instance().now().addDays(-7);
    for (const QString& name : matching(folder, mask)) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).lastModified() < limit) removeFile(path);
    }
}
