/*
 * Builds the "RKSV 2017" page: the Austrian mode switch, the Kassen-ID, the user key shown only
 * after the owner's PIN, the card's certificate fields and texts, the QR-code size and "neue
 * Karte". Edits are written to the sale window settings, and m_loading stops loadSettings from
 * writing back the values it sets. loadSettings shows the stored values, and showCard replaces
 * them with the installed fiscal modes' card. runZeroReceipts passes an adapter between the page
 * and the table's host to RksvZeroReceipts. For the length of the run, the receipt's modes are
 * installed into FiscalModes.
 */
#include "RksvPage.h"
#include "FiscalModes.h"
#include "Login.h"
#include "MainWindowSettings.h"
#include "RksvCardChecks.h"
#include "RksvMessages.h"
#include "RksvZeroReceipts.h"
#include "Tdm_datenbank.h"
#include "Tfrm_nullbelegwaehlen.h"
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {
const QString kRksv = QStringLiteral("sw_rksv2017.StateOn");
// Read so that the card-reader label also shows when only the German mode is on.
const QString kKassenSichV = QStringLiteral("sw_kassensichv.StateOn");
const QString kKassenId = QStringLiteral("ed_kassenID.Text");
// The Kassen-ID field's enabled state is persisted: setKassenIdEnabled writes it and loadSettings
// restores it.
const QString kKassenIdEnabled = QStringLiteral("ed_kassenID.Enabled");
const QString kQrSize = QStringLiteral("tb_qrcode.Position");

QLineEdit* readOnlyField(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    return e;
}

QPlainTextEdit* memo(const char* name, QWidget* parent) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setReadOnly(true);
    m->setMaximumHeight(90);
    return m;
}

// "0 Belege" speaks to the page for the Kassen-ID and the choice, to the window for its table.
class ZeroReceiptHost : public RksvZeroReceiptHost {
public:
    // Holds references only. It is created inside runZeroReceipts and must not outlive the page or
    // the table host.
    ZeroReceiptHost(RksvPage& page, RksvZeroReceiptHost& table) : m_page(page), m_table(table) {}
    // The Kassen-ID lock goes to the page, which also stores it. Table questions and booking go to
    // the table's host, and the kind is chosen in a dialog parented to the page.
    void setKassenIdEnabled(bool enabled) override { m_page.setKassenIdEnabled(enabled); }
    bool tableHasPositions() override { return m_table.tableHasPositions(); }
    std::optional<RksvZeroKind> chooseKind() override { return Tfrm_nullbelegwaehlen::choose(&m_page); }
    void appendPosition(const ArticleRecord& article) override { m_table.appendPosition(article); }
    bool book() override { return m_table.book(); }

private:
    RksvPage& m_page;
    RksvZeroReceiptHost& m_table;
};

// The zero receipt's modes reach the signing for the duration of its booking, and never longer.
struct ZeroModesInstalled {
    FiscalModes* fiscal;
    // The destructor clears the pointer, so the modes are removed even when the run throws. The
    // modes object must outlive this guard.
    ZeroModesInstalled(FiscalModes* f, const RksvZeroReceiptModes& modes) : fiscal(f) {
        if (fiscal) fiscal->setZeroReceiptModes(&modes);
    }
    ~ZeroModesInstalled() {
        if (fiscal) fiscal->setZeroReceiptModes(nullptr);
    }
};
} // namespace

