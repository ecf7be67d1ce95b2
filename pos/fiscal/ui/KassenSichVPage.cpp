/*
 * Builds the "TSE-KassenSichV" page: the German mode switch, the TSE settings panel, the fields
 * filled from the TSE state, "TSE initialisieren" and a tab widget holding the DSFinV-K and TSE
 * export panels. Ordinary settings go to the sale window settings on each change. The PIN and the
 * secret fields go to TseCredentials instead. m_loading and a signal blocker keep loadSettings
 * from writing the values it fills in. visitShown reloads this page and both export panels, then
 * shows the installed fiscal modes' TSE state over the loaded values.
 */
#include "KassenSichVPage.h"
#include "ApplicationErrors.h"
#include "DsfinvkExportPanel.h"
#include "FiscalModes.h"
#include "MainWindowSettings.h"
#include "TseCredentials.h"
#include "TseExportPanel.h"
#include "kassensichv/TseStart.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Switching the German mode on also stores kCashBook as true; switching it off leaves kCashBook as
// it is.
const QString kSwitch = QStringLiteral("sw_kassensichv.StateOn");
const QString kCashBook = QStringLiteral("sw_kassenbuch.StateOn");

QPlainTextEdit* memo(const char* name, QWidget* parent) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setReadOnly(true);
    m->setMaximumHeight(80);
    return m;
}

// Sets the object name and returns the same pointer, so a widget can be created, named and
// assigned in one expression.
template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

// A text field stored under "<name>.Text" as it is edited.
QLineEdit* storedField(const char* name, QWidget* parent) {
    // The key is derived from the object name, so "ed_kassenID2" is stored under
    // "ed_kassenID2.Text", the same key loadSettings reads. textEdited ignores setText, so loading
    // the field never stores it again.
    auto* e = named(new QLineEdit(parent), name);
    QObject::connect(e, &QLineEdit::textEdited, e,
                     [key = QLatin1String(name) + QStringLiteral(".Text")](const QString& text) {
                         saleWindowSettings().setValue(key, text);
                     });
    return e;
}
// A TSE credential the till keeps for the TSE's set-up (PUK, time-administration PIN, password): kept
// in the credentials file only the till's user may read, never shown. The field stays empty;
// a value typed is stored when the field is left and the field cleared again.
QLineEdit* secretField(const char* name, QWidget* parent) {
    auto* e = named(new QLineEdit(parent), name);
    e->setEchoMode(QLineEdit::Password);
    e->setPlaceholderText(QStringLiteral("unverändert"));
    // editingFinished fires on Return or when focus leaves the field. Leaving an empty field keeps
    // the stored credential, so "unverändert" holds.
    QObject::connect(e, &QLineEdit::editingFinished, e,
                     [e, key = QLatin1String(name) + QStringLiteral(".Text")] {
                         if (e->text().isEmpty()) return;
                         TseCredentials::setValue(key, e->text());
                         // Clearing after storing means the credential never stays in the widget.
                         e->clear();
                     });
    return e;
}
} // namespace

