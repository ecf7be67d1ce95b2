/*
 * Builds the daily-closing page in two equal columns. The first holds the open day's receipts with
 * the payment filter, cash fields and closing buttons. The second holds the past closings of a
 * period with their totals and their receipts. ensureCore creates a ClosingPage once the database
 * is connected, hands it the print dialog and shows its three list models; handlers call the core
 * or a new ReceiptActions and then redraw through showState. m_showing is raised while the page
 * writes core or settings values into its widgets, so their change signals do not send the values
 * back. The cash figures and the payment filter are kept in the sale window's settings.
 */
#include "TagesabrechnungPage.h"
#include "ApplicationErrors.h"
#include "ClosingPage.h"
#include "FiscalStep.h"
#include "MainWindowSettings.h"
#include "PageControls.h"
#include "Money.h"
#include "RksvDepExport.h"
#include "SystemPrintDialog.h"
#include "Tdm_datenbank.h"
#include "Tfrm_reportzielauswahl.h"
#include "Tfrm_zahlungsart.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Buttons are at least 40 pixels high and carry their caption as accessible name.
QPushButton* button(const char* name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(caption);
    b->setMinimumHeight(40);
    return b;
}

// A read-only total field, outside the tab order and right-aligned for amounts.
QLineEdit* display(const QString& name, const QString& caption, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAccessibleName(caption);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return e;
}

} // namespace

// The print dialog exists before any core and is handed to the core in ensureCore. fitTotals first
// runs with the still empty currency. The Beleg buttons start disabled because no core exists yet.
TagesabrechnungPage::TagesabrechnungPage(QWidget* parent)
    : SalePage(QStringLiteral("ts_tagesabrechnung"), QStringLiteral("Tagesabrechnungen"), parent),
      m_printDialog(std::make_unique<SystemPrintDialog>(this)) {
    // The page scrolls rather than widen the sale window on a small screen.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(buildOpenDaySide(content), 1);
    row->addWidget(buildClosingsSide(content), 1);
    scroll->setWidget(content);
    fitTotals();
    updateReceiptButtons();
}

TagesabrechnungPage::~TagesabrechnungPage() = default;

