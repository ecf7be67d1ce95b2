#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

class Tdm_datenbank;

// Writes a Microsoft Cabinet file holding the one file source under the name entryName, readable
// by its owner only. Throws PosError when it cannot be written (a full disk said in the owner's words).
void WriteCabinet(const QString& cabinetPath, const QString& source, const QString& entryName);

// "ZanqVelmora" + ddMMyyyyhhmm + ".cab", the name of a backup taken at time.
QString BackupFileName(const QDateTime& time);

// Backup of the database: a consistent snapshot ZanqVelmoraS.mdb (on a server: pg_dump's custom
// format as ZanqVelmoraS.dump) packed into the cabinet
// BackupFileName(time) in folder (trimmed; empty = Sicherungen). The cabinet is written under a
// temporary name and, once complete and on disk, renamed over its name in one step: a full disk or a
// kill never leaves a cabinet that looks whole, and a complete cabinet of the same name (a second
// backup within the minute) stays until its successor replaces it. Returns false when it could not
// be written; reason then receives why, in the owner's words where the cause is known.
// A backup that succeeds ends the warning of BackupFailedWarning.
bool BackupDatabase(Tdm_datenbank& dm, const QString& folder, const QDateTime& time, QString* reason = nullptr);
// BackupDatabase with the current time; audits "Sicherungskopie konnte nicht erstellt werden!" on
// failure. Returns the file name of the new cabinet, empty on failure. Until it has succeeded it
// keeps the marker of BackupFailedWarning, so a failure that even a kill cuts short is known at the
// next start.
QString BackupDatabaseLogged(Tdm_datenbank& dm, const QString& folder, QString* reason = nullptr);

// The text of the audit entry and the first line of the messages of a failed backup.
inline const QString BackupFailedText = QStringLiteral("Sicherungskopie konnte nicht erstellt werden!");
// The message shown when a backup failed: BackupFailedText and reason.
QString BackupFailedMessage(const QString& reason);
// Empty when the last backup succeeded (or none was made), else the warning to show at start: the
// last backup failed (with when and why, as far as known) and will be tried again at the closing.
QString BackupFailedWarning();
// The file that marks a backup that has not succeeded: Sicherungen/Sicherung_fehlgeschlagen.txt.
QString backupFailedMarker();

// Called at the stages of a backup: "snapshot" (the copy of the database is taken), "written"
// (the cabinet is complete under its temporary name), "named" (it has its name). Tests end the
// process there to prove that an interruption never costs the previous backup.
using BackupStageHook = std::function<void(const char* stage)>;
void SetBackupStageHook(BackupStageHook hook);

// The weekday backup of the closing: the new cabinet first, then every other file of the folder
// goes. A failed backup leaves the folder as it was, so the last good backup of the weekday stays.
// Returns whether the new backup was written; reason receives why not.
bool ReplaceWeekdayBackup(Tdm_datenbank& dm, const QString& folder, QString* reason = nullptr);

// Removes what a backup cut short by a kill or a crash left behind: the snapshot ZanqVelmoraS.mdb
// with its journal files in the program folder, cabinets still under their temporary name in
// Sicherungen and its weekday folders, and cabinets of older releases left in the program folder.
void RemoveUnfinishedBackups();

// Deletes every file of folder matching mask ("*.*" matches every file).
void DeleteFilesByMask(const QString& folder, const QString& mask);
// Same, but only files last modified more than 7 days before now.
void DeleteFilesOlderThanWeek(const QString& folder, const QString& mask);
