/*
 * Builds the cash-book page in three tabs: the list of a period with its balances and an entry
 * panel for deposits and withdrawals, two memos with the reasons the panel offers, and the on/off
 * switch of the cash book. Every list action goes to a CashBookPage core that core() creates on
 * first use, once the database exists; until then the handlers return early and the balance fields
 * stay empty. Each handler calls the core, reports a thrown exception through
 * HandleApplicationError, and then redraws from the core with showBalances. The reason lists and
 * the switch's state and enabled flag are read from the sale window's settings, so showSwitch
 * works with or without a core.
 */
#include "KassenjournalPage.h"
#include "ApplicationErrors.h"
#include "CashBookPage.h"
#include "ExportWizard.h"
#include "Languages.h"
#include "MainWindowSettings.h"
#include "PageControls.h"
#include "Prompter.h"
#include "Money.h"
#include "Tdm_datenbank.h"
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace PageControls;

namespace {
// Caption of the label beside the switch and the switch's accessible name; SwitchOn and SwitchOff
// are the switch's text in its two states.
const QString SwitchCaption = QStringLiteral("Kassenbuch");
const QString SwitchOn = QStringLiteral("Ein");
const QString SwitchOff = QStringLiteral("Aus");
// Panel colours for a new deposit and a new withdrawal; the darker withdrawal colour gets white
// labels from colourPanel.
const QColor DepositColour(Qt::green);
const QColor WithdrawalColour(0x80, 0, 0); // maroon

// List columns: "UST" is a rate, "Einl. Brutto" … "Ausg. Netto" amounts.
constexpr int DatumColumn = 1;
// Columns 4 through 8 share one amount delegate; with the date column at 1 they fall within the
// nine widths set on each model reset.
constexpr int FirstAmountColumn = 4;
constexpr int LastAmountColumn = 8;

// A date field with the day.month.year display and a calendar popup, named so it can be found by
// its object name.
QDateEdit* dateEdit(QWidget* parent, const char* name) {
    auto* e = new QDateEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setCalendarPopup(true);
    return e;
}

// The entry panel in its colour; its fields are aqua while they have the focus, white otherwise.
void colourPanel(QFrame* panel, const QColor& colour) {
    // The label colour follows the background's HSL lightness. Maroon (0x80,0,0) has lightness 64,
    // which is under 100, so its labels are white. Green (0,255,0) has about 127, so its labels
    // stay black. The selector names pnl_erfassung, so the background colours that frame and not
    // other frames inside it.
    panel->setStyleSheet(QStringLiteral("QFrame#pnl_erfassung { background: %1; } "
                                        "QLineEdit, QComboBox { background: white; color: black; } "
                                        "QLineEdit:focus, QComboBox:focus { background: aqua; } "
                                        "QLabel { color: %2; }")
                             .arg(colour.name(), colour.lightness() < 100 ? QStringLiteral("white")
                                                                          : QStringLiteral("black")));
}

// An on/off switch: a rounded track, green when on, with the knob at the end of its state and the
// state ("Ein" / "Aus") written on the free part. What it switches is the label beside it.
class ToggleSwitch : public QAbstractButton {
public:
    // Checkable, so a click flips isChecked before clicked(bool) is emitted, and that signal
    // carries the new state to switchToggled. Strong focus lets the keyboard reach the switch and
    // makes paintEvent draw the highlight ring.
    explicit ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The hint is wide enough for the longer of the two texts plus 64 pixels for the knob and
    // margins, and never narrower than 96. With short texts it is 96 by 48.
    QSize sizeHint() const override {
        const int text =
            std::max(fontMetrics().horizontalAdvance(SwitchOn), fontMetrics().horizontalAdvance(SwitchOff));
        return {std::max(96, text + 64), 48}; // a finger's width high
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // For a 96×48 widget the track is 94×46 from (1,1). The corner radius is half its height,
        // 23, which gives a pill shape.
        const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
        const bool on = isChecked();
        QColor colour = on ? QColor(0x2e, 0x7d, 0x32) : QColor(0x75, 0x75, 0x75);
        if (!isEnabled()) colour = colour.lighter(160);
        p.setPen(hasFocus() ? QPen(palette().color(QPalette::Highlight), 2) : Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        // The knob is the track height less 4 pixels top and bottom: 38 for the example. It spans
        // x 53 to 91 when on and x 5 to 43 when off.
        const double d = track.height() - 8;
        const QRectF knob(on ? track.right() - 4 - d : track.left() + 4, track.top() + 4, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(knob);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        // The text goes into the part the knob leaves free. In the 96×48 example that is x 9 to
        // 49, left of the knob, when on, and x 47 to 87, right of it, when off.
        const QRectF free =
            on ? QRectF(track.left() + 8, track.top(), knob.left() - track.left() - 12, track.height())
               : QRectF(knob.right() + 4, track.top(), track.right() - knob.right() - 12, track.height());
        p.drawText(free, Qt::AlignCenter, text());
    }
    // The whole rectangle counts as the button, so a touch anywhere on the track toggles it.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

QComboBox* reasonBox(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true); // a typed reason as well as a choice
    // NoInsert keeps typed text out of the item list, so the list stays exactly the reasons
    // fillChoices loads.
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}
} // namespace

// Builds the three tabs and connects the controls. If a core can already be made, it takes the
// period from the core. Finally it shows the stored switch state.
KassenjournalPage::KassenjournalPage(QWidget* parent)
    : SalePage(QStringLiteral("ts_kassenjournal"), QStringLiteral("Kassenbuch"), parent) {
    auto* sheets = new QTabWidget(this);
    sheets->setObjectName(QStringLiteral("pc_kassenbuch"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(sheets);

    // The list with its period, filter and balances.
    auto* listSheet = new QWidget(sheets);
    listSheet->setObjectName(QStringLiteral("ts_kassenbuchliste"));
    sheets->addTab(listSheet, QStringLiteral("Kassenbuch"));
    auto* listLayout = new QVBoxLayout(listSheet);

    auto* periodRow = new QHBoxLayout;
    ed_vondatum_k = dateEdit(listSheet, "ed_vondatum_k");
    ed_bisdatum_k = dateEdit(listSheet, "ed_bisdatum_k");
    periodRow->addWidget(labelFor(ed_vondatum_k, QStringLiteral("von Datum")));
    periodRow->addWidget(ed_vondatum_k);
    periodRow->addWidget(labelFor(ed_bisdatum_k, QStringLiteral("bis Datum")));
    periodRow->addWidget(ed_bisdatum_k);
    QAbstractButton* btn_anzeigen_k = button(listSheet, "btn_anzeigen_k", QStringLiteral("Anzeigen"));
    periodRow->addWidget(btn_anzeigen_k);
    cb_barverkaeufe = checkBox(listSheet, "cb_barverkaeufe", QStringLiteral("nur Barverkäufe anzeigen"));
    periodRow->addWidget(cb_barverkaeufe);
    periodRow->addStretch();
    QAbstractButton* btn_exportA = button(listSheet, "btn_exportA", QStringLiteral("Export"));
    periodRow->addWidget(btn_exportA);
    listLayout->addLayout(periodRow);

    gr_kassenbuch = new QTableView(listSheet);
    gr_kassenbuch->setObjectName(QStringLiteral("gr_kassenbuch"));
    gr_kassenbuch->setAccessibleName(QStringLiteral("Kassenbuch"));
    gr_kassenbuch->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gr_kassenbuch->setSelectionBehavior(QAbstractItemView::SelectRows);
    gr_kassenbuch->setSelectionMode(QAbstractItemView::SingleSelection);
    gr_kassenbuch->verticalHeader()->hide();
    gr_kassenbuch->horizontalHeader()->setStretchLastSection(true);
    // One delegate instance serves all five amount columns. It is parented to the view, so the
    // view's object tree deletes it.
    auto* amounts = new FormattingDelegate([](const QVariant& v) { return FormatAmount(v.toDouble()); },
                                           Qt::AlignRight, gr_kassenbuch);
    for (int c = FirstAmountColumn; c <= LastAmountColumn; ++c)
        gr_kassenbuch->setItemDelegateForColumn(c, amounts);
    gr_kassenbuch->setItemDelegateForColumn(
        DatumColumn,
        new FormattingDelegate(
            [](const QVariant& v) { return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")); },
            Qt::AlignLeft, gr_kassenbuch));
    listLayout->addWidget(gr_kassenbuch, 1);

    auto* figures = new QGridLayout;
    ed_uebertrag = figure(listSheet, "ed_uebertrag", QStringLiteral("Übertrag"));
    ed_summeeinlagen = figure(listSheet, "ed_summeeinlagen", QStringLiteral("Summe Einlagen"));
    ed_summeentnahmen = figure(listSheet, "ed_summeentnahmen", QStringLiteral("Summe Entnahmen"));
    ed_kassenstand = figure(listSheet, "ed_kassenstand", QStringLiteral("Kassenstand"));
    int column = 0;
    // Each label takes the field's accessible name as its caption. The loop leaves column at 4, so
    // the explanation below spans all four figures.
    for (QLineEdit* e : {ed_uebertrag, ed_summeeinlagen, ed_summeentnahmen, ed_kassenstand}) {
        figures->addWidget(labelFor(e, e->accessibleName()), 0, column);
        figures->addWidget(e, 1, column++);
    }
    auto* explanation = new QLabel(QStringLiteral("Kassenstand = Übertrag+Einlagen-Entnahmen"), listSheet);
    explanation->setObjectName(QStringLiteral("lbl_kassenstand"));
    figures->addWidget(explanation, 2, 0, 1, column);
    listLayout->addLayout(figures);

    // The entry of deposits and withdrawals.
    auto* entryRow = new QHBoxLayout;
    auto* entryButtons = new QVBoxLayout;
    QAbstractButton* btn_neueeinlage = button(listSheet, "btn_neueeinlage", QStringLiteral("neue Einlage"));
    QAbstractButton* btn_neueentnahme =
        button(listSheet, "btn_neueentnahme", QStringLiteral("neue Entnahme"));
    entryButtons->addWidget(btn_neueeinlage);
    entryButtons->addWidget(btn_neueentnahme);
    entryButtons->addStretch();
    entryRow->addLayout(entryButtons);

    pnl_erfassung = new QFrame(listSheet);
    pnl_erfassung->setObjectName(QStringLiteral("pnl_erfassung"));
    pnl_erfassung->setFrameShape(QFrame::StyledPanel);
    // The panel starts in the window's own colour until a new deposit or withdrawal recolours it.
    colourPanel(pnl_erfassung, palette().color(QPalette::Window));
    auto* panel = new QGridLayout(pnl_erfassung);
    lbl_kassenbuchtitel = new QLabel(pnl_erfassung);
    lbl_kassenbuchtitel->setObjectName(QStringLiteral("lbl_kassenbuchtitel"));
    QFont titleFont = lbl_kassenbuchtitel->font();
    titleFont.setBold(true);
    lbl_kassenbuchtitel->setFont(titleFont);
    panel->addWidget(lbl_kassenbuchtitel, 0, 0, 1, 5);
    ed_beleg = new QLineEdit(pnl_erfassung);
    ed_beleg->setObjectName(QStringLiteral("ed_beleg"));
    ed_einlage = reasonBox(pnl_erfassung, "ed_einlage");
    ed_entnahme = reasonBox(pnl_erfassung, "ed_entnahme");
    ed_mwstsatz = new QComboBox(pnl_erfassung); // a pick list, no typing
    ed_mwstsatz->setObjectName(QStringLiteral("ed_mwstsatz"));
    ed_brutto = new QLineEdit(pnl_erfassung);
    ed_brutto->setObjectName(QStringLiteral("ed_brutto"));
    ed_brutto->setAlignment(Qt::AlignRight);
    ed_brutto->setProperty("keypad", "decimal"); // the on-screen keypad opens when it is touched
    panel->addWidget(labelFor(ed_beleg, QStringLiteral("Beleg")), 1, 0);
    panel->addWidget(ed_beleg, 2, 0);
    QLabel* reasonLabel = labelFor(ed_einlage, QStringLiteral("Vorgang"));
    // The label is made for the deposit box. The withdrawal box, which sits in the same cell, is
    // given the same accessible name directly.
    ed_entnahme->setAccessibleName(QStringLiteral("Vorgang"));
    panel->addWidget(reasonLabel, 1, 1);
    // Both reason boxes occupy cell (2,1), and only one is visible at a time. The deposit box
    // shows at first, and showEntryPanel switches between them by entry kind.
    panel->addWidget(ed_einlage, 2, 1);
    panel->addWidget(ed_entnahme, 2, 1);
    ed_entnahme->hide();
    panel->addWidget(labelFor(ed_mwstsatz, QStringLiteral("UST\\Vorsteuer")), 1, 2);
    panel->addWidget(ed_mwstsatz, 2, 2);
    panel->addWidget(labelFor(ed_brutto, QStringLiteral("Betrag Brutto")), 1, 3);
    panel->addWidget(ed_brutto, 2, 3);
    QAbstractButton* btn_uebernehmenkassenbuch =
        button(pnl_erfassung, "btn_uebernehmenkassenbuch", QStringLiteral("Übernehmen"));
    panel->addWidget(btn_uebernehmenkassenbuch, 2, 4);
    panel->setColumnStretch(1, 2);
    entryRow->addWidget(pnl_erfassung, 1);
    listLayout->addLayout(entryRow);

    // The reasons offered in the entry panel, one per line.
    auto* reasonSheet = new QWidget(sheets);
    reasonSheet->setObjectName(QStringLiteral("ts_vortrag"));
    sheets->addTab(reasonSheet, QStringLiteral("Vortrag"));
    auto* reasonLayout = new QHBoxLayout(reasonSheet);
    // Adds a labelled memo column and fills it from the setting named after the memo plus
    // ".Lines", e.g. me_vorgangeinlagen.Lines. The textChanged handler is connected only after
    // this fill, so loading the memo writes nothing back.
    auto reasonMemo = [this, reasonSheet, reasonLayout](const char* name, const QString& caption) {
        auto* column = new QVBoxLayout;
        auto* memo = new QPlainTextEdit(reasonSheet);
        memo->setObjectName(QLatin1String(name));
        column->addWidget(labelFor(memo, caption));
        column->addWidget(memo);
        reasonLayout->addLayout(column);
        const QString key = QLatin1String(name) + QStringLiteral(".Lines");
        memo->setPlainText(saleWindowSettings().lines(key).join(QLatin1Char('\n')));
        // Stored as typed, without empty lines; the entry panel offers them at once.
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo, key] {
            // Each line is trimmed and blank lines are dropped: "  Wechselgeld " followed by an
            // empty line stores the single entry "Wechselgeld". Every keystroke rewrites the whole
            // setting.
            QStringList lines;
            for (const QString& line : memo->toPlainText().split(QLatin1Char('\n')))
                if (!line.trimmed().isEmpty()) lines << line.trimmed();
            saleWindowSettings().setValue(key, lines);
            // This refreshes the boxes only when a core exists. Otherwise the stored lines are
            // picked up when core() first fills the choices.
            fillChoices();
        });
        return memo;
    };
    me_vorgangeinlagen = reasonMemo("me_vorgangeinlagen", QStringLiteral("Vorträge Einlagen"));
    me_vorgangentnahmen = reasonMemo("me_vorgangentnahmen", QStringLiteral("Vorträge Entnahmen"));

    // The switch that puts the cash book in use.
    auto* switchSheet = new QWidget(sheets);
    switchSheet->setObjectName(QStringLiteral("ts_aktivierung"));
    sheets->addTab(switchSheet, QStringLiteral("Aktivierung"));
    auto* switchLayout = new QVBoxLayout(switchSheet);
    auto* required =
        new QLabel(QStringLiteral("In Deutschland ist das Kassenbuch vorgeschrieben."), switchSheet);
    required->setObjectName(QStringLiteral("lbl_kassenbuchpflicht"));
    switchLayout->addWidget(required);
    // The switch starts at "Aus"; showSwitch at the end of the constructor sets its stored state.
    sw_kassenbuch = new ToggleSwitch(switchSheet);
    sw_kassenbuch->setObjectName(QStringLiteral("sw_kassenbuch"));
    sw_kassenbuch->setText(SwitchOff);
    auto* switchRow = new QHBoxLayout;
    QLabel* switchLabel = labelFor(sw_kassenbuch, SwitchCaption);
    QFont captionFont = switchLabel->font();
    captionFont.setBold(true);
    switchLabel->setFont(captionFont);
    switchRow->addWidget(switchLabel);
    switchRow->addWidget(sw_kassenbuch);
    switchRow->addStretch();
    switchLayout->addLayout(switchRow);
    switchLayout->addStretch();

    connect(btn_anzeigen_k, &QAbstractButton::clicked, this, &KassenjournalPage::btn_anzeigen_kClick);
    // A failure is reported, but the balances are still redrawn so the fields match whatever the
    // core holds.
    connect(cb_barverkaeufe, &QCheckBox::clicked, this, [this](bool on) {
        try {
            if (CashBookPage* c = core()) c->setCashOnly(on);
        } catch (const std::exception& e) {
            HandleApplicationError(e);
        }
        showBalances();
    });
    connect(btn_neueeinlage, &QAbstractButton::clicked, this, [this] { btn_neueClick(true); });
    connect(btn_neueentnahme, &QAbstractButton::clicked, this, [this] { btn_neueClick(false); });
    connect(btn_uebernehmenkassenbuch, &QAbstractButton::clicked, this,
            &KassenjournalPage::btn_uebernehmenkassenbuchClick);
    connect(btn_exportA, &QAbstractButton::clicked, this, &KassenjournalPage::btn_exportAClick);
    // clicked carries the state the switch already flipped to, which switchToggled hands on.
    connect(sw_kassenbuch, &QAbstractButton::clicked, this, &KassenjournalPage::switchToggled);
    connect(&TextEvents::instance(), &TextEvents::textsLoaded, this, [this] { renameByText(this); });
    // A settings change reloads the reason and rate choices.
    connect(&TextEvents::instance(), &TextEvents::settingsChanged, this, [this] { fillChoices(); });

    // core() may create the core here. Without a database the date fields keep their defaults, and
    // the view has no model until a later core() call succeeds.
    if (core()) {
        ed_vondatum_k->setDate(m_core->from());
        ed_bisdatum_k->setDate(m_core->to());
    }
    showSwitch();
}

KassenjournalPage::~KassenjournalPage() = default;

// The core is created on the first call that finds the database. At that point the view gets the
// list model, the width handler is connected, the cash-only box is set from the core and the
// choices are filled, all exactly once. Later calls return the same core. Before a database
// exists, each call returns nullptr and tries again next time.
CashBookPage* KassenjournalPage::core() {
    if (!m_core && Tdm_datenbank::exists()) {
        m_core = std::make_unique<CashBookPage>(Tdm_datenbank::instance());
        gr_kassenbuch->setModel(&m_core->list());
        // Each showing rebuilds the columns: they get their widths again.
        connect(&m_core->list(), &QAbstractItemModel::modelReset, gr_kassenbuch, [this] {
            // One width per column 0 to 8; any further columns keep their default width.
            const int widths[] = {80, 150, 160, 60, 100, 100, 100, 100, 100};
            for (int c = 0; c < int(std::size(widths)); ++c)
                gr_kassenbuch->setColumnWidth(c, widths[c]);
        });
        cb_barverkaeufe->setChecked(m_core->cashOnly());
        fillChoices();
    }
    return m_core.get();
}

// Without a core nothing is loaded. The reason boxes keep what the user is typing across the
// reload: "Tr" typed in the deposit box stays as its edit text, with no list item selected. The
// rate box is a pick list, so it takes the core's rate index instead.
void KassenjournalPage::fillChoices() {
    if (!m_core) return;
    auto refill = [](QComboBox* box, const QStringList& items) {
        const QString typed = box->currentText();
        box->clear();
        box->addItems(items);
        // Setting index -1 first stops an item's text from replacing the typed one when the edit
        // text is restored.
        box->setCurrentIndex(-1);
        box->setEditText(typed);
    };
    refill(ed_einlage, m_core->depositReasons());
    refill(ed_entnahme, m_core->withdrawalReasons());
    ed_mwstsatz->clear();
    ed_mwstsatz->addItems(m_core->rateChoices());
    ed_mwstsatz->setCurrentIndex(m_core->rateIndex());
}

// With a core, the core does the toggling. Without one, the Enabled flag in the settings is
// flipped directly. Either way, showSwitch then redraws from the settings.
void KassenjournalPage::toggleCashBookSwitch() {
    if (CashBookPage* c = core())
        c->toggleSwitchEnabled();
    else {
        WindowSettings& s = saleWindowSettings();
        s.setValue(QStringLiteral("sw_kassenbuch.Enabled"),
                   !s.checked(QStringLiteral("sw_kassenbuch.Enabled")));
    }
    showSwitch();
}

bool KassenjournalPage::cashBookSwitchEnabled() const {
    return saleWindowSettings().checked(QStringLiteral("sw_kassenbuch.Enabled"));
}

// The switch shows the stored StateOn setting, not a value of the core. It can be operated only
// while the stored Enabled setting is set.
void KassenjournalPage::showSwitch() {
    const bool on = saleWindowSettings().checked(QStringLiteral("sw_kassenbuch.StateOn"));
    sw_kassenbuch->setChecked(on);
    // Named by its label; the state is the switch's own (checked) and its text.
    sw_kassenbuch->setText(on ? SwitchOn : SwitchOff);
    sw_kassenbuch->setAccessibleName(SwitchCaption);
    sw_kassenbuch->setAccessibleDescription(sw_kassenbuch->text());
    sw_kassenbuch->setEnabled(cashBookSwitchEnabled());
}

// The button has already flipped, and setOn receives the new state. showSwitch then shows whatever
// the settings hold afterwards. If the core does not store the change, or there is no core, the
// switch returns to its stored position.
void KassenjournalPage::switchToggled(bool on) {
    try {
        if (CashBookPage* c = core()) c->setOn(on);
    } catch (const std::exception& e) {
        HandleApplicationError(e);
    }
    showSwitch();
}

// Reloads the choices and the switch state on each visit.
void KassenjournalPage::visitShown() {
    fillChoices();
    showSwitch();
}

// Closes the list, so the next showing reads it again. showBalances then leaves the figures empty
// unless the list still reports itself open.
void KassenjournalPage::visitClosing() {
    if (m_core) m_core->list().close();
    showBalances();
}

void KassenjournalPage::showEvent(QShowEvent* event) {
    SalePage::showEvent(event);
    // Spontaneous show events come from the window system, e.g. a restored window. Only the
    // application's own showing of the page reloads the list.
    if (event->spontaneous()) return;
    // The page activated: the list and the balances, then "Beleg" has the focus.
    showSwitch();
    btn_anzeigen_kClick();
    ed_beleg->setFocus();
}

// Takes the period from the date fields and has the core read the list. On failure the error is
// reported, and the balances are drawn from what the core still holds.
void KassenjournalPage::btn_anzeigen_kClick() {
    CashBookPage* c = core();
    if (!c) return;
    try {
        c->setPeriod(ed_vondatum_k->date(), ed_bisdatum_k->date());
        c->show();
    } catch (const std::exception& e) {
        HandleApplicationError(e);
    }
    showBalances();
}

void KassenjournalPage::showBalances() {
    // Without an open list all four fields are empty rather than zero. With an open list, the
    // first row is selected so the list has a current line.
    const bool open = m_core && m_core->isListOpen();
    const CashBookBalances b = m_core ? m_core->balances() : CashBookBalances{};
    ed_uebertrag->setText(open ? FormatAmount(b.uebertrag) : QString());
    ed_summeeinlagen->setText(open ? FormatAmount(b.einlagen) : QString());
    ed_summeentnahmen->setText(open ? FormatAmount(b.entnahmen) : QString());
    ed_kassenstand->setText(open ? FormatAmount(b.kassenstand) : QString());
    if (open && gr_kassenbuch->model() && gr_kassenbuch->model()->rowCount() > 0) gr_kassenbuch->selectRow(0);
}

// The core is prepared and the panel recoloured even while the list is closed. Filling the fields
// and moving the focus wait for an open list.
void KassenjournalPage::btn_neueClick(bool deposit) {
    CashBookPage* c = core();
    if (!c) return;
    c->prepareEntry(deposit ? CashEntryKind::Deposit : CashEntryKind::Withdrawal);
    colourPanel(pnl_erfassung, deposit ? DepositColour : WithdrawalColour);
    if (!c->isListOpen()) return;
    showEntryPanel();
    ed_beleg->setFocus();
}

// Requires m_core; it is called only from btn_neueClick, after core() has succeeded. The reason
// goes into the box for the entry kind, while the other box is cleared and hidden.
void KassenjournalPage::showEntryPanel() {
    const bool deposit = m_core->entryKind() == CashEntryKind::Deposit;
    lbl_kassenbuchtitel->setText(m_core->entryTitle());
    ed_beleg->setText(m_core->beleg());
    ed_einlage->setEditText(deposit ? m_core->reason() : QString());
    ed_entnahme->setEditText(deposit ? QString() : m_core->reason());
    ed_einlage->setVisible(deposit);
    ed_entnahme->setVisible(!deposit);
    ed_mwstsatz->setCurrentIndex(m_core->rateIndex());
    ed_brutto->setText(FormatNumber(m_core->amount(), 2, false));
}

// The amount text is checked first, and an invalid amount stops before anything else reaches the
// core. Then the receipt number, the reason from the box for the current kind and the rate are
// set, and the entry is saved.
void KassenjournalPage::btn_uebernehmenkassenbuchClick() {
    CashBookPage* c = core();
    if (!c || !c->isListOpen()) return;
    if (!c->setAmountText(ed_brutto->text())) {
        Prompter::instance().message(QStringLiteral("Der Betrag ist keine Zahl!"));
        ed_brutto->setFocus();
        return;
    }
    c->setBeleg(ed_beleg->text());
    c->setReason((c->entryKind() == CashEntryKind::Deposit ? ed_einlage : ed_entnahme)->currentText());
    // No chosen rate (index -1) is sent as the first rate, 0.
    c->setRateIndex(qMax(0, ed_mwstsatz->currentIndex()));
    try {
        c->save();
    } catch (const std::exception& e) {
        HandleApplicationError(e);
    }
    // The balances are redrawn even after a failed save.
    showBalances();
}

// Exports the table as the view shows it, and only while the list is open.
void KassenjournalPage::btn_exportAClick() {
    if (!m_core || !m_core->isListOpen()) return;
    ExportWizard::exportView(*gr_kassenbuch, QStringLiteral("Kassenbuch"), this);
}