QWidget* TagesabrechnungPage::buildOpenDaySide(QWidget* parent) {
    auto* side = new QWidget(parent);
    auto* col = new QVBoxLayout(side);
    col->setContentsMargins(0, 0, 0, 0);
    gr_tagesbons = PageControls::grid(side, "gr_tagesbons", QStringLiteral("Tagesbons"));
    col->addWidget(gr_tagesbons, 1);

    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(new QLabel(QStringLiteral("Gesamt:"), side));
    ed_gesamt_heute = display(QStringLiteral("ed_gesamt_heute"), QStringLiteral("Gesamt"), side);
    totalRow->addWidget(ed_gesamt_heute, 1);
    col->addLayout(totalRow);

    auto* actionsRow = new QHBoxLayout;
    auto* vorschau = button("btn_vorschau_bon_heute", QStringLiteral("Vorschau"), side);
    auto* rechnung = button("btn_drucken_bon_heute", QStringLiteral("Rechnung"), side);
    btn_drucken_beleg_heute = button("btn_drucken_beleg_heute", QStringLiteral("Beleg"), side);
    auto* storno = button("btn_storno_bon_heute", QStringLiteral("Storno"), side);
    auto* zaa = button("btn_zahlungsartaendern", QStringLiteral("ZAÄ"), side);
    m_openDayActions = {vorschau, rechnung, btn_drucken_beleg_heute, storno, zaa};
    for (QPushButton* b : m_openDayActions)
        actionsRow->addWidget(b);
    col->addLayout(actionsRow);
    connect(vorschau, &QPushButton::clicked, this, &TagesabrechnungPage::btn_vorschau_bon_heuteClick);
    // Rechnung and Beleg share one handler; the flag picks the print kind.
    connect(rechnung, &QPushButton::clicked, this, [this] { btn_drucken_bon_heuteClick(false); });
    connect(btn_drucken_beleg_heute, &QPushButton::clicked, this,
            [this] { btn_drucken_bon_heuteClick(true); });
    connect(storno, &QPushButton::clicked, this, &TagesabrechnungPage::btn_storno_bon_heuteClick);
    connect(zaa, &QPushButton::clicked, this, &TagesabrechnungPage::btn_zahlungsartaendernClick);

    // The payment filter in two rows of three, so the side stays narrow.
    auto* filter = new QGridLayout;
    // The index is the payment code 0 to 5; the names, captions, stored flags and cbs[] all use
    // this order.
    static const char* const names[6] = {"cbs_bar",    "cbs_bankomat", "cbs_kreditkarte",
                                         "cbs_scheck", "cbs_rechnung", "cbs_sonstiges"};
    const QStringList captions{QStringLiteral("Bar"),         QStringLiteral("EC-CARD"),
                               QStringLiteral("Kreditkarte"), QStringLiteral("Scheck"),
                               QStringLiteral("Rechnung"),    QStringLiteral("Sonstiges")};
    const PaymentFilter stored = PaymentFilter::fromSettings(saleWindowSettings());
    for (int code = 0; code < 6; ++code) {
        auto* box = new QCheckBox(captions[code], side);
        box->setObjectName(QLatin1String(names[code]));
        box->setAccessibleName(captions[code]);
        box->setChecked(stored.shown[code]);
        // Each box is checked from the settings before this connect, so building the page stores
        // nothing.
        connect(box, &QCheckBox::toggled, this, [this] { cbs_barClick(); });
        // Three boxes per row: code 4, Rechnung, sits at row 1, column 1.
        filter->addWidget(box, code / 3, code % 3);
        cbs[code] = box;
    }
    col->addLayout(filter);

    // The cash fields of the closing: the opening cash, then the ten withdrawals and the ten
    // deposits in two rows of five each.
    auto* cash = new QGridLayout;
    cash->setHorizontalSpacing(4);
    ed_anfangsbestand = PageControls::amount(side, QStringLiteral("ed_anfangsbestand"), QStringLiteral("Anfangsbestand"));
    cash->addWidget(new QLabel(QStringLiteral("Anfangsbestand"), side), 0, 0);
    cash->addWidget(ed_anfangsbestand, 0, 1, 1, 2);
    cash->addWidget(new QLabel(QStringLiteral("Entnahmen"), side), 1, 0);
    cash->addWidget(new QLabel(QStringLiteral("Einlagen"), side), 3, 0);
    // Entnahme i+1 goes to row 1 + i/5, column 1 + i%5, and the matching Einlage two rows lower.
    // For i = 7, Entnahme 8 is at row 2, column 3 and Einlage 8 at row 4, column 3.
    for (int i = 0; i < 10; ++i) {
        ed_e[i] = PageControls::amount(side, QStringLiteral("ed_e%1").arg(i + 1), QStringLiteral("Entnahme %1").arg(i + 1));
        ed_ei[i] =
            PageControls::amount(side, QStringLiteral("ed_ei%1").arg(i + 1), QStringLiteral("Einlage %1").arg(i + 1));
        cash->addWidget(ed_e[i], 1 + i / 5, 1 + i % 5);
        cash->addWidget(ed_ei[i], 3 + i / 5, 1 + i % 5);
    }
    for (int c = 1; c <= 5; ++c)
        cash->setColumnStretch(c, 1);
    // Any change to one of these 21 fields stores the whole set of figures.
    QList<QDoubleSpinBox*> fields{ed_anfangsbestand};
    for (int i = 0; i < 10; ++i)
        fields << ed_e[i] << ed_ei[i];
    for (QDoubleSpinBox* f : fields)
        connect(f, &QDoubleSpinBox::valueChanged, this, [this] { storeCash(); });
    col->addLayout(cash);

    auto* closingRow = new QHBoxLayout;
    auto* xbon = button("btn_tagesabrechnung", QStringLiteral("X-BON"), side);
    auto* abrechnen = button("btn_kassa_abrechnen", QStringLiteral("KASSE ABRECHNEN"), side);
    closingRow->addWidget(xbon);
    closingRow->addWidget(abrechnen);
    col->addLayout(closingRow);
    connect(xbon, &QPushButton::clicked, this, &TagesabrechnungPage::btn_tagesabrechnungClick);
    connect(abrechnen, &QPushButton::clicked, this, &TagesabrechnungPage::btn_kassa_abrechnenClick);
    // Fills the fields from the settings; m_showing keeps these initial values from being written
    // back.
    showCash();
    return side;
}

