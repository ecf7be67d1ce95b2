/*
 * Drives the daily closing page: the open day's receipts of this till, the closings of a period,
 * and the receipts and totals of the selected closing. It also holds the cash figures for the next
 * closing and builds the X-bon, Z-bon and period reports. The payment filter and the cash figures
 * live in the sale window settings, so each refresh and report reads them anew. Refreshing the
 * closings resets the selection and then selects the first row. Per-closing totals are cached by
 * key and filter until deactivate() clears them, and closeRegister() books through DailyClosing
 * and then clears the cash figures.
 */
#include "ClosingPage.h"
#include "AppState.h"
#include "CashBook.h"
#include "Clock.h"
#include "DbHelpers.h"
#include "MainWindowSettings.h"
#include "Prompter.h"
#include "ReceiptData.h"
#include "ReportOutput.h"
#include "Tdm_datenbank.h"
#include "Texts.h"
#include "VatRates.h"

namespace {
// A receipt booked in training is listed as such: it is in no total of the page.
QVariant paymentText(const QSqlRecord& r) {
    // A nonzero Training field appends the lg_bon4 text to the payment type's name.
    const QString payment = PaymentTypeText(r.value(QStringLiteral("Zahlungsart")).toInt());
    return r.value(QStringLiteral("Training")).toInt() != 0
               ? payment + QStringLiteral(" – ") + Texts::get(QStringLiteral("lg_bon4"))
               : payment;
}

// The prefix keeps the header names of the open-day grid and the closing-details grid apart. The
// payment column has no field and is built from the whole record by paymentText.
QList<QueryListModel::Column> receiptColumns(const QString& prefix) {
    return {{prefix + QStringLiteral("bonnummer"), QStringLiteral("Barverkauf_nr"), {}},
            {prefix + QStringLiteral("tnr"), QStringLiteral("Tischnummer"), {}},
            {prefix + QStringLiteral("erfassung"), QStringLiteral("Erfassung"), {}},
            {QStringLiteral("Zahlungsart"), QString(), paymentText},
            {QStringLiteral("Periode"), QStringLiteral("Periode_bv"), {}}, // not shown
            {prefix + QStringLiteral("betrag"), QStringLiteral("BarBetragGesamt"), {}}};
}

QList<QueryListModel::Column> closingColumns() {
    return {{QStringLiteral("gr_tagesabrechnungen_kasse"), QStringLiteral("Kassa"), {}},
            {QStringLiteral("gr_tagesabrechnungen_nummer"), QStringLiteral("TagesabrechnungNummer"), {}},
            {QStringLiteral("gr_tagesabrechnungen_tagesabrechnung"), QStringLiteral("Tagesabrechnung"), {}}};
}

std::array<double, 4> rates() {
    const VatRates r = ReadVatRates();
    return {r.A, r.B, r.C, r.D};
}

bool fiveCents() {
    return mainWindowSettings().checked(QStringLiteral("cb_rappernrundung.Checked"));
}

int company() {
    return AppState::instance().CompanyNumber;
}

void nothingToPrint() {
    Prompter::instance().message(Texts::get(QStringLiteral("sm_18")));
}

// Amounts into ten fields: one each in order, the tenth holding the rest.
void fill(std::array<double, 10>& fields, const QList<double>& amounts) {
    fields.fill(0);
    for (int i = 0; i < amounts.size(); ++i)
        fields[std::min(i, 9)] = RoundToCents(fields[std::min(i, 9)] + amounts[i]);
}

bool sameMovements(const CashFigures& a, const CashFigures& b) {
    // Only the deposit and withdrawal fields are compared; other cash figures may differ.
    return a.einlagen == b.einlagen && a.entnahmen == b.entnahmen;
}

bool noMovements(const CashFigures& c) {
    return sameMovements(c, CashFigures{});
}
} // namespace

ClosingPage::ClosingPage(Tdm_datenbank& dm)
    : m_dm(dm), m_closing(dm), m_from(Clock::instance().today().addDays(-30)),
      m_to(Clock::instance().today()), m_openReceipts(receiptColumns(QStringLiteral("gr_tagesbons_"))),
      m_closings(closingColumns()),
      m_closingReceipts(receiptColumns(QStringLiteral("gr_tagesabrechnung_details_"))) {}

