#pragma once
#include "SalePage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class RksvZeroReceiptHost;
struct RksvCardState;

// The page "RKSV 2017": the Austrian mode's switch and Kassen-ID, the card's fields and texts as the
// start checks read them, the card-reader label, the QR-code size and "neue Karte". The signing
// itself is FiscalModes' work; the page only shows and stores the sale window's settings.
class RksvPage : public SalePage {
    Q_OBJECT
public:
    explicit RksvPage(QWidget* parent = nullptr);

    // The card's state: reader label, fields, certificate texts and validity.
    void showCard(const RksvCardState& card);
    // The stored settings into the controls and the installed fiscal modes' card.
    void visitShown() override;

    // "0 Belege" on the window's current table: the Kassen-ID checks lock or unlock ed_kassenID, the
    // kind comes from Tfrm_nullbelegwaehlen, and the receipt is booked through the table's host while
    // the installed fiscal modes sign it with its modes. True when a zero receipt was booked.
    bool runZeroReceipts(RksvZeroReceiptHost& table);
    void setKassenIdEnabled(bool enabled);

    // "neue Karte": the card's fields are emptied (the next start reads them again).
    void btn_neuekarteClick();
    // "Schlüssel anzeigen": the register's AES key shows only after the owner's PIN, until the next visit.
    void btn_schluesselanzeigenClick();

private:
    void loadSettings();
    void showReaderLabel();
    void showUserKey(const QString& key);

    QCheckBox* sw_rksv2017 = nullptr;
    QLineEdit* ed_kassenID = nullptr;
    QLineEdit* ed_benutzerschluessel = nullptr;
    QLineEdit* ed_zertifikatseriennummer = nullptr;
    QLineEdit* ed_zertifikatseriennummerhex = nullptr;
    QLineEdit* ed_zda = nullptr;
    QSlider* tb_qrcode = nullptr;
    QLabel* lbl_kartenleseratrust = nullptr;
    QLabel* lbl_kartengueltigkeit = nullptr;
    QPlainTextEdit* me_Signaturzertifikat = nullptr;
    QPlainTextEdit* me_Zertifizierungsstellen = nullptr;
    QPlainTextEdit* me_kartengueltigkeit = nullptr;
    QPushButton* btn_neuekarte = nullptr;
    QPushButton* btn_schluesselanzeigen = nullptr;
    QString m_userKey;       // the key the field stands for
    bool m_keyShown = false; // the owner's PIN was given on this visit
    bool m_loading = false;
};