QWidget* TagesabrechnungPage::buildClosingsSide(QWidget* parent) {
    auto* side = new QWidget(parent);
    auto* col = new QVBoxLayout(side);
    col->setContentsMargins(0, 0, 0, 0);

    auto* periodRow = new QHBoxLayout;
    ed_vondatum = new QDateEdit(side);
    ed_vondatum->setObjectName(QStringLiteral("ed_vondatum"));
    ed_vondatum->setAccessibleName(QStringLiteral("von"));
    ed_vondatum->setCalendarPopup(true);
    ed_bisdatum = new QDateEdit(side);
    ed_bisdatum->setObjectName(QStringLiteral("ed_bisdatum"));
    ed_bisdatum->setAccessibleName(QStringLiteral("bis"));
    ed_bisdatum->setCalendarPopup(true);
    ed_kassafilter = new QSpinBox(side);
    ed_kassafilter->setObjectName(QStringLiteral("ed_kassafilter"));
    ed_kassafilter->setAccessibleName(QStringLiteral("Kasse"));
    ed_kassafilter->setRange(0, 9999);
    auto* neu = button("btn_neuanzeigen", QStringLiteral("neu anzeigen"), side);
    periodRow->addWidget(new QLabel(QStringLiteral("von"), side));
    periodRow->addWidget(ed_vondatum, 1);
    periodRow->addWidget(new QLabel(QStringLiteral("bis"), side));
    periodRow->addWidget(ed_bisdatum, 1);
    periodRow->addWidget(new QLabel(QStringLiteral("Kasse"), side));
    periodRow->addWidget(ed_kassafilter);
    periodRow->addWidget(neu);
    col->addLayout(periodRow);
    // An edited date or register goes to the core at once. While showState writes the core's own
    // period into these fields, nothing is sent back.
    auto periodChanged = [this] {
        if (m_showing || !m_core) return;
        m_core->setPeriod(ed_vondatum->date(), ed_bisdatum->date());
    };
    connect(ed_vondatum, &QDateEdit::dateChanged, this, periodChanged);
    connect(ed_bisdatum, &QDateEdit::dateChanged, this, periodChanged);
    connect(ed_kassafilter, &QSpinBox::valueChanged, this, [this](int till) {
        if (!m_showing && m_core) m_core->setTillFilter(till);
    });
    connect(neu, &QPushButton::clicked, this, &TagesabrechnungPage::btn_neuanzeigenClick);

    gr_tagesabrechnungen = PageControls::grid(side, "gr_tagesabrechnungen", QStringLiteral("Tagesabrechnungen"));
    col->addWidget(gr_tagesabrechnungen, 1);

    // The period's total and VAT in two rows, each field wide enough for 99.999,99.
    auto* periodTotals = new QGridLayout;
    periodTotals->addWidget(new QLabel(QStringLiteral("Summe:"), side), 0, 0);
    ed_gesamt_tagesabrechnungen =
        display(QStringLiteral("ed_gesamt_tagesabrechnungen"), QStringLiteral("Summe"), side);
    periodTotals->addWidget(ed_gesamt_tagesabrechnungen, 0, 1);
    // Slot i gives fields ed_mwsta_ue to ed_mwstd_ue with captions "MwSt A" to "MwSt D". For i = 3
    // the label is in row 1, column 4, and the field in column 5.
    const char slot[4] = {'a', 'b', 'c', 'd'};
    for (int i = 0; i < 4; ++i) {
        const QString caption = QStringLiteral("MwSt %1").arg(QChar::fromLatin1(slot[i]).toUpper());
        ed_mwst_ue[i] = display(QStringLiteral("ed_mwst%1_ue").arg(QLatin1Char(slot[i])), caption, side);
        const int row = i / 2, column = 2 + (i % 2) * 2;
        periodTotals->addWidget(new QLabel(caption, side), row, column);
        periodTotals->addWidget(ed_mwst_ue[i], row, column + 1);
    }
    // Only the field columns stretch.
    for (int c : {1, 3, 5})
        periodTotals->setColumnStretch(c, 1);
    col->addLayout(periodTotals);

    gr_tagesabrechnung_details =
        PageControls::grid(side, "gr_tagesabrechnung_details", QStringLiteral("Bons der Tagesabrechnung"));
    col->addWidget(gr_tagesabrechnung_details, 1);
    auto* closingTotal = new QHBoxLayout;
    closingTotal->addWidget(new QLabel(QStringLiteral("Gesamt:"), side));
    ed_gesamt_tagesabrechnung =
        display(QStringLiteral("ed_gesamt_tagesabrechnung"), QStringLiteral("Gesamt"), side);
    closingTotal->addWidget(ed_gesamt_tagesabrechnung, 1);
    col->addLayout(closingTotal);

    auto* actionsRow = new QHBoxLayout;
    auto* vorschau = button("btn_vorschau_bon", QStringLiteral("Vorschau"), side);
    auto* rechnung = button("btn_drucken_bon", QStringLiteral("Rechnung"), side);
    btn_drucken_beleg = button("btn_drucken_beleg", QStringLiteral("Beleg"), side);
    auto* storno = button("btn_storno_bon", QStringLiteral("Storno"), side);
    m_closingActions = {vorschau, rechnung, btn_drucken_beleg, storno};
    for (QPushButton* b : m_closingActions)
        actionsRow->addWidget(b);
    col->addLayout(actionsRow);
    connect(vorschau, &QPushButton::clicked, this, &TagesabrechnungPage::btn_vorschau_bonClick);
    connect(rechnung, &QPushButton::clicked, this, [this] { btn_drucken_bonClick(false); });
    connect(btn_drucken_beleg, &QPushButton::clicked, this, [this] { btn_drucken_bonClick(true); });
    connect(storno, &QPushButton::clicked, this, &TagesabrechnungPage::btn_storno_bonClick);

    auto* reportRow = new QHBoxLayout;
    auto* zbon = button("btn_tagesabrechnung_w", QStringLiteral("Z-BON"), side);
    auto* period = button("btn_tagesabrechnungen", QStringLiteral("Abrechnungen"), side);
    reportRow->addWidget(zbon);
    reportRow->addWidget(period);
    col->addLayout(reportRow);
    connect(zbon, &QPushButton::clicked, this, &TagesabrechnungPage::btn_tagesabrechnung_wClick);
    connect(period, &QPushButton::clicked, this, &TagesabrechnungPage::btn_tagesabrechnungenClick);
    return side;
}

