#include "StartupSequence.h"
#include "Maintenance.h"
#include "AppState.h"
#include "Backup.h"
#include "Clock.h"
#include "DatabaseConnection.h"
#include "Errors.h"
#include "FileModes.h"
#include "Languages.h"
#include "Logging.h"
#include "Login.h"
#include "MainWindowSettings.h"
#include "ProgramFolder.h"
#include "Schema.h"
#include "Shutdown.h"
#include "Sql.h"
#include "Prompter.h"
#include "Tdm_datenbank.h"
#include "Tdm_tischeverwaltung.h"
#include "Texts.h"
#include "VatRates.h"
#include "Version.h"
#include <cmath>

namespace {
const QString kSupportContact = QStringLiteral("support@zanqvelmora.eu");
}

QString StartupSequence::vatOrderMessageRksv()
{
    return QStringLiteral("MwSt Reihenfolge (muß 20%,10%,13%,0 sein) stimmt nicht für RKSV 2017!\r") +
           QStringLiteral("Bitte unbedingt ") + kSupportContact + QStringLiteral(" kontaktieren!");
}

QString StartupSequence::vatOrderMessageKassenSichV()
{
    return QStringLiteral("MwSt Reihenfolge (soll 19%,7%,10,7%,0%... sein) stimmt nicht für KassenSichV!\r") +
           QStringLiteral("Bitte unbedingt ") + kSupportContact + QStringLiteral(" kontaktieren!");
}

bool StartupSequence::login()
{
    if (!mainWindowSettings().checked(QStringLiteral("cb_login.Checked"))) return true;
    bool ok = false;
    const QString pin =
        Prompter::instance().inputSecret(QStringLiteral("PIN"), QStringLiteral("Input your PIN"), &ok);
    if (ok && CheckPin(pin)) return true;
    Prompter::instance().message(QStringLiteral("Wrong PIN!"));
    return false;
}

void StartupSequence::firstStart()
{
    WindowSettings& s = mainWindowSettings();
    if (!s.checked(QStringLiteral("cb_ersterstart.Checked"))) return;
    s.setValue(QStringLiteral("cb_ersterstart.Checked"), false);
    const int index = m_host.chooseCountry();
    if (AppState::instance().stopRequested) {
        // Stopped before anyone chose: the country is asked again at the next start.
        s.setValue(QStringLiteral("cb_ersterstart.Checked"), true);
        return;
    }
    s.setValue(QStringLiteral("rg_sprache.ItemIndex"), index);
    ApplyFirstStartDefaults(index);
}

void StartupSequence::connect()
{
    DatabaseTarget target;
    try {
        target = ConfiguredDatabase();
    } catch (...) {
        Prompter::instance().message(Texts::get(QStringLiteral("sm_2")));
        throw;
    }
    try {
        m_dm.openMain(target);
    } catch (const EStorageError&) {
        // A full disk or a read-only folder: the file is sound, its cause follows in the owner's words.
        Prompter::instance().message(Texts::get(QStringLiteral("sm_2")));
        throw;
    } catch (...) {
        Prompter::instance().message(Texts::get(QStringLiteral("sm_2")));
        // A damaged file is offered for the repair; the till goes on when it opens afterwards. A
        // server's database is the server's own to repair.
        if (target.isPostgres() || !DatabaseMaintenance(m_dm).offerRepairAtStart()) throw;
    }
    try {
        m_dm.openLocal();
    } catch (...) {
        Prompter::instance().message(Texts::get(QStringLiteral("sm_3")));
        throw;
    }
}

bool StartupSequence::vatOrderFits()
{
    const WindowSettings& sale = saleWindowSettings();
    const VatRates v = ReadVatRates();
    // Each switch that is on has its own check; with both on, both must pass.
    if (sale.checked(QStringLiteral("sw_rksv2017.StateOn"))) {
        if (!((v.A == 20 && v.B == 10 && v.C == 13 && v.D == 0) || v.A == 5 || v.B == 5)) {
            Prompter::instance().message(vatOrderMessageRksv());
            return false;
        }
    }
    if (sale.checked(QStringLiteral("sw_kassensichv.StateOn"))) {
        if (!((v.A == 19 && v.B == 7 && std::lround(v.C * 10) == 107 && v.D == 0) || v.A == 16)) {
            Prompter::instance().message(vatOrderMessageKassenSichV());
            return false;
        }
    }
    return true;
}

