/*
 * Writes and reads the company's cash book table Kassenbuch. A sale is booked as one row per VAT
 * slot that has a net amount. A manual deposit or withdrawal is one row with the VAT it contains,
 * written in one transaction with the next closing number and an audit text. The read side lists
 * the entries of a day range, sums the balance brought forward from Kassenbuch and
 * KassenbuchVerschieben plus the range's deposits and withdrawals, and finds manual movements
 * after a given time. Each insert takes its id from NextCashBookId for the company.
 */
#include "CashBook.h"
#include "DbHelpers.h"
#include "Logging.h"
#include "Money.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "VatRates.h"

const QString CashBook::SaleReason = QStringLiteral("Kassenverkauf");
const QString CashBook::CancellationReason = QStringLiteral("Kassenverkauf Storno");

// Markierung and Sperrung are always written as 0; every other column comes from a bound
// parameter.
const QString CashBook::qry_kassenbuch_einfuegen = QStringLiteral(
    "insert into Kassenbuch (Firma, ID_Kassenbuch, Periode, Belegnummer, Datum, Vorgang, EinnahmenBrutto,\n"
    "Umsatzsteuer, EnthalteneUmsatzsteuer, AusgabenBrutto, EnthalteneVorsteuer, AusgabenNetto, Markierung,\n"
    "Sperrung, Zahlungsart, Sonstiges3)\n"
    "values (:pfirma, :pid, :pperiode, :pbelegnummer, :pdatum, :pvorgang, :peinnahmenbrutto, "
    ":pumsatzsteuer,\n"
    ":penthalteneumsatzsteuer, :pausgabenbrutto, :penthaltenevorsteuer, :pausgabennetto, 0, 0, "
    ":pzahlungsart,\n"
    ":psonstiges3)");
// Zahlungsart is compared with <=, so List's bound 0 gives cash rows only and 100 every payment
// type up to 100; the highest id comes first.
const QString CashBook::qry_kassenbuch = QStringLiteral(
    "select * from Kassenbuch\nwhere\nFirma = :pfirma and\nDatum >= :pvondatum and\n"
    "Datum < :pbisdatum and\nZahlungsart <= :pzahlungsart\norder by Firma, ID_Kassenbuch desc");
// The balance brought forward: cash rows (Zahlungsart 0) dated before the start day.
const QString CashBook::qry_kassenbuch_uebertrag = QStringLiteral(
    "select sum(EinnahmenBrutto - AusgabenBrutto)\nfrom Kassenbuch\nwhere\nFirma = :pfirma and\n"
    "Datum < :pvondatum and\nZahlungsart = 0");
const QString CashBook::qry_kassenbuch_verschieben_uebertrag =
    QStringLiteral("select sum(EinnahmenBrutto - AusgabenBrutto)\nfrom KassenbuchVerschieben\nwhere\n"
                   "Firma = :pfirma and\nDatum < :pvondatum and\nZahlungsart = 0");
const QString CashBook::qry_kassenbuch_summen = QStringLiteral(
    "select sum(EinnahmenBrutto), sum(AusgabenBrutto)\nfrom Kassenbuch\nwhere\nFirma = :pfirma and\n"
    "Datum >= :pvondatum and\nDatum < :pbisdatum and\nZahlungsart = 0");
// Belegnummer is text, so the receipt number is bound as its decimal string; every row of that
// receipt in the period is changed.
const QString CashBook::qry_zahlungsart_aendern_kassenbuch =
    QStringLiteral("update Kassenbuch set\nZahlungsart = :pzahlungsart\nwhere\nFirma = :pfirma and\n"
                   "Periode = :pperiode and\nBelegnummer = :pbelegnummer");
// Manual entries carry the number of the closing they precede (Sonstiges3); sale entries do not.
const QString CashBook::qry_kassenbuch_bewegungen = QStringLiteral(
    "select EinnahmenBrutto, AusgabenBrutto\nfrom Kassenbuch\nwhere\nFirma = :pfirma and\n"
    "Datum > :pnachdatum and\nZahlungsart = 0 and\nSonstiges3 is not null\norder by Datum, ID_Kassenbuch");