// The sample amount is negative, so the minus sign is measured too. Two average character widths
// are added, and the style adds the frame. The method runs again on a currency change, because the
// currency text is part of the measured string.
void TagesabrechnungPage::fitTotals() {
    // Every total field holds the widest amount the till shows there: 99.999,99 with the currency.
    const QString widest = LocaleTotalText(-99999.99, m_currency);
    QList<QLineEdit*> totals{ed_gesamt_heute, ed_gesamt_tagesabrechnung, ed_gesamt_tagesabrechnungen};
    for (QLineEdit* e : ed_mwst_ue)
        totals << e;
    for (QLineEdit* e : totals) {
        QStyleOptionFrame option;
        option.initFrom(e);
        const int text = e->fontMetrics().horizontalAdvance(widest) + 2 * e->fontMetrics().averageCharWidth();
        e->setMinimumWidth(
            e->style()
                ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, e->fontMetrics().height()), e)
                .width());
    }
}

// ---- Core and state ------------------------------------------------------------------------------

bool TagesabrechnungPage::ensureCore() {
    // Returns true once a core exists. Without a connected database it returns false, and every
    // caller then does nothing. The core is made only once, so the views are set up only here.
    if (m_core) return true;
    if (!Tdm_datenbank::exists() || !Tdm_datenbank::instance().isConnected()) return false;
    m_core = std::make_unique<ClosingPage>(Tdm_datenbank::instance());
    // Closing reports go to the printer through the print dialog.
    m_core->setPrintDialog(m_printDialog.get());
    // A view's selection model exists only after setModel, so the selection connections below must
    // follow these three calls.
    gr_tagesbons->setModel(&m_core->openReceipts());
    gr_tagesabrechnungen->setModel(&m_core->closings());
    gr_tagesabrechnung_details->setModel(&m_core->closingReceipts());
    // Times and amounts as the till shows them everywhere; the receipt period is read from the rows,
    // not shown (also after a list is read again).
    const auto dateTime = [](const QVariant& v) {
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    };
    for (QTableView* v : {gr_tagesbons, gr_tagesabrechnung_details}) {
        v->setItemDelegateForColumn(2, new FormattingDelegate(dateTime, Qt::AlignLeft, v));
        v->setItemDelegateForColumn(
            5, new FormattingDelegate([](const QVariant& x) { return FormatAmount(x.toDouble()); },
                                      Qt::AlignRight, v));
        // The reset handler hides column 4 again and fits the date column to its contents.
        v->setColumnHidden(4, true);
        connect(v->model(), &QAbstractItemModel::modelReset, v, [v] {
            v->setColumnHidden(4, true);
            v->resizeColumnToContents(2);
        });
    }
    gr_tagesabrechnungen->setItemDelegateForColumn(
        2, new FormattingDelegate(dateTime, Qt::AlignLeft, gr_tagesabrechnungen));
    connect(gr_tagesbons->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { updateReceiptButtons(); });
    connect(gr_tagesabrechnung_details->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { updateReceiptButtons(); });
    connect(gr_tagesabrechnungen->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Ignores the selection changes that showState itself makes, and ignores an
                // invalid index.
                if (m_showing || !current.isValid()) return;
                Guarded([&] { m_core->selectClosing(current.row()); });
                showState();
            });
    return true;
}

