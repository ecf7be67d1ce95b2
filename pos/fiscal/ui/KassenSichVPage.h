#pragma once
#include "SalePage.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class TseExportPanel;
class DsfinvkExportPanel;
class QWidget;
class TseStartHost;
struct TseState;

// The page "TSE-KassenSichV": the German mode's switch, the TSE settings, what the TSE start read
// (certificate expiry, storage, public key, serial number, certificate) and "TSE initialisieren".
// The TSE itself is the installed fiscal modes' (FiscalModes); the page shows and stores settings.
class KassenSichVPage : public SalePage {
    Q_OBJECT
public:
    explicit KassenSichVPage(QWidget* parent = nullptr);
    // Shift+F2 pressed: the mode switch and the TSE settings can be operated, and the time-update and
    // malfunction options show.
    void revealTseSettings();
    bool tseSettingsRevealed() const { return m_revealed; }

    // The windows the TSE start speaks through (the wait window); set by the till's installation.
    void setStartHost(TseStartHost* host) { m_startHost = host; }
    // The TSE state: caption, lock, the fields read by the start.
    void showTseState(const TseState& state);
    void visitShown() override;
    // "TSE initialisieren".
    void btn_neuekarte2Click();
    DsfinvkExportPanel* dsfinvkExport() const { return m_dsfinvkExport; }

private:
    void loadSettings();
    void showSwitchCaption();

    bool m_revealed = false;
    bool m_loading = false;
    TseStartHost* m_startHost = nullptr;
    QCheckBox* sw_kassensichv = nullptr;
    QWidget* pnl_tse = nullptr;
    QLabel* lbl_tsestatus = nullptr;
    QLineEdit* ed_kassenID2 = nullptr;
    QLineEdit* ed_laufwerk = nullptr;
    QLineEdit* ed_pin = nullptr;
    QLineEdit* ed_puk = nullptr;
    QLineEdit* ed_zeitpin = nullptr;
    QLineEdit* ed_passwort = nullptr;
    QComboBox* ed_algorithmus = nullptr;
    QCheckBox* cb_zeitaktualisieren = nullptr;
    QSpinBox* ed_zeitaktualisieren = nullptr;
    QCheckBox* cb_fehlfunktionaufrechnung = nullptr;
    QSlider* tb_qrcode2 = nullptr;
    QComboBox* cb_errorlevel = nullptr;
    QDateTimeEdit* dt_ablaufatum = nullptr;
    QProgressBar* pb_speicher_tse = nullptr;
    QPlainTextEdit* me_publickey = nullptr;
    QLineEdit* ed_seriennummer = nullptr;
    QPlainTextEdit* me_zertifikat = nullptr;
    QPushButton* btn_neuekarte2 = nullptr;
    QTabWidget* pc_export = nullptr;
    TseExportPanel* m_tseExport = nullptr;
    DsfinvkExportPanel* m_dsfinvkExport = nullptr;
};