KassenSichVPage::KassenSichVPage(QWidget* parent)
    : SalePage(QStringLiteral("ts_kassensichv"), QStringLiteral("TSE-KassenSichV"), parent) {
    auto* layout = new QVBoxLayout(scrollingBody());
    // The label starts as TseStateNotOk until showTseState sets the state's caption.
    lbl_tsestatus = named(new QLabel(TseStateNotOk, this), "lbl_tsestatus");
    layout->addWidget(lbl_tsestatus);
    sw_kassensichv = named(new QCheckBox(QStringLiteral("TSE deaktiviert"), this), "sw_kassensichv");
    layout->addWidget(sw_kassensichv);

    // Grouping the settings in pnl_tse lets showTseState and revealTseSettings enable or disable
    // them together.
    pnl_tse = named(new QWidget(this), "pnl_tse");
    auto* form = new QFormLayout(pnl_tse);
    form->setContentsMargins(0, 0, 0, 0);
    ed_kassenID2 = storedField("ed_kassenID2", pnl_tse);
    form->addRow(QStringLiteral("Kassen ID"), ed_kassenID2);
    ed_laufwerk = storedField("ed_laufwerk", pnl_tse);
    // One character only; showTseState overwrites it with the state's drive letter.
    ed_laufwerk->setMaxLength(1);
    form->addRow(QStringLiteral("Laufwerk"), ed_laufwerk);
    // Unlike the secret fields, the PIN is loaded back from TseCredentials, and the connection
    // further down stores it on every keystroke.
    ed_pin = named(new QLineEdit(pnl_tse), "ed_pin");
    ed_pin->setEchoMode(QLineEdit::Password);
    ed_pin->setProperty("keypad", "digits"); // the on-screen keypad opens when it is touched
    form->addRow(QStringLiteral("PIN"), ed_pin);
    ed_puk = secretField("ed_puk", pnl_tse);
    ed_puk->setProperty("keypad", "digits");
    form->addRow(QStringLiteral("PUK"), ed_puk);
    ed_zeitpin = secretField("ed_zeitpin", pnl_tse);
    ed_zeitpin->setProperty("keypad", "digits");
    form->addRow(QStringLiteral("Zeit-PIN"), ed_zeitpin);
    ed_passwort = secretField("ed_passwort", pnl_tse);
    form->addRow(QStringLiteral("Passwort"), ed_passwort);
    ed_algorithmus = named(new QComboBox(pnl_tse), "ed_algorithmus");
    // The chosen algorithm is stored by its text. loadSettings finds it with findText and falls
    // back to the first item when the text is not in this list.
    ed_algorithmus->addItems({QStringLiteral("ecdsa-plain-SHA384"), QStringLiteral("ecdsa-plain-SHA256"),
                              QStringLiteral("ecdsa-with-SHA384"), QStringLiteral("ecdsa-with-SHA256")});
    form->addRow(QStringLiteral("Algorithmus"), ed_algorithmus);
    cb_zeitaktualisieren =
        named(new QCheckBox(QStringLiteral("Zeit aktualisieren"), pnl_tse), "cb_zeitaktualisieren");
    ed_zeitaktualisieren = named(new QSpinBox(pnl_tse), "ed_zeitaktualisieren");
    // QSpinBox clamps any value set outside this range, so a stored 0 loads as 1 ms.
    ed_zeitaktualisieren->setRange(1, 3600000);
    ed_zeitaktualisieren->setSuffix(QStringLiteral(" ms"));
    form->addRow(cb_zeitaktualisieren, ed_zeitaktualisieren);
    cb_fehlfunktionaufrechnung =
        named(new QCheckBox(QStringLiteral("Fehlfunktion andrucken"), pnl_tse), "cb_fehlfunktionaufrechnung");
    form->addRow(cb_fehlfunktionaufrechnung);
    tb_qrcode2 = named(new QSlider(Qt::Horizontal, pnl_tse), "tb_qrcode2");
    tb_qrcode2->setRange(1, 4);
    tb_qrcode2->setPageStep(1);
    form->addRow(QStringLiteral("QR-Code Größe"), tb_qrcode2);
    cb_errorlevel = named(new QComboBox(pnl_tse), "cb_errorlevel");
    // Four levels with indexes 0 to 3. loadSettings falls back to index 1 for any other stored
    // index.
    cb_errorlevel->addItems({QStringLiteral("L  (lowest)"), QStringLiteral("M"), QStringLiteral("Q"),
                             QStringLiteral("H (highest)")});
    form->addRow(QStringLiteral("Fehlerkorrektur"), cb_errorlevel);
    layout->addWidget(pnl_tse);

    auto* read = new QFormLayout;
    // The read-only fields below are filled only by showTseState.
    dt_ablaufatum = named(new QDateTimeEdit(this), "dt_ablaufatum");
    dt_ablaufatum->setReadOnly(true);
    read->addRow(QStringLiteral("Zertifikat gültig bis"), dt_ablaufatum);
    pb_speicher_tse = named(new QProgressBar(this), "pb_speicher_tse");
    read->addRow(QStringLiteral("Speicher"), pb_speicher_tse);
    ed_seriennummer = named(new QLineEdit(this), "ed_seriennummer");
    ed_seriennummer->setReadOnly(true);
    read->addRow(QStringLiteral("Seriennummer"), ed_seriennummer);
    layout->addLayout(read);
    me_publickey = memo("me_publickey", this);
    me_zertifikat = memo("me_zertifikat", this);
    layout->addWidget(new QLabel(QStringLiteral("Public Key"), this));
    layout->addWidget(me_publickey);
    layout->addWidget(new QLabel(QStringLiteral("Zertifikat"), this));
    layout->addWidget(me_zertifikat);
    btn_neuekarte2 = named(new QPushButton(QStringLiteral("TSE initialisieren"), this), "btn_neuekarte2");
    layout->addWidget(btn_neuekarte2, 0, Qt::AlignLeft);

    // The exports for the tax audit.
    pc_export = named(new QTabWidget(this), "pc_export");
    m_dsfinvkExport = new DsfinvkExportPanel(pc_export);
    pc_export->addTab(m_dsfinvkExport, QStringLiteral("Export DSFinV-K"));
    m_tseExport = new TseExportPanel(pc_export);
    pc_export->addTab(m_tseExport, QStringLiteral("Export TSE"));
    layout->addWidget(pc_export);
    layout->addStretch(1);

    // Not guarded by m_loading: loadSettings blocks this checkbox's signals instead, so loading
    // never stores the switch or forces the cash book on.
    connect(sw_kassensichv, &QCheckBox::toggled, this, [](bool on) {
        saleWindowSettings().setValue(kSwitch, on);
        if (on) saleWindowSettings().setValue(kCashBook, true); // the German mode keeps a cash book
    });
    connect(ed_pin, &QLineEdit::textEdited, this,
            [](const QString& pin) { TseCredentials::setValue(QStringLiteral("ed_pin.Text"), pin); });
    // These signals also fire for the values loadSettings sets. Without the guard, a corrected
    // value would overwrite the stored one; for example, a stored QR size of 7 would be written
    // back as 4.
    connect(ed_algorithmus, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (!m_loading) saleWindowSettings().setValue(QStringLiteral("ed_algorithmus.Text"), text);
    });
    connect(cb_zeitaktualisieren, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading) saleWindowSettings().setValue(QStringLiteral("cb_zeitaktualisieren.Checked"), on);
    });
    connect(ed_zeitaktualisieren, &QSpinBox::valueChanged, this, [this](int ms) {
        if (!m_loading) saleWindowSettings().setValue(QStringLiteral("ed_zeitaktualisieren.Value"), ms);
    });
    connect(cb_fehlfunktionaufrechnung, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading)
            saleWindowSettings().setValue(QStringLiteral("cb_fehlfunktionaufrechnung.Checked"), on);
    });
    connect(tb_qrcode2, &QSlider::valueChanged, this, [this](int size) {
        if (!m_loading) saleWindowSettings().setValue(QStringLiteral("tb_qrcode2.Position"), size);
    });
    connect(cb_errorlevel, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_loading) saleWindowSettings().setValue(QStringLiteral("cb_errorlevel.ItemIndex"), index);
    });
    connect(btn_neuekarte2, &QPushButton::clicked, this, &KassenSichVPage::btn_neuekarte2Click);

    // The time-update and malfunction options stay hidden until revealTseSettings shows them.
    for (QWidget* option :
         {static_cast<QWidget*>(cb_zeitaktualisieren), static_cast<QWidget*>(ed_zeitaktualisieren),
          static_cast<QWidget*>(cb_fehlfunktionaufrechnung)})
        option->hide();
    loadSettings();
}