// Creates a new ReceiptActions for each action, on the database and fiscal-step instances.
std::unique_ptr<ReceiptActions> TagesabrechnungPage::actions() {
    return std::make_unique<ReceiptActions>(Tdm_datenbank::instance(), FiscalStep::instance());
}

// Without a core nothing happens. The sale window's till number is set before the core activates.
void TagesabrechnungPage::activate() {
    if (!ensureCore()) return;
    Guarded([&] {
        m_core->setTill(SaleWindowTillNumber());
        m_core->activate();
    });
    showCash(); // the cash fields may have taken the cash book's deposits and withdrawals
    showState();
}

// Leaves the core in place and re-evaluates the Beleg buttons from the lists as they stand.
void TagesabrechnungPage::deactivate() {
    if (m_core) m_core->deactivate();
    updateReceiptButtons();
}

// Only non-spontaneous events, where the application shows or hides the page, activate or
// deactivate it. A window restore or minimize does neither.
void TagesabrechnungPage::showEvent(QShowEvent* event) {
    SalePage::showEvent(event);
    if (!event->spontaneous()) activate();
}

void TagesabrechnungPage::hideEvent(QHideEvent* event) {
    SalePage::hideEvent(event);
    if (!event->spontaneous()) deactivate();
}

// Each visit resets the stored opening cash to 0 and then shows all cash fields from the settings.
void TagesabrechnungPage::visitShown() {
    // The opening-balance field (ed_anfangsbestand) is a stored setting of the window.
    saleWindowSettings().setValue(QStringLiteral("ed_anfangsbestand.Value"), 0.0);
    showCash();
}

void TagesabrechnungPage::visitClosing() {
    deactivate();
}

// The new currency changes both the width of the total fields and their text.
void TagesabrechnungPage::setCurrencyFormat(const QString& currency) {
    m_currency = currency;
    fitTotals();
    showState();
}

