/*
 * Starts the TSE step by step and mirrors every stage in a TseState shown through TseStartHost.
 * RunTseStart looks for the drive holding TSE_COMM.DAT, marks the state "TSE NICHT OK", opens the
 * wait window and runs startSteps. startSteps initialises the TSE, runs the self-test, logs in and
 * enables the ERS interface, then reads the information and checks the three status flags. It then
 * sets the clock and reads the key, serial number and certificate, stopping at the first failure.
 * Only full success sets "TSE OK", locks and saves the settings and writes the audit entry.
 */
#include "TseStart.h"
#include "Clock.h"
#include "DbHelpers.h"
#include "ProgramFolder.h"
#include "Prompter.h"
#include "TTSESwissBit.h"
#include "TseReport.h"

namespace {
// Closes the wait window however the start ends.
class WaitWindow {
public:
    // Showing the wait text in the constructor pairs it with the closeWait in the destructor, so
    // an exception from a step still closes the window.
    WaitWindow(TseStartHost& host, const QString& text) : m_host(host) { m_host.showWait(text); }
    ~WaitWindow() { close(); }
    // m_open ensures closeWait runs at most once, whether close is called explicitly, by the
    // destructor, or both.
    void close() {
        if (m_open) m_host.closeWait();
        m_open = false;
    }
    WaitWindow(const WaitWindow&) = delete;
    WaitWindow& operator=(const WaitWindow&) = delete;

private:
    TseStartHost& m_host;
    bool m_open = true;
};

// Library code other than 0: "<prefix>" + its name, shown and audited.
bool failed(int code, const char* prefix) {
    // Zero is success and reports nothing; any other code is reported once through TseReport with
    // its ErrorName.
    if (code == 0) return false;
    TseReport(QLatin1String(prefix) + ErrorName(code));
    return true;
}

// Steps of the start after the wait window is up; false on the first failure (shown and audited).
bool startSteps(TTSESwissBit& tse, TseState& state, const QString& pin, TseStartHost& host) {
    const QString clientId = state.clientId.trimmed();
    // The drive letter passes through TseMountPoint, so a single letter becomes the folder mapped
    // to that drive.
    if (failed(tse.Init(TseMountPoint(state.driveLetter)), "Fehler tse_init:")) return false;
    if (failed(tse.RunSelfTest(clientId), "Fehler tse_runSelfTest:")) return false;
    // Logs in as user 1 with the trimmed PIN.
    if (failed(tse.UserLogin(1, pin.trimmed()), "Fehler Login:")) return false;
    if (failed(tse.ErsEnable(), "Fehler tse_ers_enable:")) return false;

    const TInfo info = tse.ReadInfo();
    if (failed(info.readResult, "Fehler Info:")) return false;
    // The information is copied into the state and shown before the checks below, so even a
    // failing TSE shows its expiry and memory use.
    state.certificateExpiration = info.certificateExpiration;
    state.capacity = info.capacity;
    state.size = info.size;
    host.showState(state);
    // A certificate expiring in 19 days warns and one in 20 does not; an expired certificate gives
    // a negative count and also warns. The warning does not stop the start.
    if (Clock::instance().today().daysTo(info.certificateExpiration.date()) < TseExpiryWarningDays)
        Prompter::instance().message(TseExpiryWarning());

    // Each of the three must be 1: a sum of 3 would pass an uninitialised TSE reporting 1, 0, 2.
    if (info.ersInterfaceActive != 1 || info.initializationState != 1 || info.selfTestPassed != 1) {
        // The three flags are printed side by side, so the 1, 0, 2 case reads "Fehler
        // TSE-Check:102".
        TseReport(QStringLiteral("Fehler TSE-Check:") + QString::number(info.ersInterfaceActive) +
                  QString::number(info.initializationState) + QString::number(info.selfTestPassed));
        return false;
    }
    // The clock is set only after the status check has passed.
    if (failed(tse.SetTime(Clock::instance().now()), "Fehler settime:")) return false;

    state.publicKey = tse.PublicKeyBase64();
    if (state.publicKey.isEmpty()) {
        TseReport(QStringLiteral("Fehler :Es wurde kein Public Key gefunden!"));
        return false;
    }
    state.serialNumber = tse.SerialNumberHex();
    if (state.serialNumber.isEmpty()) {
        TseReport(QStringLiteral("Fehler :Es wurde keine Seriennummer gefunden!"));
        return false;
    }
    // A failure here is only audited; unlike the other steps, it neither shows a message nor ends
    // the start.
    if (const int rc = tse.CtssEnable(); rc != 0)
        TseAudit(QStringLiteral("Fehler tse_ctss_enable:") + ErrorName(rc));

    state.certificate = tse.LogMessageCertificate();
    if (state.certificate.isEmpty()) {
        TseReport(QStringLiteral("Fehler :Es wurde kein Zertifikat gefunden!"));
        return false;
    }
    return true;
}
} // namespace

QString TseExpiryWarning() {
    return QStringLiteral("TSE-Karte läuft in ein paar Tagen ab!\rExportieren Sie die TSE-Daten und\r"
                          "kaufen Sie eine neue TSE Einheit.");
}

QString TseMountPoint(const QString& driveLetter) {
    const QString letter = driveLetter.trimmed();
    // After trimming, " e " still counts as a single letter and maps to its drive folder.
    if (letter.size() == 1 && letter.at(0).isLetter()) return ProgramFolder::driveFolder(letter.at(0));
    return letter + QLatin1Char(':');
}

bool RunTseStart(TTSESwissBit& tse, TseState& state, const QString& pin, TseStartHost& host) {
    const QString drive = FindDriveWithFile(QStringLiteral("TSE_COMM.DAT"));
    // When no drive with TSE_COMM.DAT is found, the stored drive letter stays.
    if (!drive.isEmpty()) state.driveLetter = drive;
    state.settingsEnabled = true;
    state.caption = TseStateNotOk;
    host.showState(state);

    WaitWindow wait(host, QStringLiteral("TSE wird geladen"));
    const bool ok = startSteps(tse, state, pin, host);
    // Closed explicitly so the final state is shown after the wait window is gone.
    wait.close();
    if (ok) {
        state.caption = TseStateOk;
        state.settingsEnabled = false;
    }
    host.showState(state);
    // On failure the state shown keeps "TSE NICHT OK" with the settings enabled, and nothing is
    // saved or audited here.
    if (!ok) return false;
    host.saveSettings();
    TseAudit(QStringLiteral("TSE gestartet"));
    return true;
}