// The prefill runs first, so it works with the figures as last stored. The period is reset to the
// 30 days up to today, and the till filter to this page's till.
void ClosingPage::activate() {
    prefillCashFromCashBook();
    m_openDayTotal = 0;
    m_closingTotal = {};
    m_periodTotals = {};
    m_to = Clock::instance().today();
    m_from = m_to.addDays(-30);
    m_tillFilter = m_till;
    refreshOpenDay();
    refreshClosings();
}

// Clearing the cache makes the next activation read every closing's totals again.
void ClosingPage::deactivate() {
    m_closingTotals.clear();
    m_openReceipts.close();
    m_closings.close();
    m_closingReceipts.close();
    m_selected.reset();
}

PaymentFilter ClosingPage::filter() const {
    return PaymentFilter::fromSettings(saleWindowSettings());
}

void ClosingPage::setPaymentTypeShown(int paymentType, bool shown) {
    // Only payment types 0 to 5 have a setting; others are ignored. A closed page only stores the
    // choice.
    if (paymentType < 0 || paymentType > 5) return;
    saleWindowSettings().setValue(PaymentFilter::settingKey(paymentType), shown);
    if (!isOpen()) return;
    refreshOpenDay();
    refreshClosings();
}

void ClosingPage::reloadClosings() {
    refreshClosings();
}

void ClosingPage::reloadOpenDay() {
    refreshOpenDay();
}

void ClosingPage::reloadSelectedClosing() {
    // Period totals are summed again even when nothing is selected, because the filter may have
    // changed.
    m_periodTotals = sumPeriodTotals();
    if (!m_selected) return;
    const ClosingKey key = *m_selected;
    m_closingReceipts.show(
        m_closing.Receipts(ReceiptSelection::closing(key.company, key.till, key.closingTime, filter())));
    m_closingTotal = readClosingTotals(key);
}

void ClosingPage::refreshOpenDay() {
    const ReceiptSelection open = ReceiptSelection::openDay(company(), m_till, filter());
    m_openReceipts.show(m_closing.Receipts(open));
    m_openDayTotal = m_closing.Totals(open).gross;
}

void ClosingPage::refreshClosings() {
    // The order matters: the sum uses the freshly shown list, and the old selection and its
    // receipts are dropped before row 0 is selected, so an empty list leaves no closing selected
    // and zero totals.
    m_closings.show(m_closing.Closings(company(), m_tillFilter, m_from, m_to));
    m_periodTotals = sumPeriodTotals();
    m_selected.reset();
    m_closingTotal = {};
    m_closingReceipts.close();
    if (m_closings.rowCount() > 0) selectClosing(0);
}

void ClosingPage::selectClosing(int row) {
    if (row < 0 || row >= m_closings.rowCount()) return;
    ClosingKey key;
    key.company = m_closings.field(row, QStringLiteral("Firma")).toInt();
    key.till = m_closings.field(row, QStringLiteral("Kassa")).toInt();
    key.closingTime = m_closings.field(row, QStringLiteral("Tagesabrechnung"));
    key.number = m_closings.field(row, QStringLiteral("TagesabrechnungNummer")).toInt();
    m_selected = key;
    m_closingReceipts.show(
        m_closing.Receipts(ReceiptSelection::closing(key.company, key.till, key.closingTime, filter())));
    m_closingTotal = readClosingTotals(key);
}

SlotAmounts ClosingPage::sumPeriodTotals() {
    // Without an open closings list, the totals come straight from the period's receipts under the
    // current filter.
    if (!m_closings.isOpen())
        return m_closing.Totals(ReceiptSelection::period(company(), m_tillFilter, m_from, m_to, filter()));
    SlotAmounts sum;
    m_closings.fetchAll(); // the list shows the period's closings: every one of them counts
    for (int row = 0; row < m_closings.rowCount(); ++row) {
        ClosingKey key;
        key.company = m_closings.field(row, QStringLiteral("Firma")).toInt();
        key.till = m_closings.field(row, QStringLiteral("Kassa")).toInt();
        key.closingTime = m_closings.field(row, QStringLiteral("Tagesabrechnung"));
        key.number = m_closings.field(row, QStringLiteral("TagesabrechnungNummer")).toInt();
        const SlotAmounts t = readClosingTotals(key);
        sum.gross += t.gross;
        for (int i = 0; i < 4; ++i) {
            sum.vat[i] += t.vat[i];
            sum.net[i] += t.net[i];
        }
    }
    return sum;
}