// Writes the core's period, register, totals and selection into the widgets with m_showing raised.
// The dateChanged, valueChanged and currentRowChanged handlers therefore ignore these writes. The
// flag is lowered before the Beleg buttons are evaluated.
void TagesabrechnungPage::showState() {
    if (!m_core) return;
    m_showing = true;
    ed_vondatum->setDate(m_core->from());
    ed_bisdatum->setDate(m_core->to());
    ed_kassafilter->setValue(m_core->tillFilter());
    ed_gesamt_heute->setText(LocaleTotalText(m_core->openDayTotal(), m_currency));
    ed_gesamt_tagesabrechnung->setText(LocaleTotalText(m_core->selectedClosingTotal(), m_currency));
    const SlotAmounts& period = m_core->periodTotals();
    ed_gesamt_tagesabrechnungen->setText(LocaleTotalText(period.gross, m_currency));
    for (int i = 0; i < 4; ++i)
        ed_mwst_ue[i]->setText(LocaleTotalText(period.vat[i], m_currency));
    // The selection follows the lists: the first line of each when none is chosen.
    for (QTableView* v : {gr_tagesbons, gr_tagesabrechnung_details})
        if (!v->currentIndex().isValid() && v->model() && v->model()->rowCount() > 0)
            v->setCurrentIndex(v->model()->index(0, 0));
    // The closings row is found by number and closing time together. The first match becomes
    // current, but only if it is not current already, which avoids a needless selection change.
    if (const auto selected = m_core->selectedClosing()) {
        for (int r = 0; r < m_core->closings().rowCount(); ++r)
            if (m_core->closings().field(r, QStringLiteral("TagesabrechnungNummer")).toInt() ==
                    selected->number &&
                m_core->closings().field(r, QStringLiteral("Tagesabrechnung")) == selected->closingTime) {
                if (gr_tagesabrechnungen->currentIndex().row() != r)
                    gr_tagesabrechnungen->setCurrentIndex(m_core->closings().index(r, 0));
                break;
            }
    }
    m_showing = false;
    updateReceiptButtons();
}

// Without m_showing, each setValue would run storeCash and store a mix of figures. For example,
// right after the opening cash is set, the ten withdrawals and ten deposits would still hold their
// former values.
void TagesabrechnungPage::showCash() {
    const CashFigures c = CashFigures::fromSettings(saleWindowSettings());
    m_showing = true;
    ed_anfangsbestand->setValue(c.anfangsbestand);
    for (int i = 0; i < 10; ++i) {
        ed_e[i]->setValue(c.entnahmen[i]);
        ed_ei[i]->setValue(c.einlagen[i]);
    }
    m_showing = false;
}

// All 21 figures are written together, so the settings always hold a full set. The call is ignored
// while the page itself is filling the fields.
void TagesabrechnungPage::storeCash() {
    if (m_showing) return;
    CashFigures c;
    c.anfangsbestand = ed_anfangsbestand->value();
    for (int i = 0; i < 10; ++i) {
        c.entnahmen[i] = ed_e[i]->value();
        c.einlagen[i] = ed_ei[i]->value();
    }
    c.store(saleWindowSettings());
}

// Returns nothing when the list is closed or no row is current (row -1). Otherwise it returns the
// firm, period and receipt number of the current row.
std::optional<ReceiptRef> TagesabrechnungPage::selectedReceipt(QTableView* view,
                                                               QueryListModel& model) const {
    if (!model.isOpen()) return std::nullopt;
    const int row = view->currentIndex().row();
    if (row < 0 || row >= model.rowCount()) return std::nullopt;
    return ReceiptRef{model.field(row, QStringLiteral("Firma")).toInt(),
                      model.field(row, QStringLiteral("Periode_bv")).toInt(),
                      model.field(row, QStringLiteral("Barverkauf_nr")).toInt()};
}

// fetchAll comes first so the loop runs over all rows. The match uses period and receipt number
// only. If nothing matches, the selection stays as it is.
void TagesabrechnungPage::reselect(QTableView* view, QueryListModel& model, const ReceiptRef& receipt) {
    model.fetchAll();
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.field(r, QStringLiteral("Periode_bv")).toInt() == receipt.periode &&
            model.field(r, QStringLiteral("Barverkauf_nr")).toInt() == receipt.nummer) {
            view->setCurrentIndex(model.index(r, 0));
            return;
        }
}

