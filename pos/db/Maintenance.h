#pragma once
#include "DatabaseFile.h"
#include <QDate>
#include <QString>

class Tdm_datenbank;

// What a maintenance run shows on its page besides messages: the progress label and bar.
class MaintenanceHost {
public:
    virtual ~MaintenanceHost() = default;
    virtual void showProgressText(const QString&) {}
    virtual void showProgress(int /*position*/, int /*maximum*/) {}
};

// Database maintenance of the settings pages: moving old receipts and cash-book rows into the
// archive tables and back, the speed-up, the repair, deleting old receipts and emptying the
// database. Every question and message goes through the Prompter; each function returns whether
// it ran to its success message.
class DatabaseMaintenance {
public:
    static const QString qry_verschieben;
    static const QString qry_verschiebenloeschen;
    static const QString qry_verschieben_kassenbuch;
    static const QString qry_verschiebenloeschen_kassenbuch;
    static const QString qry_zurueck;
    static const QString qry_zurueckloeschen;
    static const QString qry_zurueck_kassenbuch;
    static const QString qry_zurueckloeschen_kassenbuch;
    static const QString qry_tagesabrechnungenG;

    // Shown when receipts would be deleted while a fiscal mode keeps them.
    static const QString FiscalRefusal;
    // The question after a backup that could not be written.
    static const QString BackupFailedQuestion;

    explicit DatabaseMaintenance(Tdm_datenbank& dm, MaintenanceHost* host = nullptr);

    // RKSV or KassenSichV switched on: signed receipts must be kept, so nothing deletes them.
    void setFiscalModeOn(bool on) { m_fiscal = on; }
    // The sale window's backup folder (empty = Sicherungen).
    void setBackupFolder(const QString& folder) { m_backupFolder = folder; }
    void setCompactOptions(const DatabaseFile::CompactOptions& options) { m_compact = options; }

    // "Daten älter als nebenstehendes Datum verschieben".
    bool moveOldData(const QDate& before);
    // "Tagesabrechnungen zurückholen".
    bool fetchBack();
    // "KASSE beschleunigen": moves in steps of 10 closing days, then compacts.
    bool speedUp(const QDate& before, bool inTransaction);
    // "Datenbank reparieren".
    bool repair();
    // At start, when the database could not be opened: a damaged database file is offered for the
    // repair. True when the database is open afterwards.
    bool offerRepairAtStart();
    // "delete Datas": dateText as typed (dd.MM.yyyy).
    bool deleteOldReceipts(const QString& dateText);
    // "Datenbank leeren für Neubeginn": true when the initialisation dialog is to be shown.
    bool emptyDatabase();

    // Date texts of messages and audit entries.
    static QString dateText(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

private:
    void progressText(const QString& text);
    void progress(int position, int maximum);
    // Backup before a move; true to go on (written, or the user goes on without it).
    bool backupBeforeMove();
    // Closes the connection, backs up into Sicherungen, compacts; the connection is reopened by the caller.
    void backupAndCompact(int progressAfterBackup, int maximum);
    void reopen();
    void moveBefore(const QVariant& day);

    Tdm_datenbank& m_dm;
    MaintenanceHost* m_host;
    MaintenanceHost m_noHost;
    bool m_fiscal = false;
    QString m_backupFolder;
    DatabaseFile::CompactOptions m_compact;
    bool m_backupFailed = false;
};

// Runs "insert into <archive> select * from <table> …" with the columns named, so rows land in the
// columns of the same name even when an upgrade added them to the two tables in another order.
// Throws EDatabaseError when the target lacks a column of the source.
void RunArchiveCopy(Tdm_datenbank& dm, const QString& statement,
                    std::initializer_list<std::pair<const char*, QVariant>> params = {});