SlotAmounts ClosingPage::readClosingTotals(const ClosingKey& key) {
    const PaymentFilter shown = filter();
    // The key joins company, till, number and closing time with one digit per payment type of the
    // filter, for example "1;2;15;<time>;110000". A changed filter therefore never returns totals
    // cached under another filter.
    QString id = QStringLiteral("%1;%2;%3;%4;").arg(key.company).arg(key.till).arg(key.number).arg(
        key.closingTime.toDateTime().toString(Qt::ISODateWithMs));
    for (bool b : shown.shown)
        id += b ? QLatin1Char('1') : QLatin1Char('0');
    const auto cached = m_closingTotals.constFind(id);
    if (cached != m_closingTotals.cend()) return *cached;
    const SlotAmounts t = ClosingTotals(m_dm.db(), key.company, key.till, key.closingTime, shown);
    m_closingTotals.insert(id, t);
    return t;
}

CashFigures ClosingPage::cash() const {
    return CashFigures::fromSettings(saleWindowSettings());
}

void ClosingPage::setCash(const CashFigures& cash) {
    cash.store(saleWindowSettings());
}

bool ClosingPage::cashBookOn() const {
    return saleWindowSettings().checked(QStringLiteral("sw_kassenbuch.StateOn"));
}

void ClosingPage::prefillCashFromCashBook() {
    if (!cashBookOn()) return;
    // On the first run (nothing prefilled yet), the fill happens only when all deposit and
    // withdrawal fields are 0. Later it happens only when they still equal the last fill.
    const CashFigures current = cash();
    // Filled by this page before: refilled only while the owner left them as they were.
    if (m_prefilled ? !sameMovements(current, *m_prefilled) : !noMovements(current)) return;
    // Movements after this till's last closing time; an invalid time takes all cash-book movements
    // of the company.
    const CashBookMovements movements =
        CashBook(m_dm).ManualMovements(company(), m_closing.LastClosingTime(company(), m_till));
    // Only deposits and withdrawals are replaced; the other cash figures stay as entered.
    CashFigures filled = current;
    fill(filled.einlagen, movements.deposits);
    fill(filled.entnahmen, movements.withdrawals);
    setCash(filled);
    m_prefilled = filled;
}

std::optional<DailyClosing::Result> ClosingPage::closeRegister() {
    // Declining sm_44 returns nullopt and changes nothing.
    if (!Prompter::instance().confirm(Texts::get(QStringLiteral("sm_44")))) return std::nullopt;
    const QString location = DailyClosing::LocationText(mainWindowSettings(), saleWindowSettings());
    const DailyClosing::Result result =
        m_closing.CloseRegister(company(), m_till, cash(), location, Clock::instance().now());
    if (isOpen()) {
        refreshOpenDay();
        refreshClosings();
    }
    // The figures are cleared and the prefill marker reset, so the next activation fills from the
    // movements after the new closing.
    setCash(CashFigures{});
    m_prefilled.reset();
    return result;
}

// Number and closing time are set only with a selection; company name and period are always set.
ClosingReportHead ClosingPage::head() const {
    ClosingReportHead h;
    h.firma = mainWindowSettings().text(QStringLiteral("ed_firma.Text"));
    if (m_selected) {
        h.number = m_selected->number;
        h.closingTime = m_selected->closingTime.toDateTime();
    }
    h.from = m_from;
    h.to = m_to;
    return h;
}

ClosingReportData ClosingPage::xBonData() const {
    return ClosingReport(m_dm.db()).build(ClosingReportData::Kind::XBon,
                                          ReceiptSelection::openDay(company(), m_till, filter()), head(),
                                          rates(), fiveCents());
}