void KassenSichVPage::loadSettings() {
    m_loading = true;
    const WindowSettings& s = saleWindowSettings();
    {
        // The blocker lives only within this block, so later signals are not affected.
        const QSignalBlocker block(sw_kassensichv);
        sw_kassensichv->setChecked(s.checked(kSwitch));
    }
    ed_kassenID2->setText(s.text(QStringLiteral("ed_kassenID2.Text")));
    ed_laufwerk->setText(s.text(QStringLiteral("ed_laufwerk.Text")));
    ed_pin->setText(TseCredentials::value(QStringLiteral("ed_pin.Text")));
    // findText returns -1 for an unknown or empty text, and std::max turns that into index 0.
    const int algorithm = ed_algorithmus->findText(s.text(QStringLiteral("ed_algorithmus.Text")).trimmed());
    ed_algorithmus->setCurrentIndex(std::max(algorithm, 0));
    cb_zeitaktualisieren->setChecked(s.checked(QStringLiteral("cb_zeitaktualisieren.Checked")));
    ed_zeitaktualisieren->setValue(s.number(QStringLiteral("ed_zeitaktualisieren.Value")));
    cb_fehlfunktionaufrechnung->setChecked(s.checked(QStringLiteral("cb_fehlfunktionaufrechnung.Checked")));
    // Out-of-range sizes are pulled into 1 to 4: a stored 0 becomes 1 and a stored 9 becomes 4.
    tb_qrcode2->setValue(qBound(1, s.number(QStringLiteral("tb_qrcode2.Position")), 4));
    const int level = s.number(QStringLiteral("cb_errorlevel.ItemIndex"));
    // For example, a stored 5 or -1 gives index 1 ("M").
    cb_errorlevel->setCurrentIndex(level >= 0 && level <= 3 ? level : 1);
    m_loading = false;
}

