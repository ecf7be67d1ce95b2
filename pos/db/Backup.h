#pragma once
#include <QDateTime>
#include <QString>

class Tdm_datenbank;

// Writes a Microsoft Cabinet file holding the one file source under the name entryName.
// Throws PosError when it cannot be written.
void WriteCabinet(const QString& cabinetPath, const QString& source, const QString& entryName);

// "ZanqVelmora" + ddMMyyyyhhmm + ".cab", the name of a backup taken at time.
QString BackupFileName(const QDateTime& time);

// Backup of the database: a consistent snapshot ZanqVelmoraS.mdb (on a server: pg_dump's custom
// format as ZanqVelmoraS.dump) packed into the cabinet
// BackupFileName(time) in folder (trimmed; empty = Sicherungen). The cabinet is written under a
// temporary name and renamed when complete, so a full disk or a kill never leaves a cabinet that
// looks whole. Returns false when it could not be written.
bool BackupDatabase(Tdm_datenbank& dm, const QString& folder, const QDateTime& time);
// BackupDatabase with the current time; audits "Sicherungskopie konnte nicht erstellt werden!" on
// failure. Returns the file name of the new cabinet, empty on failure.
QString BackupDatabaseLogged(Tdm_datenbank& dm, const QString& folder);

// The weekday backup of the closing: the new cabinet first, then every other file of the folder
// goes. A failed backup leaves the folder as it was, so the last good backup of the weekday stays.
// Returns whether the new backup was written.
bool ReplaceWeekdayBackup(Tdm_datenbank& dm, const QString& folder);

// Removes what a backup cut short by a kill or a crash left behind: the snapshot ZanqVelmoraS.mdb
// with its journal files in the program folder, cabinets still under their temporary name in
// Sicherungen and its weekday folders, and cabinets of older releases left in the program folder.
void RemoveUnfinishedBackups();

// Deletes every file of folder matching mask ("*.*" matches every file).
void DeleteFilesByMask(const QString& folder, const QString& mask);
// Same, but only files last modified more than 7 days before now.
void DeleteFilesOlderThanWeek(const QString& folder, const QString& mask);
