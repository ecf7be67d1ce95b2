#pragma once
#include <QDateTime>
#include <QString>

class TTSESwissBit;

inline const QString TseStateOk = QStringLiteral("TSE OK");
inline const QString TseStateNotOk = QStringLiteral("TSE NICHT OK");

// What the sale window's TSE page shows, kept in core: the state caption, whether the TSE settings
// and the mode switch may be changed, and what the start read from the TSE.
struct TseState {
    QString caption = TseStateNotOk;        // lbl_kartenleseratrust
    bool settingsEnabled = true;            // TSE settings panel and the KassenSichV switch
    bool maintenanceOptionsVisible = false; // time-update options and the malfunction option

    QString driveLetter = QStringLiteral("E");                // ed_laufwerk
    QString clientId = QStringLiteral("KASSE1");              // ed_kassenID2
    QString algorithm = QStringLiteral("ecdsa-plain-SHA384"); // ed_algorithmus

    QDateTime certificateExpiration; // dt_ablaufatum
    qint64 capacity = 0;             // pb_speicher_tse maximum
    qint64 size = 0;                 // pb_speicher_tse position
    QString publicKey;               // me_publickey (base64)
    QString serialNumber;            // ed_seriennummer (hexadecimal)
    QString certificate;             // me_zertifikat

    // The caption, trimmed, reads exactly "TSE OK".
    bool ok() const { return caption.trimmed() == TseStateOk; }
    // Shift+F2 in the sale window: the switch and the settings can be changed again, and the
    // time-update and malfunction options show.
    void unlock() {
        settingsEnabled = true;
        maintenanceOptionsVisible = true;
    }
};

// What the TSE start needs from the windows. The sale window implements it.
class TseStartHost {
public:
    virtual ~TseStartHost() = default;
    virtual void showWait(const QString& text) = 0; // the wait window with its text
    virtual void closeWait() = 0;
    // The state changed (drive letter found, lock, fields read, caption): show it.
    virtual void showState(const TseState& state) = 0;
    // After a successful start: the sale window's stored settings are saved.
    virtual void saveSettings() = 0;
};

// Days before the certificate's expiry from which the start warns.
inline constexpr int TseExpiryWarningDays = 20;
QString TseExpiryWarning();

// The folder a drive letter stands for (the till's drive mapping); any other text is passed as it is.
QString TseMountPoint(const QString& driveLetter);

// "TSE initialisieren": finds the TSE drive, initialises the TSE (skipped when already done), runs
// its self-test, logs in with the PIN, enables its interfaces, reads and checks its information,
// sets its clock and reads key, serial number and certificate. Every failure is shown, written to
// the audit log and ends the start with false; the state then stays "TSE NICHT OK". Success: "TSE OK",
// settings locked and saved, audit "TSE gestartet". An entry point the library lacks raises
// ETestException (the wait window is closed, nothing is audited).
bool RunTseStart(TTSESwissBit& tse, TseState& state, const QString& pin, TseStartHost& host);
