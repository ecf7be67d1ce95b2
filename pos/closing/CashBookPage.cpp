/*
 * Holds the cash book page's state between the sale window and CashBook. The switch, its lock and
 * the cash-only filter live in the sale window's settings, while the period and the entry panel's
 * fields are members. show() reads the list and the balances for the period. prepareEntry()
 * readies the panel for one deposit or withdrawal, and save() hands it to
 * CashBook::AddManualEntry, then to the fiscal log, then refreshes the list.
 */
#include "CashBookPage.h"
#include "AppState.h"
#include "CashBookFiscal.h"
#include "Clock.h"
#include "DbHelpers.h"
#include "MainWindowSettings.h"
#include "Prompter.h"
#include "Tdm_datenbank.h"
#include "Texts.h"
#include "VatRates.h"

namespace {
const QString SwitchKey = QStringLiteral("sw_kassenbuch.StateOn");
const QString SwitchEnabledKey = QStringLiteral("sw_kassenbuch.Enabled");
const QString CashOnlyKey = QStringLiteral("cb_barverkaeufe.Checked");

// The rates in slot order A, B, C, D, so an index of 0 to 3 picks the same slot in rateChoices()
// and in save().
std::array<double, 4> currentRates() {
    const VatRates r = ReadVatRates();
    return {r.A, r.B, r.C, r.D};
}

QString rateText(double rate) {
    return QString::number(rate, 'g', 10).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Each column is a header, the query field it shows and an empty value function, so the field's
// value is taken as it is.
QList<QueryListModel::Column> listColumns() {
    return {{QStringLiteral("Beleg"), QStringLiteral("Belegnummer"), {}},
            {QStringLiteral("Datum"), QStringLiteral("Datum"), {}},
            {QStringLiteral("Vorgang"), QStringLiteral("Vorgang"), {}},
            {QStringLiteral("UST"), QStringLiteral("Umsatzsteuer"), {}},
            {QStringLiteral("Einl. Brutto"), QStringLiteral("EinnahmenBrutto"), {}},
            {QStringLiteral("enth. UST"), QStringLiteral("EnthalteneUmsatzsteuer"), {}},
            {QStringLiteral("Ausg. Brutto"), QStringLiteral("AusgabenBrutto"), {}},
            {QStringLiteral("enth. Vorsteuer"), QStringLiteral("EnthalteneVorsteuer"), {}},
            {QStringLiteral("Ausg. Netto"), QStringLiteral("AusgabenNetto"), {}}};
}
} // namespace

CashBookPage::CashBookPage(Tdm_datenbank& dm)
    : m_dm(dm), m_book(dm), m_list(listColumns()), m_from(Clock::instance().today()),
      m_to(Clock::instance().today()) {}

bool CashBookPage::isOn() const {
    return saleWindowSettings().checked(SwitchKey);
}

// Returns false for a no-op (switch locked or already in the requested state), so only a real
// change is stored and audited.
bool CashBookPage::setOn(bool on) {
    if (!switchEnabled() || on == isOn()) return false;
    saleWindowSettings().setValue(SwitchKey, on);
    m_dm.audit(on ? QStringLiteral("Kassenbuch On") : QStringLiteral("Kassenbuch Off"));
    return true;
}

bool CashBookPage::switchEnabled() const {
    return saleWindowSettings().checked(SwitchEnabledKey);
}

void CashBookPage::toggleSwitchEnabled() {
    saleWindowSettings().setValue(SwitchEnabledKey, !switchEnabled());
}

QStringList CashBookPage::depositReasons() const {
    return saleWindowSettings().lines(QStringLiteral("me_vorgangeinlagen.Lines"));
}

QStringList CashBookPage::withdrawalReasons() const {
    return saleWindowSettings().lines(QStringLiteral("me_vorgangentnahmen.Lines"));
}

QStringList CashBookPage::rateChoices() const {
    QStringList out;
    for (double r : currentRates())
        out << rateText(r);
    return out;
}

void CashBookPage::setPeriod(const QDate& from, const QDate& to) {
    m_from = from;
    m_to = to;
}

bool CashBookPage::cashOnly() const {
    return saleWindowSettings().checked(CashOnlyKey);
}

void CashBookPage::setCashOnly(bool on) {
    saleWindowSettings().setValue(CashOnlyKey, on);
    // A closed list stays closed; only an open one is read again with the new filter.
    if (isListOpen()) show();
}

// The company is read from AppState on each call. The balances take the same period but not the
// cash-only flag.
void CashBookPage::show() {
    const int company = AppState::instance().CompanyNumber;
    m_list.show(m_book.List(company, m_from, m_to, cashOnly()));
    m_balances = m_book.Balances(company, m_from, m_to);
}

void CashBookPage::prepareEntry(CashEntryKind kind) {
    m_kind = kind;
    // With the list closed only the kind changes; title, fields, amount and rate keep their
    // previous values.
    if (!isListOpen()) return;
    m_title = kind == CashEntryKind::Deposit ? QStringLiteral("Einlage erfassen")
                                             : QStringLiteral("Entnahme erfassen");
    m_beleg.clear();
    m_reason.clear();
    m_amount = 0;
    // Index 3 is slot D, the fourth rate.
    m_rateIndex = 3;
}

bool CashBookPage::setAmountText(const QString& text) {
    bool ok = false;
    const double v = ParseDecimal(text, &ok);
    if (ok) m_amount = v;
    return ok;
}

bool CashBookPage::save() {
    if (!isListOpen()) return false;
    bool periodOk = false;
    // The period is the trimmed setting text, so " 12 " gives 12, while an empty or non-numeric
    // text shows sm_10 and saves nothing.
    const int period =
        saleWindowSettings().text(QStringLiteral("ed_periode_bv.Text")).trimmed().toInt(&periodOk);
    if (!periodOk) {
        Prompter::instance().message(Texts::get(QStringLiteral("sm_10")));
        return false;
    }
    const std::array<double, 4> rates = currentRates();
    // The rate is read at save time from the current settings for the chosen slot; m_rateIndex
    // stays within 0 to 3 through setRateIndex.
    ManualCashEntry entry{m_kind, m_beleg, m_reason, rates[m_rateIndex], m_amount};
    const QDateTime now = Clock::instance().now();
    const int company = AppState::instance().CompanyNumber;
    const int id = m_book.AddManualEntry(company, period, entry, now);

    ManualCashLog log;
    log.id = id;
    log.kind = m_kind;
    log.slot = m_rateIndex;
    log.rate = entry.rate;
    // The fiscal log carries a sign: a withdrawal of 50 is logged as -50 and a deposit of 50 as
    // 50.
    log.signedAmount = m_kind == CashEntryKind::Deposit ? m_amount : -m_amount;
    // Trimmed so the log holds the same texts the cash book stores.
    log.beleg = entry.beleg.trimmed();
    log.reason = entry.reason.trimmed();
    log.time = now;
    try {
        CashBookFiscal::instance().logManualEntry(log);
    } catch (...) {
        show(); // the entry is saved: the list shows it
        throw;
    }
    show();
    return true;
}