RksvPage::RksvPage(QWidget* parent) : SalePage(QStringLiteral("ts_rksv"), QStringLiteral("RKSV 2017"), parent) {
    auto* layout = new QVBoxLayout(this);
    // The reader label starts with the waiting text until showCard sets the card's caption.
    lbl_kartenleseratrust = new QLabel(RksvText::readerWaiting, this);
    lbl_kartenleseratrust->setObjectName(QStringLiteral("lbl_kartenleseratrust"));
    layout->addWidget(lbl_kartenleseratrust);

    auto* form = new QFormLayout;
    sw_rksv2017 = new QCheckBox(QStringLiteral("RKSV 2017"), this);
    sw_rksv2017->setObjectName(QStringLiteral("sw_rksv2017"));
    form->addRow(sw_rksv2017);
    ed_kassenID = new QLineEdit(this);
    ed_kassenID->setObjectName(QStringLiteral("ed_kassenID"));
    form->addRow(QStringLiteral("Kassen ID"), ed_kassenID);
    // The key encrypts the register's turnover counter: it shows only after the owner's PIN.
    ed_benutzerschluessel = readOnlyField("ed_benutzerschluessel", this);
    // The field stays empty while the key is hidden; m_userKey holds the actual value.
    ed_benutzerschluessel->setPlaceholderText(QStringLiteral("verborgen"));
    btn_schluesselanzeigen = new QPushButton(QStringLiteral("Schlüssel anzeigen"), this);
    btn_schluesselanzeigen->setObjectName(QStringLiteral("btn_schluesselanzeigen"));
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(ed_benutzerschluessel, 1);
    keyRow->addWidget(btn_schluesselanzeigen);
    form->addRow(QStringLiteral("Benutzerschlüssel (AES)"), keyRow);
    ed_zertifikatseriennummer = readOnlyField("ed_zertifikatseriennummer", this);
    form->addRow(QStringLiteral("Zertifikat-Seriennummer"), ed_zertifikatseriennummer);
    ed_zertifikatseriennummerhex = readOnlyField("ed_zertifikatseriennummerhex", this);
    form->addRow(QStringLiteral("Seriennummer (hex)"), ed_zertifikatseriennummerhex);
    ed_zda = readOnlyField("ed_zda", this);
    // Hidden, but still filled by loadSettings and showCard.
    ed_zda->hide();
    lbl_kartengueltigkeit = new QLabel(this);
    lbl_kartengueltigkeit->setObjectName(QStringLiteral("lbl_kartengueltigkeit"));
    form->addRow(QStringLiteral("Karte gültig bis"), lbl_kartengueltigkeit);
    tb_qrcode = new QSlider(Qt::Horizontal, this);
    tb_qrcode->setObjectName(QStringLiteral("tb_qrcode"));
    tb_qrcode->setRange(1, 4);
    tb_qrcode->setPageStep(1);
    tb_qrcode->setTickPosition(QSlider::TicksBelow);
    form->addRow(QStringLiteral("QR-Code Größe"), tb_qrcode);
    layout->addLayout(form);

    me_Signaturzertifikat = memo("me_Signaturzertifikat", this);
    me_Zertifizierungsstellen = memo("me_Zertifizierungsstellen", this);
    me_kartengueltigkeit = memo("me_kartengueltigkeit", this);
    // Hidden; the card's validity is shown through lbl_kartengueltigkeit instead.
    me_kartengueltigkeit->hide();
    layout->addWidget(new QLabel(QStringLiteral("Signaturzertifikat"), this));
    layout->addWidget(me_Signaturzertifikat);
    layout->addWidget(new QLabel(QStringLiteral("Zertifizierungsstellen"), this));
    layout->addWidget(me_Zertifizierungsstellen);
    btn_neuekarte = new QPushButton(QStringLiteral("neue Karte"), this);
    btn_neuekarte->setObjectName(QStringLiteral("btn_neuekarte"));
    layout->addWidget(btn_neuekarte, 0, Qt::AlignLeft);
    layout->addStretch(1);

    connect(sw_rksv2017, &QCheckBox::toggled, this, [this](bool on) {
        // loadSettings sets the checkbox with m_loading on and then calls showReaderLabel itself,
        // so nothing is stored during loading.
        if (m_loading) return;
        saleWindowSettings().setValue(kRksv, on);
        showReaderLabel();
    });
    // textEdited ignores setText, so loading the Kassen-ID does not store it again.
    connect(ed_kassenID, &QLineEdit::textEdited, this,
            [](const QString& text) { saleWindowSettings().setValue(kKassenId, text); });
    connect(tb_qrcode, &QSlider::valueChanged, this, [this](int size) {
        if (!m_loading) saleWindowSettings().setValue(kQrSize, size);
    });
    connect(btn_neuekarte, &QPushButton::clicked, this, &RksvPage::btn_neuekarteClick);
    connect(btn_schluesselanzeigen, &QPushButton::clicked, this, &RksvPage::btn_schluesselanzeigenClick);
    loadSettings();
}

