#pragma once
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// The deposits and withdrawals of the cash book as the DSFinV-K shows them: each one a business case
// of its own (Privateinlage, Geldtransit, TrinkgeldAN, …) paid in cash, in the closing it precedes.
namespace Dsfinvk {

// A VAT rate's key (UST_SCHLUESSEL) and description in vat.csv; both empty for a rate the taxonomy
// has no key for.
struct VatRate {
    QString key, description;
};
VatRate VatRateOf(double rate);
// The key of money that moves without turnover ("Nicht Steuerbar").
inline const QString NotTaxableKey = QStringLiteral("5");
inline const QString NotTaxableText = QStringLiteral("Nicht Steuerbar");

struct CashMovement {
    int id = 0;            // ID_Kassenbuch
    int closingNumber = 0; // the closing the entry precedes (Sonstiges3)
    QString reason;        // Vorgang as entered
    QString beleg;         // the entry's receipt text
    QString gvTyp;         // the taxonomy's business case
    QString gvName;        // the reason, when it names none of the taxonomy's cases
    QString vatKey;        // UST_SCHLUESSEL
    double rate = 0;       // the key's rate: 0 without turnover
    double gross = 0;      // signed: a deposit is positive, a withdrawal negative
    double net = 0;
    double vat = 0;
    QString tse; // what the TSE signed for it (TSEDaten), empty when it was not logged
    // BON_ID: a key of its own beside the receipt numbers.
    QString bonId() const { return QStringLiteral("KB") + QString::number(id); }
};

// The business case of a cash-book reason: one of the taxonomy's cash cases when the reason names it
// (whatever its case of letters), else "Einzahlung" for money in and "Auszahlung" for money out.
QString BusinessCase(const QString& reason, bool deposit);

// A deposit or withdrawal as exported: deposits whose reason may carry turnover tax keep their rate's
// key and VAT; every other movement is money without turnover (key 5, net = gross).
CashMovement MovementOf(int id, int closingNumber, const QString& reason, const QString& beleg, double in,
                        double out, double rate, double containedVat);

// The staff's cash entries of the company (also those archived to KassenbuchVerschieben) by the
// number of the closing they belong to, in the order they were entered.
QHash<int, QList<CashMovement>> ReadCashMovements(const QSqlDatabase& db, int company);

// The sum of the movements' gross amounts, to the cent.
double MovementTotal(const QList<CashMovement>& movements);

} // namespace Dsfinvk