std::optional<ClosingReportData> ClosingPage::zBonData() const {
    if (!m_selected) return std::nullopt;
    // The Z-bon uses the cash figures stored with the selected closing, not the current settings.
    const CashFigures cash =
        m_closing.ClosingCashFigures(m_selected->company, m_selected->till, m_selected->closingTime);
    ClosingReportHead h = head();
    // A Z-bon already printed is marked as a repeat, which the audit text below picks up.
    h.repeat = m_closing.ZBonPrinted(m_selected->number, m_selected->till);
    return ClosingReport(m_dm.db()).build(
        ClosingReportData::Kind::ZBon,
        ReceiptSelection::closing(m_selected->company, m_selected->till, m_selected->closingTime, filter()),
        h, rates(), fiveCents(), &cash);
}

ClosingReportData ClosingPage::periodReportData() const {
    // The period report takes the selected closing's cash figures, or all-zero figures without a
    // selection.
    const CashFigures cash = m_selected ? m_closing.ClosingCashFigures(m_selected->company, m_selected->till,
                                                                       m_selected->closingTime)
                                        : CashFigures{};
    return ClosingReport(m_dm.db()).build(
        ClosingReportData::Kind::Period,
        ReceiptSelection::period(company(), m_tillFilter, m_from, m_to, filter()), head(), rates(),
        fiveCents(), &cash);
}

bool ClosingPage::output(const ClosingReportData& data, ReportDestination destination) {
    const ReportDocument document = ClosingReport::layout(data);
    if (destination == ReportDestination::Screen) {
        ReportOutput::instance().preview(document);
        return true;
    }
    PrintJob job = PrinterFromSettings(mainWindowSettings(), 1);
    // Without a print dialog, printing goes straight to the job. Cancelling the dialog returns
    // false, so no audit row is written.
    if (m_printDialog && !m_printDialog->confirm(job, document.documentName())) return false;
    ReportOutput::instance().print(document, job);
    return true;
}

bool ClosingPage::printXBon(ReportDestination destination) {
    if (destination == ReportDestination::None) return false;
    // An X-bon needs an open-day list with at least one receipt under the current filter.
    if (!m_openReceipts.isOpen() || m_openReceipts.rowCount() == 0) {
        nothingToPrint();
        return false;
    }
    // The current cash figures are written for this till before the X-bon is built from the open
    // day.
    m_closing.WriteCashFigures(company(), m_till, cash());
    const ClosingReportData data = xBonData();
    if (!output(data, destination)) return false;
    // Only a printed report is audited; a screen preview is not.
    if (destination == ReportDestination::Printer)
        m_dm.audit(QStringLiteral("X-BON Kasse %1 gedruckt: Summe %2").arg(m_till).arg(data.SummeBrutto));
    return true;
}

bool ClosingPage::printZBon(ReportDestination destination) {
    if (destination == ReportDestination::None) return false;
    // A Z-bon needs a selected closing with at least one receipt shown under the filter.
    // zBonData() returns nullopt only without a selection, so the dereference below has a value.
    if (!m_selected || m_closingReceipts.rowCount() == 0) {
        nothingToPrint();
        return false;
    }
    const ClosingReportData data = *zBonData();
    if (!output(data, destination)) return false;
    if (destination == ReportDestination::Printer)
        m_dm.audit(DailyClosing::ZBonPrintedAudit(m_selected->number, m_selected->till) +
                   (data.repeat ? QStringLiteral(" (Wiederholung)") : QString()) +
                   QStringLiteral(": Summe ") + data.SummeBrutto);
    return true;
}

bool ClosingPage::printPeriodReport(ReportDestination destination) {
    if (destination == ReportDestination::None) return false;
    const ClosingReportData data = periodReportData();
    // A report without groups is reported as having nothing to print.
    if (data.gruppen.isEmpty()) {
        nothingToPrint();
        return false;
    }
    if (!output(data, destination)) return false;
    if (destination == ReportDestination::Printer)
        m_dm.audit(QStringLiteral("Abrechnungen %1 - %2 Kasse %3 gedruckt: Summe %4")
                       .arg(m_from.toString(QStringLiteral("dd.MM.yyyy")),
                            m_to.toString(QStringLiteral("dd.MM.yyyy")))
                       .arg(m_tillFilter)
                       .arg(data.SummeBrutto));
    return true;
}
