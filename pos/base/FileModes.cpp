/*
 * Sets the process's file-creation mask and narrows the modes of existing files and folders so
 * that group and others lose every right. A failure is logged, never thrown.
 */
#include "FileModes.h"
#include "Logging.h"
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace FileModes {

// The mask clears the group and other bits from every mode a creation call asks for: 0666 becomes
// 0600, and 0777 becomes 0700.
void restrictNewFilesToOwner() { ::umask(077); }

bool narrowToOwner(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink()) return true; // a link's target is not the till's to change
    // Only takes rights away: group and others lose theirs, the owner keeps what it had.
    constexpr QFileDevice::Permissions owner =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions now = QFile::permissions(path);
    if ((now & others) == 0) return true;
    // Keeping only the owner's bits: 0644 becomes 0600, 0755 becomes 0700, and 0444 becomes 0400.
    if (QFile::setPermissions(path, now & owner)) return true;
    qCWarning(lcApp) << "cannot narrow the mode of" << path;
    return false;
}

void narrowTreeToOwner(const QString& folder) {
    if (!QFileInfo(folder).isDir()) return;
    narrowToOwner(folder);
    // Hidden and system entries are included. An entry that cannot be narrowed is logged, and the
    // walk goes on.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        narrowToOwner(it.next());
}

} // namespace FileModes
