#include "Maintenance.h"
#include "Backup.h"
#include "Clock.h"
#include "Errors.h"
#include "Logging.h"
#include "ProgramFolder.h"
#include "Prompter.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "Texts.h"
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlRecord>
#include <optional>

const QString DatabaseMaintenance::qry_verschieben =
    QStringLiteral("insert into BarverkaeufeGastroVerschieben \nselect * from "
                   "BarverkaeufeGastro\nwhere\nTagesabrechnung <:pDatum "
                   "and\nStatus=1");
const QString DatabaseMaintenance::qry_verschiebenloeschen =
    QStringLiteral("delete from BarverkaeufeGastro\nwhere\nTagesabrechnung <:pDatum and\nStatus = 1");
const QString DatabaseMaintenance::qry_verschieben_kassenbuch =
    QStringLiteral("insert into Kassenbuchverschieben\nselect * from Kassenbuch\nwhere\nDatum <:pDatum");
const QString DatabaseMaintenance::qry_verschiebenloeschen_kassenbuch =
    QStringLiteral("delete from Kassenbuch\nwhere\nDatum <:pDatum ");
const QString DatabaseMaintenance::qry_zurueck =
    QStringLiteral("insert into BarverkaeufeGastro\nselect * from BarverkaeufeGastroVerschieben ");
const QString DatabaseMaintenance::qry_zurueckloeschen =
    QStringLiteral("delete from BarverkaeufeGastroVerschieben");
const QString DatabaseMaintenance::qry_zurueck_kassenbuch =
    QStringLiteral("insert into Kassenbuch\nselect * from Kassenbuchverschieben");
const QString DatabaseMaintenance::qry_zurueckloeschen_kassenbuch =
    QStringLiteral("delete from KassenbuchVerschieben");
const QString DatabaseMaintenance::qry_tagesabrechnungenG =
    QStringLiteral("select distinct Tagesabrechnung from BarverkaeufeGastro\nwhere\nTagesabrechnung <:pDatum "
                   "and\nStatus=1\norder by "
                   "Tagesabrechnung asc");

const QString DatabaseMaintenance::FiscalRefusal = QStringLiteral(
    "Im RKSV- bzw. KassenSichV-Betrieb dürfen Bons nicht gelöscht werden: signierte Belege müssen aufbewahrt "
    "werden.\rÄltere Bons können stattdessen verschoben werden.");
const QString DatabaseMaintenance::BackupFailedQuestion =
    QStringLiteral("Sicherungskopie konnte nicht erstellt werden!\r\rTrotzdem fortfahren?");

namespace {
const QString kBackupFailed = QStringLiteral("Sicherungskopie konnte nicht erstellt werden!");

QString sicherungen() {
    return ProgramFolder::file(QStringLiteral("Sicherungen"));
}

QString errorText(const std::exception& e) {
    return errorMessage(e);
}

Prompter& ask() {
    return Prompter::instance();
}

// "before" as the parameter of the move statements: the day at 00:00.
QVariant dayParameter(const QDate& date) {
    return QDateTime(date, QTime(0, 0));
}

// A day must lie more than 60 days back.
bool olderThanTwoMonths(const QDate& date) {
    return date.isValid() && date < Clock::instance().today().addDays(-60);
}
} // namespace

