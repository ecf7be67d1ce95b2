#pragma once
#include <QDateTime>
#include <QString>

class Tdm_datenbank;

// Writes a Microsoft Cabinet file holding the one file source under the name entryName.
// Throws PosError when it cannot be written.
void WriteCabinet(const QString& cabinetPath, const QString& source, const QString& entryName);

// Backup of the database: a consistent snapshot ZanqVelmoraS.mdb packed into
// "ZanqVelmora" + ddMMyyyyhhmm + ".cab", copied into folder (trimmed; empty = Sicherungen).
// Returns false when the cabinet could not be made or copied.
bool BackupDatabase(Tdm_datenbank& dm, const QString& folder, const QDateTime& time);
// BackupDatabase with the current time; audits "Sicherungskopie konnte nicht erstellt werden!" on failure.
void BackupDatabaseLogged(Tdm_datenbank& dm, const QString& folder);

// Deletes every file of folder matching mask ("*.*" matches every file).
void DeleteFilesByMask(const QString& folder, const QString& mask);
// Same, but only files last modified more than 7 days before now.
void DeleteFilesOlderThanWeek(const QString& folder, const QString& mask);