// Beleg is allowed only for a current row whose SatzTyp BelegAllowed accepts. With no core, a
// closed list or no current row, the button is disabled.
void TagesabrechnungPage::updateReceiptButtons() {
    const auto belegAllowed = [](QTableView* view, QueryListModel* model) {
        if (!model || !model->isOpen()) return false;
        const int row = view->currentIndex().row();
        return row >= 0 && row < model->rowCount() &&
               ReceiptActions::BelegAllowed(model->field(row, QStringLiteral("SatzTyp")).toInt());
    };
    btn_drucken_beleg_heute->setEnabled(
        belegAllowed(gr_tagesbons, m_core ? &m_core->openReceipts() : nullptr));
    btn_drucken_beleg->setEnabled(
        belegAllowed(gr_tagesabrechnung_details, m_core ? &m_core->closingReceipts() : nullptr));
}

// ---- Filter and lists ----------------------------------------------------------------------------

void TagesabrechnungPage::cbs_barClick() {
    // All six boxes are stored on any toggle. Without an open core, only the settings change.
    if (m_showing) return;
    for (int code = 0; code < 6; ++code)
        saleWindowSettings().setValue(PaymentFilter::settingKey(code), cbs[code]->isChecked());
    if (!m_core || !m_core->isOpen()) return;
    // Refilter: the lists and totals again, the period and register as they are.
    // The boxes are stored above; one call reloads the lists and totals with them.
    Guarded([&] { m_core->setPaymentTypeShown(0, cbs[0]->isChecked()); });
    showState();
}

// Creates the core if needed, hands over the period and register shown in the fields, and reads
// the closings again.
void TagesabrechnungPage::btn_neuanzeigenClick() {
    if (!ensureCore()) return;
    Guarded([&] {
        m_core->setPeriod(ed_vondatum->date(), ed_bisdatum->date());
        m_core->setTillFilter(ed_kassafilter->value());
        m_core->reloadClosings();
    });
    showState();
}

// ---- Receipt actions -----------------------------------------------------------------------------

void TagesabrechnungPage::print(QTableView* view, QueryListModel& model, ReceiptActions::PrintKind kind) {
    // Does nothing without a current receipt. Preview and Beleg leave the lists alone. An invoice
    // reloads the list it came from, identified by the model's address, and then selects the same
    // receipt again.
    const std::optional<ReceiptRef> receipt = selectedReceipt(view, model);
    if (!receipt) return;
    Guarded([&] { actions()->Print(*receipt, kind); });
    if (kind != ReceiptActions::PrintKind::Invoice) return;
    // After "Rechnung" the list is read again and the receipt stays selected.
    Guarded([&] {
        if (&model == &m_core->openReceipts())
            m_core->reloadOpenDay();
        else
            m_core->reloadSelectedClosing();
    });
    showState();
    reselect(view, model, *receipt);
}

void TagesabrechnungPage::btn_vorschau_bon_heuteClick() {
    if (m_core) print(gr_tagesbons, m_core->openReceipts(), ReceiptActions::PrintKind::Preview);
}

void TagesabrechnungPage::btn_drucken_bon_heuteClick(bool beleg) {
    if (m_core)
        print(gr_tagesbons, m_core->openReceipts(),
              beleg ? ReceiptActions::PrintKind::Beleg : ReceiptActions::PrintKind::Invoice);
}

void TagesabrechnungPage::btn_vorschau_bonClick() {
    if (m_core)
        print(gr_tagesabrechnung_details, m_core->closingReceipts(), ReceiptActions::PrintKind::Preview);
}

void TagesabrechnungPage::btn_drucken_bonClick(bool beleg) {
    if (m_core)
        print(gr_tagesabrechnung_details, m_core->closingReceipts(),
              beleg ? ReceiptActions::PrintKind::Beleg : ReceiptActions::PrintKind::Invoice);
}