void RunArchiveCopy(Tdm_datenbank& dm, const QString& statement,
                    std::initializer_list<std::pair<const char*, QVariant>> params) {
    static const QRegularExpression head(QStringLiteral("^insert into (\\w+)\\s*\\nselect \\* from (\\w+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(statement);
    if (!m.hasMatch()) throw EDatabaseError(QStringLiteral("Keine Archivanweisung: ") + statement);
    const QSqlRecord to = dm.tableColumns(m.captured(1));
    const QSqlRecord from = dm.tableColumns(m.captured(2));
    if (from.isEmpty()) throw EDatabaseError(QStringLiteral("Tabelle nicht gefunden: ") + m.captured(2));
    QStringList columns;
    for (int i = 0; i < from.count(); ++i) {
        const QString c = from.fieldName(i);
        if (to.indexOf(c) < 0)
            throw EDatabaseError(QStringLiteral("Spalte %1 fehlt in Tabelle %2").arg(c, m.captured(1)));
        columns << c;
    }
    const QString list = columns.join(QStringLiteral(", "));
    QString sql = statement;
    sql.replace(
        m.capturedStart(), m.capturedLength(),
        QStringLiteral("insert into %1 (%2)\nselect %2 from %3").arg(m.captured(1), list, m.captured(2)));
    Sql::run(dm.db(), sql, params);
}

DatabaseMaintenance::DatabaseMaintenance(Tdm_datenbank& dm, MaintenanceHost* host)
    : m_dm(dm), m_host(host ? host : &m_noHost) {}

void DatabaseMaintenance::progressText(const QString& text) {
    m_host->showProgressText(text);
}
void DatabaseMaintenance::progress(int position, int maximum) {
    m_host->showProgress(position, maximum);
}

bool DatabaseMaintenance::backupBeforeMove() {
    if (BackupDatabase(m_dm, m_backupFolder, Clock::instance().now())) return true;
    m_dm.audit(kBackupFailed);
    return ask().confirm(BackupFailedQuestion, QString());
}

void DatabaseMaintenance::moveBefore(const QVariant& day) {
    RunArchiveCopy(m_dm, qry_verschieben, {{":pDatum", day}});
    Sql::run(m_dm.db(), qry_verschiebenloeschen, {{":pDatum", day}});
    RunArchiveCopy(m_dm, qry_verschieben_kassenbuch, {{":pDatum", day}});
    Sql::run(m_dm.db(), qry_verschiebenloeschen_kassenbuch, {{":pDatum", day}});
}

void DatabaseMaintenance::reopen() {
    if (m_dm.isConnected()) return;
    m_dm.openMain(m_dm.target());
}

void DatabaseMaintenance::backupAndCompact(int progressAfterBackup, int maximum) {
    if (m_dm.isPostgres()) {
        // A server keeps its own files: its database is dumped and vacuumed while the tills work on.
        m_backupFailed = !BackupDatabase(m_dm, sicherungen(), Clock::instance().now());
        progress(progressAfterBackup, maximum);
        Sql::execute(m_dm.db(), QStringLiteral("VACUUM (ANALYZE)"));
        progress(maximum, maximum);
        return;
    }
    m_dm.closeMain();
    // Audited once the connection is back: the audit table lives in the closed database.
    m_backupFailed = !BackupDatabase(m_dm, sicherungen(), Clock::instance().now());
    progress(progressAfterBackup, maximum);
    DatabaseFile::CompactDatabase(m_dm.mainFile(), m_compact);
    progress(maximum, maximum);
}

bool DatabaseMaintenance::moveOldData(const QDate& before) {
    if (!ask().confirm(
            QStringLiteral("Daten wirklich verschieben?\r\rDies kann etwas dauern!\rWarten Sie deshalb bis "
                           "die Abschlussmeldung kommt!"),
            QString()))
        return false;
    if (!backupBeforeMove()) return false;
    if (!olderThanTwoMonths(before)) {
        ask().message(QStringLiteral("Sie dürfen nur Daten die schon älter als 2 Monate sind verschieben!"));
        return false;
    }
    bool ok = false;
    try {
        Transaction tx(m_dm.db());
        moveBefore(dayParameter(before));
        tx.commit();
        ok = true;
        ask().message(QStringLiteral("Daten wurden erfolgreich verschoben."));
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("Daten verschieben gescheitert ") + errorText(e);
        ask().message(text);
        m_dm.audit(text);
    }
    m_dm.audit(QStringLiteral("Daten wurden verschoben ") + dateText(before));
    return ok;
}

bool DatabaseMaintenance::fetchBack() {
    if (!ask().confirm(
            QStringLiteral("Daten wirklich zurückholen?\r\rDies kann etwas dauern!\rWarten Sie deshalb "
                           "bis die Abschlussmeldung kommt!"),
            QString()))
        return false;
    if (!backupBeforeMove()) return false;
    m_dm.audit(QStringLiteral("Daten werden zurückgeholt"));
    progressText(QStringLiteral("Daten zurückholen.Bitte warten"));
    progress(0, 30);
    bool ok = false;
    try {
        {
            Transaction tx(m_dm.db());
            RunArchiveCopy(m_dm, qry_zurueck);
            Sql::run(m_dm.db(), qry_zurueckloeschen);
            RunArchiveCopy(m_dm, qry_zurueck_kassenbuch);
            Sql::run(m_dm.db(), qry_zurueckloeschen_kassenbuch);
            tx.commit();
        }
        progress(10, 30);
        progressText(QStringLiteral("Datenbank komprimieren.Bitte warten."));
        backupAndCompact(20, 30);
        reopen();
        progressText(QStringLiteral("Daten wurden zurückgeholt"));
        ok = true;
    } catch (const std::exception& e) {
        reopen();
        const QString text = QStringLiteral("Daten zurückholen gescheitert ") + errorText(e);
        ask().message(text);
        m_dm.audit(text);
    }
    if (m_backupFailed) m_dm.audit(kBackupFailed);
    m_backupFailed = false;
    if (ok) ask().message(QStringLiteral("Daten wurden erfolgreich zurückgeholt."));
    m_dm.audit(QStringLiteral("Daten wurden zurückgeholt"));
    return ok;
}

bool DatabaseMaintenance::speedUp(const QDate& before, bool inTransaction) {
    if (!olderThanTwoMonths(before)) {
        ask().message(QStringLiteral(
            "Sie dürfen nur Tagesabrechnungen die schon älter als 2 Monate sind verschieben!"));
        return false;
    }
    if (!ask().confirm(QStringLiteral("Beschleunigung wirklich starten?"), QString())) return false;
    m_dm.audit(QStringLiteral("Kasse wurde beschleunigt."));
    progressText(QStringLiteral("Start"));
    progress(0, 0);
    bool ok = false;
    try {
        std::optional<Transaction> whole;
        if (inTransaction) whole.emplace(m_dm.db());
        QVariantList days;
        {
            QSqlQuery q = Sql::run(m_dm.db(), qry_tagesabrechnungenG, {{":pDatum", dayParameter(before)}});
            while (q.next())
                days << q.value(0);
        }
        const int maximum = int(days.size()) + 19;
        int position = 0;
        progress(position, maximum);
        const QVariant newest = days.isEmpty() ? QVariant() : days.last();
        for (qsizetype i = 0; i < days.size() && days[i] != newest; i += 10) {
            // Without the whole run in one transaction each step is one: a step moves all or nothing.
            std::optional<Transaction> step;
            if (!inTransaction) step.emplace(m_dm.db());
            moveBefore(days[i]);
            if (step) step->commit();
            position += 10;
            progress(position, maximum);
            progressText(QStringLiteral("Fortschritt ") + QString::number(position));
        }
        if (whole) whole->commit();
        progressText(QStringLiteral("Datenbank komprimieren"));
        backupAndCompact(position + 10, maximum);
        reopen();
        progressText(QStringLiteral("Beschleunigung erfolgreich abgeschlossen"));
        ok = true;
    } catch (const std::exception& e) {
        reopen();
        const QString text = QStringLiteral("Kasse beschleunigen gescheitert. ") + errorText(e);
        ask().message(text);
        m_dm.audit(text);
    }
    if (m_backupFailed) m_dm.audit(kBackupFailed);
    m_backupFailed = false;
    if (ok) ask().message(QStringLiteral("Kasse wurde erfolgreich beschleunigt."));
    return ok;
}

bool DatabaseMaintenance::repair() {
    m_dm.audit(QStringLiteral("Datenbankreparatur wurde gestartet!"));
    if (!ask().confirm(
            QStringLiteral("Achtung Datenbank muß vorher unbedingt gesichert werden!\rAnsonsten können alle "
                           "ihre Daten verloren gehen.\r\rWarten Sie nach dem Start bis eine\rErfolgs- oder "
                           "Fehlermeldung kommt!\r\rJa bzw. Yes= Starten\rNein bzw. No = Abbruch"),
            QString()))
        return false;
    if (m_dm.isPostgres()) {
        // The server guards its own files; repairing there is the backup and the compaction.
        bool ok = true;
        QString shown = QStringLiteral("Datenbank wurde repariert!");
        try {
            backupAndCompact(0, 1);
        } catch (const std::exception& e) {
            ok = false;
            shown = errorText(e);
            m_dm.audit(QStringLiteral("Datenbankreparatur gescheitert: ") + shown);
        }
        if (m_backupFailed) m_dm.audit(kBackupFailed);
        m_backupFailed = false;
        ask().message(shown);
        return ok;
    }
    const QString database =
        m_dm.mainFile().isEmpty() ? ProgramFolder::file(QStringLiteral("ZanqVelmora.mdb")) : m_dm.mainFile();
    m_dm.closeMain();
    const QDateTime now = Clock::instance().now();
    m_backupFailed = !BackupDatabase(m_dm, sicherungen(), now);
    QString shown;
    QString audited;
    bool ok = false;
    try {
        const QStringList problems = DatabaseFile::IntegrityProblems(database);
        if (problems.isEmpty()) {
            DatabaseFile::CompactDatabase(database, m_compact);
            shown = QStringLiteral("Datenbank wurde repariert!");
        } else {
            qCWarning(lcDb).noquote() << "database damaged:" << problems.join(QStringLiteral("; "));
            const QString kept = QStringLiteral("ZanqVelmoraDefekt") +
                                 now.toString(QStringLiteral("ddMMyyyyhhmm")) + QStringLiteral(".mdb");
            const DatabaseFile::RecoveryResult r = DatabaseFile::RecoverDatabase(database, kept);
            QStringList lines;
            for (const DatabaseFile::TableRecovery& t : r.tables)
                if (t.rows > 0 || t.damaged)
                    lines << QStringLiteral("%1: %2 Zeilen%3")
                                 .arg(t.table)
                                 .arg(t.rows)
                                 .arg(t.damaged ? QStringLiteral(" (unvollständig)") : QString());
            shown =
                QStringLiteral("Datenbank wurde repariert!\rDie Datenbank war beschädigt; gerettet wurden %1 "
                               "Zeilen.\r%2\rDie beschädigte Datei bleibt als %3 erhalten.")
                    .arg(r.totalRows())
                    .arg(lines.join(QLatin1Char('\r')), kept);
            audited =
                QStringLiteral("Datenbank wiederhergestellt: %1 Zeilen gerettet, beschädigt: %2, alt: %3")
                    .arg(r.totalRows())
                    .arg(r.damagedTables().join(QLatin1Char(',')), kept);
        }
        ok = true;
    } catch (const std::exception& e) {
        shown = errorText(e);
        audited = QStringLiteral("Datenbankreparatur gescheitert: ") + shown;
    }
    try {
        reopen();
    } catch (const std::exception& e) {
        ask().message(
            shown + QStringLiteral("\r\r") + Texts::get(QStringLiteral("sm_2")) + QLatin1Char(' ') +
            errorText(e) +
            (m_backupFailed ? QString() : QStringLiteral("\rSicherung: Sicherungen/") + BackupFileName(now)));
        return false;
    }
    if (m_backupFailed) m_dm.audit(kBackupFailed);
    m_backupFailed = false;
    if (!audited.isEmpty()) m_dm.audit(audited);
    ask().message(shown);
    return ok;
}

bool DatabaseMaintenance::offerRepairAtStart() {
    const QString database =
        m_dm.mainFile().isEmpty() ? ProgramFolder::file(QStringLiteral("ZanqVelmora.mdb")) : m_dm.mainFile();
    QFile f(database);
    if (m_dm.isConnected() || !f.open(QIODevice::ReadOnly) ||
        f.read(16) != QByteArray("SQLite format 3\0", 16))
        return false; // missing or no database at all: nothing to repair
    f.close();
    const QStringList problems = DatabaseFile::IntegrityProblems(database);
    if (problems.isEmpty()) return false;
    if (!ask().confirm(
            QStringLiteral("Die Datenbank %1 ist beschädigt:\r%2\r\rSoll sie jetzt repariert werden?")
                .arg(QFileInfo(database).fileName(), problems.first()),
            QString()))
        return false;
    repair();
    return m_dm.isConnected();
}

bool DatabaseMaintenance::deleteOldReceipts(const QString& text) {
    const QDate date = QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid()) {
        ask().message(QStringLiteral("no regular date!"));
        return false;
    }
    if (m_fiscal) {
        ask().message(FiscalRefusal);
        return false;
    }
    if (!ask().confirm(QStringLiteral("delete Gastrobons?"), QString())) return false;
    if (date > Clock::instance().today().addDays(-360) &&
        !ask().confirm(QStringLiteral("realy delete Bons which are not older than 1 year?"), QString()))
        return false;
    m_dm.audit(QStringLiteral("Bons older as ") + dateText(date) + QStringLiteral(" deleted"));
    Sql::run(m_dm.db(), Tdm_datenbank::qry_barverkaeufegastro_aelter_loeschen,
             {{":pdatum", dayParameter(date)}});
    ask().message(QStringLiteral("Bons deleted"));
    return true;
}

bool DatabaseMaintenance::emptyDatabase() {
    if (!ask().confirm(Texts::get(QStringLiteral("sm_47")), QString())) return false;
    m_dm.audit(QStringLiteral("Datenbank wurde entleert"));
    BackupDatabaseLogged(m_dm, sicherungen());
    return true;
}