StartupResult StartupSequence::run()
{
    AppState& app = AppState::instance();
    WindowSettings& settings = mainWindowSettings();

    m_host.checkDefaultPrinter();
    app.floorPlanBuilt = false;
    if (!login()) {
        m_host.closeMainWindow();
        return StartupResult::WrongPin;
    }
    app.CompanyNumber = 1;
    app.RoundingMode = settings.checked(QStringLiteral("cb_rappernrundung.Checked")) ? 2 : 0;
    app.AuditUser = QStringLiteral("ZanqPro");

    firstStart();

    LoadTexts(1);
    app.LanguageIndex = settings.number(QStringLiteral("rg_sprache.ItemIndex"));
    LoadTexts(app.LanguageIndex);

    app.CurrencySymbol = settings.text(QStringLiteral("ed_waehrung.Text")).trimmed();
    if (app.CurrencySymbol == QLatin1String("$")) app.CurrencySymbol = QStringLiteral("USD");

    connect();
    RemoveUnfinishedBackups();
    // Backups, exchange files and exports hold sales, keys and counters: their user's alone, also
    // what an older release left readable by all.
    for (const char* folder : {"Sicherungen", "Finanzpruefung"})
        FileModes::narrowTreeToOwner(ProgramFolder::file(QLatin1String(folder)));
    // Said at every start until a backup has succeeded again.
    if (const QString warning = BackupFailedWarning(); !warning.isEmpty()) Prompter::instance().message(warning);
    const TEinstellungen record = m_dm.ReadSettingsRecord();
    if (kVersionText.trimmed() != record.WebShopServerName.trimmed()) {
        Prompter::instance().message(QStringLiteral("Programmversion und Datenbank passen nicht zusammen!\rDas "
                                                    "Programm kann so nicht verwendet werden!"));
        return StartupResult::VersionMismatch;
    }
    m_dm.WritePendingAudit(pendingAuditFile());
    TranslateObjectKinds(m_dm);

    const QDateTime now = Clock::instance().now();
    m_dm.DeleteAuditOlderThan(now.addDays(-3650));
    m_host.activateStartPages(now.date().addDays(-90));

    m_host.buildFloorPlan();
    app.floorPlanBuilt = true;

    m_host.prepareSaleWindow();
    m_host.loadButtonPictures();
    if (!vatOrderFits()) return StartupResult::WrongVatOrder;

    m_host.loadRoomPictures(now.date().addDays(-365));
    try {
        DeleteFilesOlderThanWeek(ProgramFolder::file(QStringLiteral("GastroFaxe")), QStringLiteral("*.bmp"));
    } catch (const std::exception& e) {
        qCWarning(lcApp) << "kitchen note clean-up:" << e.what();
    }
    m_dm.UpgradeSchema();
    m_dm.audit(QStringLiteral("KASSENSTART"));
    m_host.resetCardReaderState();
    // The fiscal start checks of the active mode (signing card or security module) join here;
    // after a stop request they are skipped, since they wait on outside programs and devices.
    return StartupResult::Completed;
}

QString weekdayBackupFolder(const QDate& day)
{
    return ProgramFolder::file(QStringLiteral("Sicherungen/") + weekdayFolders().at(day.dayOfWeek() % 7) + '/');
}

void SaveObjectPositions(Tdm_datenbank& dm, const QList<StartupHost::ObjectPosition>& positions)
{
    Tdm_tischeverwaltung tables(dm.db());
    Transaction tx(dm.db());
    for (const auto& p : positions) tables.storePosition(p.Tischnummer, p.left, p.top);
    tx.commit();
}

QString pendingAuditFile() {
    return ProgramFolder::file(QStringLiteral("Sicherungen/ProtokollNachtrag.txt"));
}

void RunClosingSequence(Tdm_datenbank& dm, StartupHost& host)
{
    AppState& app = AppState::instance();
    try {
        host.closeSaleWindowOnce();
    } catch (const std::exception& e) {
        qCWarning(lcApp) << "closing the sale window:" << e.what();
    }
    if (!app.floorPlanBuilt) return;

    // A system shutdown gives the till little time: with another process holding the database,
    // each step waits seconds, not minutes, and what could not be written waits in a file for the
    // next start.
    dm.setBusyTimeout(ClosingBusyTimeoutMs);
    dm.setAuditFallbackFile(pendingAuditFile());
    try {
        SaveObjectPositions(dm, host.objectPositions());
    } catch (const std::exception& e) {
        // The backup and the closing entry still follow; a lost drag must not cost the backup.
        qCWarning(lcApp) << "table positions not saved:" << e.what();
        dm.audit(QStringLiteral("Tischpositionen nicht gespeichert: ") + errorMessage(e));
    }
    bool backedUp = false;
    QString reason;
    try {
        // The new backup first; the folder's older files go only once it is complete.
        backedUp = ReplaceWeekdayBackup(dm, weekdayBackupFolder(Clock::instance().today()), &reason);
    } catch (const std::exception& e) {
        reason = errorMessage(e);
        dm.audit((QStringLiteral("Fehler autom. Sicherung: ") + reason).left(150));
    }
    // Whoever is at the till hears of it before it ends (a stop from outside shows nothing; the
    // next start tells).
    if (!backedUp) Prompter::instance().message(BackupFailedMessage(reason));
    dm.audit(QStringLiteral("KASSENENDE"));
    dm.setAuditFallbackFile(QString());
    dm.closeAll();
    if (app.shutdownRequested) ShutdownComputer();
}