namespace {
struct Row {
    // The defaults leave unused amount columns at 0; sonstiges3 stays a null QVariant, bound as
    // NULL, for sale rows.
    int company = 1;
    int period = 0;
    QString beleg;
    QDateTime datum;
    QString vorgang;
    double einnahmenBrutto = 0, umsatzsteuer = 0, enthalteneUmsatzsteuer = 0;
    double ausgabenBrutto = 0, enthalteneVorsteuer = 0, ausgabenNetto = 0;
    int zahlungsart = 0;
    QVariant sonstiges3;
};

// Takes a fresh id for the company on each call, so one prepared query can serve several rows, as
// in AddCashBookSale; the id is returned.
int insert(Tdm_datenbank& dm, QSqlQuery& q, const Row& r) {
    const int id = dm.NextCashBookId(r.company);
    q.bindValue(QStringLiteral(":pfirma"), r.company);
    q.bindValue(QStringLiteral(":pid"), id);
    q.bindValue(QStringLiteral(":pperiode"), r.period);
    q.bindValue(QStringLiteral(":pbelegnummer"), r.beleg);
    q.bindValue(QStringLiteral(":pdatum"), r.datum);
    q.bindValue(QStringLiteral(":pvorgang"), r.vorgang);
    q.bindValue(QStringLiteral(":peinnahmenbrutto"), r.einnahmenBrutto);
    q.bindValue(QStringLiteral(":pumsatzsteuer"), r.umsatzsteuer);
    q.bindValue(QStringLiteral(":penthalteneumsatzsteuer"), r.enthalteneUmsatzsteuer);
    q.bindValue(QStringLiteral(":pausgabenbrutto"), r.ausgabenBrutto);
    q.bindValue(QStringLiteral(":penthaltenevorsteuer"), r.enthalteneVorsteuer);
    q.bindValue(QStringLiteral(":pausgabennetto"), r.ausgabenNetto);
    q.bindValue(QStringLiteral(":pzahlungsart"), r.zahlungsart);
    q.bindValue(QStringLiteral(":psonstiges3"), r.sonstiges3);
    Sql::exec(q);
    return id;
}

// Midnight of the day; List and Balances bind dayStart of the day after the last one as an
// exclusive end, so the whole last day is included.
QDateTime dayStart(const QDate& d) {
    return QDateTime(d, QTime(0, 0));
}

double sumOf(const QSqlDatabase& db, const QString& sql, const QDate& from, int company) {
    // An empty or failing sum counts 0 (an archive table a copied database lacks, for instance).
    try {
        return Sql::scalar(db, sql, {{":pfirma", company}, {":pvondatum", dayStart(from)}}).toDouble();
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "cash book sum counted 0:" << e.what();
        return 0;
    }
}
} // namespace

CashBook::CashBook(Tdm_datenbank& dm) : m_dm(dm) {}

int CashBook::AddCashBookSale(int company, int period, int receiptNumber, const QString& reason,
                              const SlotAmounts& amounts, const QDateTime& bookingTime, int paymentType) {
    const VatRates rates = ReadVatRates();
    // Slots 0 to 3 take the rates A to D in that order, matching the indices of amounts.net and
    // amounts.vat.
    const double rate[4] = {rates.A, rates.B, rates.C, rates.D};
    QSqlQuery q = Sql::prepare(m_dm.db(), qry_kassenbuch_einfuegen);
    int written = 0;
    for (int slot = 0; slot < 4; ++slot) {
        // A slot with no net amount writes no row, so 0 to 4 rows are written and their count
        // returned. Example: net 10.00 and VAT 2.00 in slot 1 give one row of 12.00 gross at rate
        // B.
        if (amounts.net[slot] == 0.0) continue;
        Row r;
        r.company = company;
        r.period = period;
        r.beleg = QString::number(receiptNumber);
        r.datum = bookingTime;
        r.vorgang = reason;
        r.einnahmenBrutto = RoundToCents(amounts.net[slot] + amounts.vat[slot]);
        r.umsatzsteuer = rate[slot];
        r.enthalteneUmsatzsteuer = amounts.vat[slot];
        r.zahlungsart = paymentType;
        insert(m_dm, q, r);
        ++written;
    }
    return written;
}

