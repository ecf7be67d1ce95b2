/*
 * Resolves the program folder and the drives root, caching each in a file-level string where empty
 * means resolve again on the next call. set() and initFromArguments() overwrite or clear that
 * cache, so they affect only later calls. Every folder returned is absolute, cleaned and ends in
 * '/'.
 */
#include "ProgramFolder.h"
#include <QCoreApplication>
#include <QDir>

namespace {
QString g_path;
QString g_drives;

QString withSlash(QString p)
{
    p = QDir::cleanPath(QDir(p).absolutePath());
    // cleanPath drops a trailing slash, so it is added afterwards.
    if (!p.endsWith('/')) p += '/';
    return p;
}
} // namespace

QString toLocalSeparators(QString path) { return path.replace('\\', '/'); }

QString ProgramFolder::path()
{
    if (g_path.isEmpty()) {
        const QString env = qEnvironmentVariable("ZANQVELMORA_HOME");
        if (!env.isEmpty())
            g_path = withSlash(env);
        else if (QCoreApplication::instance())
            g_path = withSlash(QCoreApplication::applicationDirPath());
        else
            g_path = withSlash(QDir::currentPath());
    }
    return g_path;
}

QString ProgramFolder::file(const QString& relative)
{
    // Leading slashes are stripped so no doubled slash follows the folder.
    QString rel = toLocalSeparators(relative);
    while (rel.startsWith('/')) rel.remove(0, 1);
    return path() + rel;
}

void ProgramFolder::set(const QString& dir) { g_path = dir.isEmpty() ? QString() : withSlash(dir); }

void ProgramFolder::initFromArguments(const QStringList& arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--home") && i + 1 < arguments.size()) {
            set(arguments.at(i + 1));
            return;
        }
        if (a.startsWith(QLatin1String("--home="))) {
            set(a.mid(7));
            return;
        }
    }
    // Without --home the cache is cleared, so the next path() reads the environment again.
    g_path.clear();
}

QString ProgramFolder::drivesRoot()
{
    if (!g_drives.isEmpty()) return g_drives;
    const QString env = qEnvironmentVariable("ZANQVELMORA_DRIVES");
    return env.isEmpty() ? path() + QStringLiteral("Laufwerke/") : withSlash(env);
}

void ProgramFolder::setDrivesRoot(const QString& root) { g_drives = root.isEmpty() ? QString() : withSlash(root); }

QString ProgramFolder::driveFolder(QChar letter) { return drivesRoot() + letter.toUpper() + '/'; }
