#include "Backup.h"
#include "Clock.h"
#include "Errors.h"
#include "Logging.h"
#include "MszipCabinet.h"
#include "ProgramFolder.h"
#include "RunAndWait.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TextComparison.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {
const QString kSnapshotName = QStringLiteral("ZanqVelmoraS.mdb");
// The backup of a database on a server: pg_dump's custom format, read back with pg_restore.
const QString kDumpName = QStringLiteral("ZanqVelmoraS.dump");
// A cabinet being written; renamed to its name once complete.
const QString kPartialSuffix = QStringLiteral(".unfertig");

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
BackupStageHook g_stage;

void stage(const char* name) {
    if (g_stage) g_stage(name);
}

// Makes what was written to path (a file, or the entries of a folder) durable before it is relied on.
void syncPath(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Best effort: the marker may not be writable on a full disk; an empty marker still says enough.
void writeMarker(const QString& text) {
    const QString path = backupFailedMarker();
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0 && f.commit()) return;
    QFile empty(path);
    if (!empty.exists() && empty.open(QIODevice::WriteOnly)) empty.close();
}

QString markerTime(const QDateTime& time) {
    return QStringLiteral("Zeitpunkt: ") + time.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

// A server's database dumped by pg_dump, which reads one snapshot while the tills write on. The
// password reaches it through its environment, never its command line: the server's password of the
// settings, else the one the till itself was given in PGPASSWORD (no other program gets that).
void dumpServer(const DatabaseTarget& server, const QString& target) {
    QStringList environment;
    const QString password =
        server.password().isEmpty() ? qEnvironmentVariable("PGPASSWORD") : server.password();
    if (!password.isEmpty()) environment << QStringLiteral("PGPASSWORD=") + password;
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
    try {
        WriteMszipCabinet(cabinetPath, source, entryName);
    } catch (...) {
        QFile::remove(cabinetPath);
        throw;
    }
}

QString BackupFileName(const QDateTime& time) {
    return QStringLiteral("ZanqVelmora") + time.toString(QStringLiteral("ddMMyyyyhhmm")) +
           QStringLiteral(".cab");
}

bool BackupDatabase(Tdm_datenbank& dm, const QString& folder, const QDateTime& time, QString* reason) {
    QString target = toLocalSeparators(folder.trimmed());
    if (target.isEmpty()) target = ProgramFolder::file(QStringLiteral("Sicherungen"));
    if (!target.endsWith('/')) target += '/';

    const QString entry = dm.target().isPostgres() ? kDumpName : kSnapshotName;
    const QString copy = ProgramFolder::file(entry);
    const QString cab = target + BackupFileName(time);
    const QString partial = cab + kPartialSuffix;
    bool ok = false;
    QString why;
    try {
        snapshot(dm, copy);
        QFile::setPermissions(copy, kOwnerOnly);
        stage("snapshot");
        WriteCabinet(partial, copy, entry);
        QFile::setPermissions(partial, kOwnerOnly);
        syncPath(partial);
        stage("written");
        // Complete and on disk: only now does it take the name of a backup. The rename replaces a
        // cabinet of the same minute in one step, so there is always a complete one under the name.
        std::error_code ec;
        std::filesystem::rename(QFile::encodeName(partial).constData(), QFile::encodeName(cab).constData(), ec);
        if (ec) {
            why = storageErrorMessage(storageProblemOfErrno(ec.value()),
                                      QStringLiteral("Sicherung nicht umbenannt: ") +
                                          QString::fromLocal8Bit(ec.message()));
            qCWarning(lcApp) << "backup not renamed to" << cab << ec.message().c_str();
        } else {
            ok = true;
            syncPath(target);
            QFile::remove(backupFailedMarker());
            stage("named");
        }
    } catch (const std::exception& e) {
        why = errorMessage(e);
        qCWarning(lcApp) << "backup failed:" << e.what();
    }
    QFile::remove(partial);
    QFile::remove(copy);
    if (!ok && reason) *reason = why;
    return ok;
}

QString BackupDatabaseLogged(Tdm_datenbank& dm, const QString& folder, QString* reason) {
    const QDateTime now = Clock::instance().now();
    // Marked before it starts: a backup cut short by a kill or a power cut is known at the next start.
    writeMarker(markerTime(now) + QStringLiteral("\nDie Sicherung wurde nicht abgeschlossen.\n"));
    QString why;
    if (BackupDatabase(dm, folder, now, &why)) return BackupFileName(now);
    dm.audit(BackupFailedText);
    writeMarker(markerTime(now) + '\n' + QString(why).replace('\r', '\n') + '\n');
    if (reason) *reason = why;
    return {};
}

QString BackupFailedMessage(const QString& reason) {
    return reason.trimmed().isEmpty() ? BackupFailedText : BackupFailedText + '\r' + reason.trimmed();
}

QString backupFailedMarker() {
    return ProgramFolder::file(QStringLiteral("Sicherungen/Sicherung_fehlgeschlagen.txt"));
}

QString BackupFailedWarning() {
    QFile f(backupFailedMarker());
    if (!f.exists()) return {};
    QStringList lines;
    if (f.open(QIODevice::ReadOnly))
        lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString text = QStringLiteral("Die letzte Sicherungskopie konnte nicht erstellt werden!");
    for (const QString& line : lines)
        text += '\r' + line;
    return text + QStringLiteral("\rBitte die Ursache beheben. Die Sicherung wird beim nächsten Beenden der Kasse "
                                 "wiederholt; diese Meldung erscheint bei jedem Start, bis eine Sicherung "
                                 "gelungen ist.");
}

void SetBackupStageHook(BackupStageHook hook) {
    g_stage = std::move(hook);
}

bool ReplaceWeekdayBackup(Tdm_datenbank& dm, const QString& folder, QString* reason) {
    const QString written = BackupDatabaseLogged(dm, folder, reason);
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
