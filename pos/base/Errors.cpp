/*
 * Maps any error to the class name and text the application shows. It also turns a database
 * driver's code or an operating system's error number into a StorageProblem, and that problem into
 * German words for the owner, with the engine's text added in brackets.
 */
#include "Errors.h"
#include <cerrno>

QString errorClassName(const std::exception& e)
{
    // PosError subclasses that do not override className, such as EDatabaseConflict and
    // EStorageError, show their base's name "EDatabaseError". Any other std::exception shows
    // "Exception".
    if (auto* p = dynamic_cast<const PosError*>(&e)) return p->className();
    return QStringLiteral("Exception");
}

QString errorMessage(const std::exception& e)
{
    if (auto* p = dynamic_cast<const PosError*>(&e)) return p->message();
    // what() is read in the local 8-bit encoding.
    return QString::fromLocal8Bit(e.what());
}

StorageProblem storageProblemOfDatabase(const QString& driver, const QString& nativeCode)
{
    // For PostgreSQL only SQLSTATE 53100 is read. Any other state gives None, so the engine's own
    // text is shown alone.
    if (driver == QLatin1String("QPSQL")) {
        // disk_full; the server's other problems are the server's to tell.
        return nativeCode == QLatin1String("53100") ? StorageProblem::DiskFull : StorageProblem::None;
    }
    bool ok = false;
    // A code that is not a number gives None.
    const int code = nativeCode.toInt(&ok);
    if (!ok) return StorageProblem::None;
    // The low byte of an extended code is its primary code: 1032 & 0xff is 8, which is read as
    // ReadOnly.
    switch (code & 0xff) { // the primary code of an extended one
    case 13: // SQLITE_FULL
        return StorageProblem::DiskFull;
    case 8: // SQLITE_READONLY
        return StorageProblem::ReadOnly;
    case 14: // SQLITE_CANTOPEN
        return StorageProblem::CannotOpen;
    default:
        return StorageProblem::None;
    }
}

StorageProblem storageProblemOfErrno(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return StorageProblem::DiskFull;
    case EROFS:
    // Refused access is treated like a read-only folder, since the till cannot write there either
    // way.
    case EACCES:
    case EPERM:
        return StorageProblem::ReadOnly;
    default:
        return StorageProblem::None;
    }
}

QString storageProblemText(StorageProblem problem)
{
    switch (problem) {
    case StorageProblem::DiskFull:
        return QStringLiteral("Der Datenträger ist voll: die Kasse kann nichts mehr speichern.\r"
                              "Bitte Platz auf dem Datenträger schaffen (nicht mehr benötigte Dateien löschen) "
                              "und den Vorgang wiederholen.");
    case StorageProblem::ReadOnly:
        return QStringLiteral("Der Programmordner ist schreibgeschützt: die Kasse kann nichts speichern.\r"
                              "Bitte die Schreibrechte des Programmordners und der Datenbank prüfen.");
    case StorageProblem::CannotOpen:
        return QStringLiteral("Die Datenbank kann nicht geöffnet werden.\r"
                              "Bitte prüfen, ob der Programmordner und die Datenbank vorhanden und "
                              "beschreibbar sind.");
    case StorageProblem::None:
        break;
    }
    // The empty text for None is what storageErrorMessage tests to fall back on the engine's text.
    return {};
}

QString storageErrorMessage(StorageProblem problem, const QString& engineText)
{
    const QString words = storageProblemText(problem);
    // Example: DiskFull with " disk full " gives the owner's words, then "\r(disk full)". Blank
    // engine text gives the words alone.
    if (words.isEmpty()) return engineText;
    if (engineText.trimmed().isEmpty()) return words;
    return words + QStringLiteral("\r(") + engineText.trimmed() + QLatin1Char(')');
}
