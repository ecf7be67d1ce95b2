#pragma once
#include "DailyClosing.h"
#include <QDateTime>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <functional>
#include <optional>

class FiscalStep;
class Tdm_datenbank;

// A booked receipt: the rows of BarverkaeufeGastro with one company, period and number.
struct ReceiptRef {
    int firma = 1;
    int periode = 0;
    int nummer = 0; // Barverkauf_nr
};

// What the receipt lists of the page "Tagesabrechnungen" do with a selected receipt: preview and
// reprint, cancellation by a counter-receipt and, for a receipt of the open day, another payment
// type. Receipts are never edited in place, except their payment type.
class ReceiptActions {
public:
    // All rows of a receipt; the rows of its counter-receipt (if any); the payment-type change.
    static const QString qry_barverkauf_lesen;
    static const QString qry_storno_vorhanden;
    static const QString qry_fiskal_zuruecksetzen;
    static const QString qry_zahlungsart_aendern;

    static const QString CancellationHint;        // "Storno von Barverkauf Nr. "
    static const QString ReplacementHint;         // "Ersatz für Barverkauf Nr. "
    static const QString CancellationAuditPrefix; // "Fehler Barverkaufstorno: "
    static const QString NoReceiptData;           // "keine Daten für Barverkauf gefunden"

    // fiscal is the installed fiscal step (FiscalStep::instance() in the till).
    ReceiptActions(Tdm_datenbank& dm, FiscalStep& fiscal);

    // "Vorschau" shows the receipt on screen, "Rechnung" and "Beleg" print it once on printer 1
    // with its paper and bin, marked as a copy ("Kopie"). Throws ETestException NoReceiptData when
    // the receipt has no printable rows.
    enum class PrintKind { Preview, Invoice, Beleg };
    void Print(const ReceiptRef& receipt, PrintKind kind);
    // "Beleg" prints only receipts booked without VAT breakdown.
    static bool BelegAllowed(int satzTyp) { return satzTyp == 1; }

    // Where the receipt was listed: the open day or a past closing (the audit row names that
    // closing). A closing never changes once made: the counter-receipt always belongs to the open
    // day, with the cash book and the fiscal step, and names the receipt it cancels.
    enum class Origin { OpenDay, PastClosing };

    // "Storno": the fiscal device's readiness (open day only), a warning when the receipt already has
    // a counter-receipt, the question "Storno-Generierung starten?" naming the receipt, then the
    // counter-receipt in one transaction. Errors roll everything back and are shown and audited.
    // Returns the number of the counter-receipt, or nothing when nothing was written.
    std::optional<int> Cancel(const ReceiptRef& receipt, Origin origin);
    // The question before a cancellation: the receipt's number, date and total, then sm_45.
    QString CancellationQuestion(const ReceiptRef& receipt) const;
    // The transaction alone (no questions, no messages): writes the counter-receipt with the next
    // receipt number, time as Erfassung, open (no closing columns), and its audit row. Throws;
    // nothing stays written then.
    int WriteCounterReceipt(const ReceiptRef& receipt, Origin origin, const QDateTime& time);
    // The number of an earlier counter-receipt of the receipt.
    std::optional<int> ExistingCounterReceipt(const ReceiptRef& receipt) const;

    // "ZAÄ": asks "Zahlungsart für ausgewählten BON ändern?"; on Yes sets the program-wide payment
    // type to the receipt's, lets chooseDialog show the payment-type dialog (caller "Tagesabrechnung
    // Gastrokassa", the receipt's type pressed) and stores the value it leaves. True when stored.
    bool ChangePaymentType(const ReceiptRef& receipt, const std::function<void(int current)>& chooseDialog);
    // Payment type of every row of the receipt, BarBetrag2 (the total for cash, else 0) and, with the
    // cash book on, its cash-book entries; in one transaction with the audit row of a change.
    // Where the fiscal device signed the payment type (FiscalStep::signsPaymentType) the signed
    // receipt stays as it is: a counter-receipt with the old payment type and a new receipt with the
    // new one ("Ersatz für Barverkauf Nr. N") are written, each logged by the fiscal step, in one
    // transaction; returns the new receipt's number then.
    std::optional<int> SetPaymentType(const ReceiptRef& receipt, int paymentType);

    // Audit rows: "Storno Barverkauf Nr. 5 (Tagesabrechnung Nr. 4) mit Barverkauf Nr. 8: -12,50"
    // (the closing named for a receipt of a past closing); "Zahlungsart Barverkauf Nr. 5:
    // BARZAHLUNG > EC-CARD, Betrag 12,50".
    static QString CancellationAuditText(const ReceiptRef& cancelled, int counterReceipt, Origin origin,
                                         int closingNumber, double total);
    static QString PaymentTypeAuditText(const ReceiptRef& receipt, int from, int to, double total);

private:
    // Inside the caller's transaction: the receipt's rows as a new receipt of the open day (next
    // number, time as Erfassung, no closing or fiscal values, the note), negated for a counter-receipt,
    // with paymentType when one is given; its cash-book entry; the fiscal step's record.
    int writeCopy(const ReceiptRef& receipt, const QList<QSqlRecord>& rows, const QDateTime& time,
                  bool negate, const QString& hint, std::optional<int> paymentType);

    Tdm_datenbank& m_dm;
    FiscalStep& m_fiscal;
};
