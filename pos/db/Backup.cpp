#include "Backup.h"
#include "Clock.h"
#include "Errors.h"
#include "Logging.h"
#include "ProgramFolder.h"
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
template <typename T> struct GPtr {
    T* p = nullptr;
    ~GPtr()
    {
        if (p) g_object_unref(p);
    }
};

QString takeError(GError*& err)
{
    QString msg = err ? QString::fromUtf8(err->message) : QStringLiteral("unbekannter Fehler");
    g_clear_error(&err);
    return msg;
}

// Consistent copy of the live database: VACUUM INTO reads one snapshot even while the till writes.
void snapshot(Tdm_datenbank& dm, const QString& target)
{
    QFile::remove(target);
    if (dm.isConnected()) {
        Sql::run(dm.db(), QStringLiteral("VACUUM INTO :ptarget"), {{":ptarget", target}});
        return;
    }
    const QString source = dm.mainFile().isEmpty() ? ProgramFolder::file(QStringLiteral("ZanqVelmora.mdb"))
                                                   : dm.mainFile();
    if (!QFileInfo(source).isFile()) throw EDatabaseError(QStringLiteral("Datenbank nicht gefunden: ") + source);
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

QStringList matching(const QString& folder, const QString& mask)
{
    const QString pattern = (mask == QLatin1String("*.*")) ? QStringLiteral("*") : mask;
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
}

void removeFile(const QString& path)
{
    if (QFile::remove(path)) return;
    // A read-only file gets its permissions reset and is deleted again.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (!QFile::remove(path)) qCWarning(lcApp) << "cannot delete" << path;
}
} // namespace

void WriteCabinet(const QString& cabinetPath, const QString& source, const QString& entryName)
{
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

bool BackupDatabase(Tdm_datenbank& dm, const QString& folder, const QDateTime& time)
{
    QString target = toLocalSeparators(folder.trimmed());
    if (target.isEmpty()) target = ProgramFolder::file(QStringLiteral("Sicherungen"));
    if (!target.endsWith('/')) target += '/';

    const QString copy = ProgramFolder::file(QStringLiteral("ZanqVelmoraS.mdb"));
    const QString cabName = QStringLiteral("ZanqVelmora") + time.toString(QStringLiteral("ddMMyyyyhhmm")) +
                            QStringLiteral(".cab");
    const QString cab = ProgramFolder::file(cabName);
    bool ok = false;
    try {
        snapshot(dm, copy);
        WriteCabinet(cab, copy, QStringLiteral("ZanqVelmoraS.mdb"));
        ok = true;
        const QString dest = target + cabName;
        if (QFileInfo(dest).absoluteFilePath() != QFileInfo(cab).absoluteFilePath()) {
            QFile::remove(dest);
            if (!QFile::copy(cab, dest)) {
                qCWarning(lcApp) << "backup not copied to" << dest;
                ok = false;
            }
        }
    } catch (const std::exception& e) {
        qCWarning(lcApp) << "backup failed:" << e.what();
        ok = false;
    }
    QFile::remove(copy);
    if (QFileInfo(target + cabName).absoluteFilePath() != QFileInfo(cab).absoluteFilePath()) QFile::remove(cab);
    return ok;
}

void BackupDatabaseLogged(Tdm_datenbank& dm, const QString& folder)
{
    if (!BackupDatabase(dm, folder, Clock::instance().now()))
        dm.audit(QStringLiteral("Sicherungskopie konnte nicht erstellt werden!"));
}

void DeleteFilesByMask(const QString& folder, const QString& mask)
{
    const QDir dir(folder);
    for (const QString& name : matching(folder, mask)) removeFile(dir.filePath(name));
}

void DeleteFilesOlderThanWeek(const QString& folder, const QString& mask)
{
    const QDir dir(folder);
    const QDateTime limit = Clock::instance().now().addDays(-7);
    for (const QString& name : matching(folder, mask)) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).lastModified() < limit) removeFile(path);
    }
}