void RksvPage::loadSettings() {
    m_loading = true;
    const WindowSettings& s = saleWindowSettings();
    sw_rksv2017->setChecked(s.checked(kRksv));
    ed_kassenID->setText(s.text(kKassenId));
    ed_kassenID->setEnabled(s.checked(kKassenIdEnabled));
    // After visitShown, m_keyShown is false: the field stays empty, and the button is enabled only
    // if a key is stored.
    showUserKey(s.text(QStringLiteral("ed_benutzerschluessel.Text")));
    ed_zertifikatseriennummer->setText(s.text(QStringLiteral("ed_zertifikatseriennummer.Text")));
    ed_zertifikatseriennummerhex->setText(s.text(QStringLiteral("ed_zertifikatseriennummerhex.Text")));
    ed_zda->setText(s.text(QStringLiteral("ed_zda.Text")));
    // Stored sizes outside 1 to 4 are bounded, so 0 loads as 1.
    tb_qrcode->setValue(qBound(1, s.number(kQrSize), 4));
    m_loading = false;
    // Called after m_loading is cleared, once the checkbox holds the stored value.
    showReaderLabel();
}

void RksvPage::showReaderLabel() {
    lbl_kartenleseratrust->setVisible(saleWindowSettings().checked(kRksv) ||
                                      saleWindowSettings().checked(kKassenSichV));
}

void RksvPage::showCard(const RksvCardState& card) {
    // The card's values replace the loaded ones on screen but are not stored here;
    // btn_neuekarteClick stores them through storeCardSettings.
    lbl_kartenleseratrust->setText(card.readerCaption);
    showUserKey(card.userKey);
    ed_zertifikatseriennummer->setText(card.certSerial);
    ed_zertifikatseriennummerhex->setText(card.certSerialHex);
    ed_zda->setText(card.zda);
    me_Signaturzertifikat->setPlainText(card.certificateText);
    me_Zertifizierungsstellen->setPlainText(card.authoritiesText);
    me_kartengueltigkeit->setPlainText(card.validityText);
    lbl_kartengueltigkeit->setText(card.validityShown);
    showReaderLabel();
}

void RksvPage::showUserKey(const QString& key) {
    m_userKey = key;
    // With a key and no PIN yet, the field is empty and the button enabled. After the PIN, the key
    // shows and the button is disabled. An empty key leaves the button disabled.
    ed_benutzerschluessel->setText(m_keyShown ? key : QString());
    btn_schluesselanzeigen->setEnabled(!m_keyShown && !key.isEmpty());
}

void RksvPage::btn_schluesselanzeigenClick() {
    // When AskOwnerPin fails, nothing changes and the key stays hidden.
    if (m_keyShown || !AskOwnerPin()) return;
    m_keyShown = true;
    showUserKey(m_userKey);
}

void RksvPage::visitShown() {
    m_keyShown = false; // each visit asks again
    // Settings load before the card is shown, so the card's fields win.
    loadSettings();
    if (FiscalModes* fiscal = FiscalModes::installed()) showCard(fiscal->card());
}

void RksvPage::setKassenIdEnabled(bool enabled) {
    ed_kassenID->setEnabled(enabled);
    // Stored so that the next loadSettings restores the same lock.
    saleWindowSettings().setValue(kKassenIdEnabled, enabled);
}

bool RksvPage::runZeroReceipts(RksvZeroReceiptHost& table) {
    ZeroReceiptHost host(*this, table);
    // Local order matters: installed is destroyed before zero, so the modes are removed from
    // FiscalModes while zero still exists.
    RksvZeroReceipts zero(Tdm_datenbank::instance(), host);
    ZeroModesInstalled installed(FiscalModes::installed(), zero.modes());
    // The Kassen-ID comes from the stored setting, which each edit of the field keeps up to date.
    return zero.run(saleWindowSettings().text(kKassenId));
}

void RksvPage::btn_neuekarteClick() {
    FiscalModes* fiscal = FiscalModes::installed();
    // Both installed fiscal modes and an open database are needed; otherwise the click does
    // nothing.
    if (!fiscal || !Tdm_datenbank::exists()) return;
    fiscal->card().kassenId = saleWindowSettings().text(kKassenId); // as edited on the page
    RksvNewCard(fiscal->card(), Tdm_datenbank::instance());
    // After RksvNewCard has worked on the card, its settings are stored and the card is shown.
    FiscalModes::storeCardSettings(fiscal->card());
    showCard(fiscal->card());
}