// The open day is read again in a second, separate guarded call after the cancellation.
void TagesabrechnungPage::btn_storno_bon_heuteClick() {
    if (!m_core) return;
    const std::optional<ReceiptRef> receipt = selectedReceipt(gr_tagesbons, m_core->openReceipts());
    if (!receipt) return;
    Guarded([&] { actions()->Cancel(*receipt, ReceiptActions::Origin::OpenDay); });
    Guarded([&] { m_core->reloadOpenDay(); });
    showState();
}

void TagesabrechnungPage::btn_storno_bonClick() {
    if (!m_core) return;
    const std::optional<ReceiptRef> receipt =
        selectedReceipt(gr_tagesabrechnung_details, m_core->closingReceipts());
    if (!receipt) return;
    // Reload errors are swallowed. If the open day fails to reload, the selected closing is not
    // reloaded either.
    Guarded([&] { actions()->Cancel(*receipt, ReceiptActions::Origin::PastClosing); });
    try {
        m_core->reloadOpenDay(); // the counter-receipt belongs to the open day
        m_core->reloadSelectedClosing();
    } catch (const std::exception&) {
        // The lists show what they can; the cancellation itself has reported.
    }
    showState();
}

void TagesabrechnungPage::btn_zahlungsartaendernClick() {
    if (!m_core) return;
    const std::optional<ReceiptRef> receipt = selectedReceipt(gr_tagesbons, m_core->openReceipts());
    if (!receipt) return;
    // The callback opens the payment-type dialog with the receipt's current type pressed. The open
    // day is read again only when ChangePaymentType reports a change, and the receipt is
    // reselected in every case.
    Guarded([&] {
        const bool changed = actions()->ChangePaymentType(*receipt, [this](int current) {
            Tfrm_zahlungsart dialog(this);
            dialog.choice().setCaller(PaymentTypeChoice::TagesabrechnungGastrokassa);
            dialog.press(current);
            dialog.exec();
        });
        if (changed) m_core->reloadOpenDay();
    });
    showState();
    reselect(gr_tagesbons, m_core->openReceipts(), *receipt);
}

// ---- Closing and reports -------------------------------------------------------------------------

void TagesabrechnungPage::btn_kassa_abrechnenClick() {
    // The cash fields are stored before the closing, and showCash then shows what the settings
    // hold after it.
    if (!ensureCore()) return;
    storeCash();
    Guarded([&] { m_core->closeRegister(); });
    showCash();
    showState();
}

// The X-BON stores the cash fields before the destination is chosen; the Z-BON and Abrechnungen
// handlers do not.
void TagesabrechnungPage::btn_tagesabrechnungClick() {
    if (!ensureCore()) return;
    storeCash();
    const ReportDestination destination = Tfrm_reportzielauswahl::choose(this);
    Guarded([&] { m_core->printXBon(destination); });
}

void TagesabrechnungPage::btn_tagesabrechnung_wClick() {
    if (!ensureCore()) return;
    const ReportDestination destination = Tfrm_reportzielauswahl::choose(this);
    Guarded([&] { m_core->printZBon(destination); });
}

void TagesabrechnungPage::btn_tagesabrechnungenClick() {
    if (!ensureCore()) return;
    const ReportDestination destination = Tfrm_reportzielauswahl::choose(this);
    Guarded([&] { m_core->printPeriodReport(destination); });
}

void TagesabrechnungPage::btn_finanzamtClick() {
    // The closings list's period and register (ed_kassafilter), which stay the page's while another
    // page is shown; nothing before the list was first opened.
    if (!m_core || !m_core->from().isValid()) return;
    // The firm is fixed at 1, and the register range is the single register of the filter: filter
    // 3 exports registers 3 to 3.
    RksvDepPeriod period;
    period.firma = 1;
    period.kassaFrom = m_core->tillFilter();
    period.kassaTo = m_core->tillFilter();
    period.from = m_core->from();
    period.to = m_core->to();
    RksvDep::exportForTaxOffice(Tdm_datenbank::instance().db(), period);
}

// Returns the closings' register filter, or the sale window's till number while no core exists.
int TagesabrechnungPage::registerFilter() const {
    return m_core ? m_core->tillFilter() : SaleWindowTillNumber();
}
