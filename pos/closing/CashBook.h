#pragma once
#include "CashBookFiscal.h"
#include "DailyClosing.h"
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlQuery>
#include <QString>

class Tdm_datenbank;

// A deposit (Einlage) or withdrawal (Entnahme) the staff enter.
struct ManualCashEntry {
    CashEntryKind kind = CashEntryKind::Withdrawal;
    QString beleg;     // receipt text ("Beleg"), stored trimmed
    QString reason;    // Vorgang, stored trimmed
    double rate = 0;   // VAT rate in percent
    double amount = 0; // gross
};

// The cash balances of a period; only cash entries (payment type 0) count.
struct CashBookBalances {
    double uebertrag = 0;   // carried over from before the period (also from KassenbuchVerschieben)
    double einlagen = 0;    // "Summe Einlagen" (cash sales included)
    double entnahmen = 0;   // "Summe Entnahmen"
    double kassenstand = 0; // Übertrag + Einlagen − Entnahmen
};

// The deposits and withdrawals the staff entered (cash only), in time order.
struct CashBookMovements {
    QList<double> deposits;
    QList<double> withdrawals;
};

// The cash book: every movement of the register's money. Booked receipts and cancellations enter
// their amounts per VAT slot (inside the booking's transaction); the staff enter deposits and
// withdrawals. Entries are never changed, except the payment type of sale entries.
class CashBook {
public:
    static const QString SaleReason;         // "Kassenverkauf"
    static const QString CancellationReason; // "Kassenverkauf Storno"

    static const QString qry_kassenbuch_einfuegen;
    static const QString qry_kassenbuch;           // the list: :pfirma, :pvondatum, :pbisdatum, :pzahlungsart
    static const QString qry_kassenbuch_uebertrag; // cash before the period, per table
    static const QString qry_kassenbuch_verschieben_uebertrag;
    static const QString qry_kassenbuch_summen; // cash in and out in the period
    static const QString qry_zahlungsart_aendern_kassenbuch;
    static const QString qry_kassenbuch_bewegungen; // manual entries after a time, in time order

    explicit CashBook(Tdm_datenbank& dm);

    // One row for each of the slots A, B, C, D (in this order) whose net amount is not 0: income
    // net + VAT, the slot's current VAT rate (ReadVatRates) and its VAT. Called by booking
    // (SaleReason) and cancellation (CancellationReason) inside their transactions; errors
    // propagate so the caller rolls back. Returns the rows written.
    int AddCashBookSale(int company, int period, int receiptNumber, const QString& reason,
                        const SlotAmounts& amounts, const QDateTime& bookingTime, int paymentType);
    // A deposit or withdrawal at time now in the receipt-number period; Sonstiges3 holds the number
    // the next daily closing will receive. Written in one transaction with its audit row
    // ("Kassenbuch Einlage Beleg Q-17: Privateinlage 50,00 (0 %)"). Returns its ID_Kassenbuch.
    int AddManualEntry(int company, int period, const ManualCashEntry& entry, const QDateTime& now);

    // The entries of the company from the start of from up to, not including, the start of the day
    // after to; only cash entries when cashOnly. Newest first. Scrollable, for a list model.
    QSqlQuery List(int company, const QDate& from, const QDate& to, bool cashOnly) const;
    CashBookBalances Balances(int company, const QDate& from, const QDate& to) const;

    // The deposits and withdrawals the staff entered after a time (all when it is invalid), cash
    // entries only: what the closing's cash fields take over.
    CashBookMovements ManualMovements(int company, const QDateTime& after) const;
    static QString ManualEntryAuditText(const ManualCashEntry& entry);

    // A receipt's new payment type on its sale entries.
    void ChangePaymentType(int company, int period, int receiptNumber, int paymentType);

private:
    Tdm_datenbank& m_dm;
};