int CashBook::AddManualEntry(int company, int period, const ManualCashEntry& entry, const QDateTime& now) {
    Row r;
    r.company = company;
    r.period = period;
    r.beleg = entry.beleg.trimmed();
    r.datum = now;
    r.vorgang = entry.reason.trimmed();
    r.umsatzsteuer = entry.rate;
    // The VAT contained in a gross amount: 120.00 at 20 % gives 120 × 20 / 120 = 20.00, and a
    // withdrawal then records 100.00 net.
    const double tax = RoundToCents(entry.amount * entry.rate / (entry.rate + 100.0));
    if (entry.kind == CashEntryKind::Deposit) {
        r.einnahmenBrutto = entry.amount;
        r.enthalteneUmsatzsteuer = tax;
    } else {
        r.ausgabenBrutto = entry.amount;
        r.enthalteneVorsteuer = tax;
        r.ausgabenNetto = RoundToCents(entry.amount - tax);
    }
    // Payment type 0 lets the entry count in the cash sums and the carry-over.
    r.zahlungsart = 0;
    // The next closing number, the row and the audit text are all written inside one Transaction,
    // committed only after all three.
    Transaction transaction(m_dm.db());
    r.sonstiges3 = QString::number(m_dm.NextDailyClosingNumber(company));
    QSqlQuery q = Sql::prepare(m_dm.db(), qry_kassenbuch_einfuegen);
    const int id = insert(m_dm, q, r);
    m_dm.audit(ManualEntryAuditText(entry));
    transaction.commit();
    return id;
}

QString CashBook::ManualEntryAuditText(const ManualCashEntry& entry) {
    // The rate keeps up to ten significant digits with a decimal comma, so 7.5 prints as "7,5" and
    // 20 as "20".
    return QStringLiteral("Kassenbuch %1 Beleg %2: %3 %4 (%5 %)")
        .arg(entry.kind == CashEntryKind::Deposit ? QStringLiteral("Einlage") : QStringLiteral("Entnahme"),
             entry.beleg.trimmed(), entry.reason.trimmed(), FormatAmount(entry.amount),
             QString::number(entry.rate, 'g', 10).replace(QLatin1Char('.'), QLatin1Char(',')));
}

CashBookMovements CashBook::ManualMovements(int company, const QDateTime& after) const {
    // No closing yet: every entry counts.
    const QDateTime from = after.isValid() ? after : QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    QSqlQuery q =
        Sql::run(m_dm.db(), qry_kassenbuch_bewegungen, {{":pfirma", company}, {":pnachdatum", from}});
    CashBookMovements m;
    while (q.next()) {
        // A row with both amounts set lands in both lists; a zero amount lands in neither.
        const double in = q.value(0).toDouble(), out = q.value(1).toDouble();
        if (in != 0.0) m.deposits << in;
        if (out != 0.0) m.withdrawals << out;
    }
    return m;
}

QSqlQuery CashBook::List(int company, const QDate& from, const QDate& to, bool cashOnly) const {
    QSqlQuery q = PrepareScrollable(m_dm.db(), qry_kassenbuch);
    q.bindValue(QStringLiteral(":pfirma"), company);
    q.bindValue(QStringLiteral(":pvondatum"), dayStart(from));
    q.bindValue(QStringLiteral(":pbisdatum"), dayStart(to.addDays(1)));
    q.bindValue(QStringLiteral(":pzahlungsart"), cashOnly ? 0 : 100);
    Sql::exec(q);
    return q;
}

CashBookBalances CashBook::Balances(int company, const QDate& from, const QDate& to) const {
    CashBookBalances b;
    // Each carry-over sum falls back to 0 on its own, so a failing KassenbuchVerschieben query
    // still leaves the Kassenbuch part.
    b.uebertrag = RoundToCents(sumOf(m_dm.db(), qry_kassenbuch_uebertrag, from, company) +
                               sumOf(m_dm.db(), qry_kassenbuch_verschieben_uebertrag, from, company));
    try {
        QSqlQuery q = Sql::run(
            m_dm.db(), qry_kassenbuch_summen,
            {{":pfirma", company}, {":pvondatum", dayStart(from)}, {":pbisdatum", dayStart(to.addDays(1))}});
        // With no row, or on failure, deposits and withdrawals stay 0.
        if (q.next()) {
            b.einlagen = RoundToCents(q.value(0).toDouble());
            b.entnahmen = RoundToCents(q.value(1).toDouble());
        }
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "cash book sums counted 0:" << e.what();
        b.einlagen = b.entnahmen = 0;
    }
    // Example: 100.00 brought forward, 50.00 deposited and 30.00 withdrawn give a cash balance of
    // 120.00.
    b.kassenstand = RoundToCents(b.uebertrag + b.einlagen - b.entnahmen);
    return b;
}

void CashBook::ChangePaymentType(int company, int period, int receiptNumber, int paymentType) {
    Sql::run(m_dm.db(), qry_zahlungsart_aendern_kassenbuch,
             {{":pzahlungsart", paymentType},
              {":pfirma", company},
              {":pperiode", period},
              {":pbelegnummer", QString::number(receiptNumber)}});
}
