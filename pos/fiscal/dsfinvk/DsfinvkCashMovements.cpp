/*
 * Turns the staff's manual cash-book entries into DSFinV-K cash movements. ReadCashMovements reads
 * both cash-book tables and builds each row with MovementOf. MovementOf picks the business case
 * through BusinessCase and the VAT key through VatRateOf. The movements are sorted by entry time
 * and then by id, and grouped by the closing number. MovementTotal adds the gross amounts of such
 * a group to the cent.
 */
#include "DsfinvkCashMovements.h"
#include "DbHelpers.h"
#include "Logging.h"
#include "Sql.h"
#include <QSqlQuery>
#include <algorithm>

namespace Dsfinvk {

namespace {
// The taxonomy's business cases of cash moving in or out of the till; the first six never carry
// turnover tax.
const QStringList& cashCases() {
    // The order matters: kWithoutTax is an index into this list. Only TrinkgeldAG, Einzahlung,
    // Auszahlung and DifferenzSollIst (index 6 and up) may keep a VAT key, so inserting or moving
    // an entry changes which cases are taxed.
    static const QStringList cases{QStringLiteral("Anfangsbestand"), QStringLiteral("Privateinlage"),
                                   QStringLiteral("Privatentnahme"), QStringLiteral("Geldtransit"),
                                   QStringLiteral("Lohnzahlung"),    QStringLiteral("TrinkgeldAN"),
                                   QStringLiteral("TrinkgeldAG"),    QStringLiteral("Einzahlung"),
                                   QStringLiteral("Auszahlung"),     QStringLiteral("DifferenzSollIst")};
    return cases;
}
constexpr int kWithoutTax = 6;

// Manual entries carry the number of the closing they precede (Sonstiges3); sale entries do not.
QString movementsOf(const char* table) {
    // ReadCashMovements reads the columns by position (0 = ID_Kassenbuch … 9 = TSEDaten), so the
    // select list and those indexes must change together.
    return QStringLiteral(
               "select ID_Kassenbuch, Sonstiges3, Vorgang, Belegnummer, EinnahmenBrutto, "
               "AusgabenBrutto,\nUmsatzsteuer, EnthalteneUmsatzsteuer, Datum, TSEDaten\nfrom %1\nwhere\n"
               "Firma = :pfirma and Zahlungsart = 0 and Sonstiges3 is not null")
        .arg(QLatin1String(table));
}
} // namespace

// Rates 19, 7, 5.5 and 0 are compared exactly. The 10.7 rate is matched after scaling by ten and
// rounding, so 10.7000001 gives 107 and key 3. Any other rate, such as 16, returns an empty key
// and description.
VatRate VatRateOf(double rate) {
    if (rate == 19) return {QStringLiteral("1"), QStringLiteral("Allgemeiner Steuersatz")};
    if (rate == 7) return {QStringLiteral("2"), QStringLiteral("Ermäßigter Steuersatz ")};
    if (qRound64(rate * 10) == 107) return {QStringLiteral("3"), QStringLiteral("Durchschnittsatz ")};
    if (rate == 5.5) return {QStringLiteral("4"), QStringLiteral("Durchschnittsatz ")};
    if (rate == 0) return {QStringLiteral("6"), QStringLiteral("Umsatzsteuerfrei")};
    return {};
}

// The reason is trimmed and compared without case, and the taxonomy's spelling is returned: "
// privateinlage " gives "Privateinlage".
QString BusinessCase(const QString& reason, bool deposit) {
    const QString r = reason.trimmed();
    for (const QString& c : cashCases())
        if (r.compare(c, Qt::CaseInsensitive) == 0) return c;
    return deposit ? QStringLiteral("Einzahlung") : QStringLiteral("Auszahlung");
}

CashMovement MovementOf(int id, int closingNumber, const QString& reason, const QString& beleg, double in,
                        double out, double rate, double containedVat) {
    CashMovement m;
    m.id = id;
    m.closingNumber = closingNumber;
    m.reason = reason.trimmed();
    m.beleg = beleg.trimmed();
    // A gross amount of exactly zero counts as a deposit and falls back to Einzahlung.
    m.gross = RoundToCents(in - out);
    const bool deposit = m.gross >= 0;
    m.gvTyp = BusinessCase(m.reason, deposit);
    // gvName is set only when the reason is not itself the business case, cut to 40 characters.
    // For example, "Wechselgeld" with 50 in gives gvTyp Einzahlung and gvName "Wechselgeld".
    if (m.gvTyp.compare(m.reason, Qt::CaseInsensitive) != 0) m.gvName = m.reason.left(40);
    // Input tax of a withdrawal is no turnover tax: only money taken in can carry turnover.
    const bool mayCarryTax = cashCases().indexOf(m.gvTyp) >= kWithoutTax && in != 0 && out == 0;
    const VatRate key = VatRateOf(rate);
    // Example: reason Einzahlung, in 119, rate 19, contained VAT 19 gives key 1, vat 19 and net
    // 100. In every other case vat and rate stay 0 and the key is 5, so net equals gross.
    if (mayCarryTax && containedVat != 0 && !key.key.isEmpty()) {
        m.vatKey = key.key;
        m.rate = rate;
        m.vat = RoundToCents(containedVat);
    } else {
        m.vatKey = NotTaxableKey;
    }
    m.net = RoundToCents(m.gross - m.vat);
    return m;
}

QHash<int, QList<CashMovement>> ReadCashMovements(const QSqlDatabase& db, int company) {
    struct Entry {
        QDateTime time;
        CashMovement movement;
    };
    QList<Entry> entries;
    for (const char* table : {"Kassenbuch", "KassenbuchVerschieben"}) {
        try {
            QSqlQuery q = Sql::run(db, movementsOf(table), {{":pfirma", company}});
            while (q.next()) {
                bool ok = false;
                // An entry whose Sonstiges3 is not a number belongs to no closing and is dropped.
                const int closing = q.value(1).toString().trimmed().toInt(&ok);
                if (!ok) continue;
                const double in = q.value(4).toDouble(), out = q.value(5).toDouble();
                // An entry with neither income nor expense moves no money and is not exported.
                if (in == 0 && out == 0) continue;
                CashMovement m =
                    MovementOf(q.value(0).toInt(), closing, q.value(2).toString(), q.value(3).toString(), in,
                               out, q.value(6).toDouble(), q.value(7).toDouble());
                m.tse = q.value(9).toString().trimmed();
                entries << Entry{q.value(8).toDateTime(), m};
            }
        } catch (const std::exception& e) {
            // A copied database may lack the archive table; the cash book itself must be readable.
            if (QLatin1String(table) == QLatin1String("Kassenbuch")) throw;
            qCWarning(lcDb) << "archived cash entries not read:" << e.what();
        }
    }
    // Entries from both tables are merged by entry time; entries with the same time are ordered by
    // their id.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.time != b.time ? a.time < b.time : a.movement.id < b.movement.id;
    });
    // Each closing's list keeps the sorted order, because entries are appended in that order.
    QHash<int, QList<CashMovement>> byClosing;
    for (const Entry& e : entries)
        byClosing[e.movement.closingNumber] << e.movement;
    return byClosing;
}

double MovementTotal(const QList<CashMovement>& movements) {
    double sum = 0;
    for (const CashMovement& m : movements)
        sum += m.gross;
    // The sum is rounded once at the end, after adding the already-rounded gross amounts.
    return RoundToCents(sum);
}

} // namespace Dsfinvk
