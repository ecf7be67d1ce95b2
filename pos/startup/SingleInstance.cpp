/*
 * Keeps a second till from running by holding a QLockFile. The file lives in the runtime folder,
 * or in the temp folder when no runtime folder is reported.
 */
#include "SingleInstance.h"
#include <QDir>
#include <QStandardPaths>

SingleInstance::SingleInstance(const QString& name)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    m_path = dir + '/' + name + QStringLiteral(".lock");
    m_lock = std::make_unique<QLockFile>(m_path);
    m_lock->setStaleLockTime(0); // stale only when the owning process is gone
}

bool SingleInstance::acquire()
{
    if (m_lock->tryLock(0)) return true;
    // When another holder's process is gone, its lock is removed and one more immediate try is
    // made.
    if (m_lock->error() == QLockFile::LockFailedError && m_lock->removeStaleLockFile()) return m_lock->tryLock(0);
    return false;
}