void KassenSichVPage::revealTseSettings() {
    m_revealed = true;
    // With the German mode installed, the state is unlocked and then shown, so the switch and the
    // panel follow its settingsEnabled. Without it, both are enabled directly.
    if (FiscalModes* fiscal = FiscalModes::installed(); fiscal && fiscal->kassenSichV()) {
        fiscal->kassenSichV()->state().unlock();
        showTseState(fiscal->kassenSichV()->state());
    } else {
        sw_kassensichv->setEnabled(true);
        pnl_tse->setEnabled(true);
    }
    for (QWidget* option :
         {static_cast<QWidget*>(cb_zeitaktualisieren), static_cast<QWidget*>(ed_zeitaktualisieren),
          static_cast<QWidget*>(cb_fehlfunktionaufrechnung)})
        option->show();
}

void KassenSichVPage::showSwitchCaption() {
    // After the start: whether the German mode runs.
    sw_kassensichv->setText(saleWindowSettings().checked(kSwitch) ? QStringLiteral("TSE aktiviert")
                                                                  : QStringLiteral("TSE deaktiviert"));
}

void KassenSichVPage::showTseState(const TseState& state) {
    lbl_tsestatus->setText(state.caption);
    sw_kassensichv->setEnabled(state.settingsEnabled);
    pnl_tse->setEnabled(state.settingsEnabled);
    ed_laufwerk->setText(state.driveLetter);
    // An invalid expiry leaves the previous date in the field.
    if (state.certificateExpiration.isValid()) dt_ablaufatum->setDateTime(state.certificateExpiration);
    // The bar counts in thousands: capacities beyond the range of an int still show.
    pb_speicher_tse->setMaximum(static_cast<int>(std::max<qint64>(state.capacity / 1000, 1)));
    pb_speicher_tse->setValue(static_cast<int>(state.size / 1000));
    me_publickey->setPlainText(state.publicKey);
    ed_seriennummer->setText(state.serialNumber);
    me_zertifikat->setPlainText(state.certificate);
    showSwitchCaption();
}

void KassenSichVPage::visitShown() {
    // Settings load first, so the TSE state shown afterwards overrides the fields it carries, such
    // as the drive letter.
    loadSettings();
    m_dsfinvkExport->loadSettings();
    m_tseExport->loadSettings();
    FiscalModes* fiscal = FiscalModes::installed();
    if (fiscal && fiscal->kassenSichV()) showTseState(fiscal->kassenSichV()->state());
}

void KassenSichVPage::btn_neuekarte2Click() {
    FiscalModes* fiscal = FiscalModes::installed();
    // Without installed fiscal modes or a start host, the click does nothing.
    if (!fiscal || !m_startHost) return;
    try {
        fiscal->startTse(*m_startHost);
    } catch (const std::exception& e) {
        // The wait window is closed before the error is reported.
        m_startHost->closeWait();
        HandleApplicationError(e);
    }
    // The state is shown after both a successful and a failed start.
    if (fiscal->kassenSichV()) showTseState(fiscal->kassenSichV()->state());
}
