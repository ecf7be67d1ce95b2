/*
 * Works on booked receipts listed by the closing pages: prints copies, cancels a receipt with a
 * negated copy, and changes a payment type. Each receipt is the set of BarverkaeufeGastro rows
 * sharing company, period and number. readReceipt loads them, and writeCopy re-inserts them under
 * a new number with per-column rewrites. A copy then gets cash-book entries and a fiscal record.
 * Cancel and SetPaymentType wrap the copy, the audit row and the fiscal step's recording in one
 * Transaction that stays only when commit is reached. When the fiscal step does not sign the
 * payment type, the payment-type change updates the rows in place instead.
 */
#include "ReceiptActions.h"
#include "AppState.h"
#include "CashBook.h"
#include "Clock.h"
#include "DbHelpers.h"
#include "Errors.h"
#include "FiscalStep.h"
#include "MainWindowSettings.h"
#include "PaymentTypeChoice.h"
#include "Prompter.h"
#include "ReceiptData.h"
#include "Money.h"
#include "ReportOutput.h"
#include "ReportPrinter.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "Texts.h"
#include "VatRates.h"
#include <QHash>
#include <QSet>
#include <QSqlField>
#include <QSqlRecord>

// Rows come in line-id order, so the first row, whose receipt-level columns every writer reads, is
// the same on each read.
const QString ReceiptActions::qry_barverkauf_lesen =
    QStringLiteral("select *\nfrom BarverkaeufeGastro\nwhere\n"
                   "Firma = :pfirma and Periode_bv = :pperiode and Barverkauf_nr = :pnummer\n"
                   "order by ID_Barverkaufspositionen");
// min: when a receipt was cancelled more than once, the lowest counter-receipt number is reported.
// No match yields a null value.
const QString ReceiptActions::qry_storno_vorhanden =
    QStringLiteral("select min(Barverkauf_nr)\nfrom BarverkaeufeGastro\nwhere\n"
                   "Firma = :pfirma and Periode_bv = :pperiode and Hinweis = :phinweis");
// Applied to the new number after its rows are inserted: the copied signature columns are
// overwritten with 'A' and the counters are nulled.
const QString ReceiptActions::qry_fiskal_zuruecksetzen =
    QStringLiteral("update BarverkaeufeGastro\nset Signaturzertifikat = 'A', Zertifizierungsstellen = 'A', "
                   "JWSSignatur = 'A',\n"
                   "JWSString = 'A', Umsatzzaehler = NULL, hashTransactionItems = NULL, sig = NULL, "
                   "SeqNoTransaction = NULL\n"
                   "where\nFirma = :pfirma and Periode_bv = :pperiode and Barverkauf_nr = :pnummer");
// Touches every row of the receipt, since each row repeats the receipt-level columns.
const QString ReceiptActions::qry_zahlungsart_aendern =
    QStringLiteral("update BarverkaeufeGastro\nset Zahlungsart =:pzahlungsart,\nBarBetrag2 =:pBarbetrag2\n"
                   "where\nFirma = :pfirma and Periode_bv = :pperiode and Barverkauf_nr = :pnummer");

// Followed by the cancelled receipt's number. ExistingCounterReceipt finds counter-receipts by
// exactly this text in Hinweis.
const QString ReceiptActions::CancellationHint = QStringLiteral("Storno von Barverkauf Nr. ");
const QString ReceiptActions::ReplacementHint = QStringLiteral("Ersatz für Barverkauf Nr. ");
const QString ReceiptActions::CancellationAuditPrefix = QStringLiteral("Fehler Barverkaufstorno: ");
const QString ReceiptActions::NoReceiptData = QStringLiteral("keine Daten für Barverkauf gefunden");

namespace {
// Index 0 to 3 are slots A to D, matching SlotAmounts::vat and net.
const char* const kVat[4] = {"MWSTABetrag", "MWSTBBetrag", "MWSTCBetrag", "MWSTDBetrag"};
const char* const kNet[4] = {"NettoABetrag", "NettoBBetrag", "NettoCBetrag", "NettoDBetrag"};

// The columns a counter-receipt carries with the opposite sign (lower case: SQL names ignore case).
const QSet<QString>& negatedColumns() {
    // Built once: menge, menge1 to menge30, barbetrag, barbetrag2 and the eight slot columns, all
    // in lower case to match writeCopy's lowered names.
    static const QSet<QString> columns = [] {
        QSet<QString> c{QStringLiteral("menge"), QStringLiteral("barbetrag"), QStringLiteral("barbetrag2")};
        for (int i = 1; i <= 30; ++i)
            c.insert(QStringLiteral("menge%1").arg(i));
        for (int i = 0; i < 4; ++i) {
            c.insert(QString::fromLatin1(kVat[i]).toLower());
            c.insert(QString::fromLatin1(kNet[i]).toLower());
        }
        return c;
    }();
    return columns;
}

// The columns the daily closing writes: a counter-receipt starts without them, as any new receipt
// of the open day (a null value, or 0 for the cash figures).
const QHash<QString, QVariant>& closingColumns() {
    // The null entries keep a type (QDateTime, int, QString) so that the bound value is a typed
    // null.
    static const QHash<QString, QVariant> columns = [] {
        QHash<QString, QVariant> c{
            {QStringLiteral("status"), 0},
            {QStringLiteral("tagesabrechnung"), QVariant(QMetaType::fromType<QDateTime>())},
            {QStringLiteral("tagesabrechnungnummer"), QVariant(QMetaType::fromType<int>())},
            {QStringLiteral("seqnotransaction"), QVariant(QMetaType::fromType<int>())},
            {QStringLiteral("steueridnr"), QVariant(QMetaType::fromType<int>())},
            {QStringLiteral("steuerid"), QVariant(QMetaType::fromType<QString>())},
            {QStringLiteral("anfangsbestand"), 0.0}};
        // Ten withdrawal and ten deposit columns, each reset to 0.0.
        for (int i = 1; i <= 10; ++i) {
            c.insert(QStringLiteral("entnahme%1").arg(i), 0.0);
            c.insert(QStringLiteral("einlage%1").arg(i), 0.0);
        }
        return c;
    }();
    return columns;
}

QVariant negated(const QVariant& v) {
    // Null stays null rather than becoming 0. Any non-numeric value converts to 0.
    if (v.isNull()) return v;
    const double d = v.toDouble();
    // Zero is returned as 0.0 so that no -0.0 is written. For example, 12.5 becomes -12.5 and 0
    // stays 0.0.
    return d == 0.0 ? 0.0 : -d;
}

QSqlQuery readReceipt(QSqlDatabase& db, const ReceiptRef& r) {
    return Sql::run(db, ReceiptActions::qry_barverkauf_lesen,
                    {{":pfirma", r.firma}, {":pperiode", r.periode}, {":pnummer", r.nummer}});
}

// Read on each call, so a changed setting takes effect on the next copy or payment-type change.
bool cashBookOn() {
    return saleWindowSettings().checked(QStringLiteral("sw_kassenbuch.StateOn"));
}

// The receipt-level amounts of a row: total, VAT and net of the slots.
SlotAmounts amountsOf(const QSqlRecord& row) {
    SlotAmounts a;
    // Taken from one row only. The receipt-level amounts are repeated on every row, so any row
    // gives the receipt's figures.
    a.gross = row.value(QStringLiteral("BarBetrag")).toDouble();
    for (int i = 0; i < 4; ++i) {
        a.vat[i] = row.value(QString::fromLatin1(kVat[i])).toDouble();
        a.net[i] = row.value(QString::fromLatin1(kNet[i])).toDouble();
    }
    return a;
}
} // namespace

ReceiptActions::ReceiptActions(Tdm_datenbank& dm, FiscalStep& fiscal) : m_dm(dm), m_fiscal(fiscal) {}

// ---- Preview and reprint -------------------------------------------------------------------------

void ReceiptActions::Print(const ReceiptRef& receipt, PrintKind kind) {
    const VatRates rates = ReadVatRates();
    const WindowSettings& main = mainWindowSettings();
    ReportPrinter printer(m_dm.db(), ReceiptSettings::fromSettings(main, saleWindowSettings(),
                                                                   {rates.A, rates.B, rates.C, rates.D},
                                                                   AppState::instance().CurrencySymbol));
    // The copy prints on the job of printer 1: its printer name, paper name and paper bin.
    const PrintJob job = PrinterFromSettings(main, 1);
    // Printed (and shown) from the lists, a receipt is a copy: only the booking printed the original.
    if (!printer.PrintReceipt(receipt.firma, receipt.periode, receipt.nummer, true,
                              kind == PrintKind::Preview, 1, job.paperBin, job.paperName, job.printerName,
                              true))
        throw ETestException(NoReceiptData);
}

// ---- Cancellation --------------------------------------------------------------------------------

std::optional<int> ReceiptActions::ExistingCounterReceipt(const ReceiptRef& receipt) const {
    const QVariant n = Sql::scalar(m_dm.db(), qry_storno_vorhanden,
                                   {{":pfirma", receipt.firma},
                                    {":pperiode", receipt.periode},
                                    {":phinweis", CancellationHint + QString::number(receipt.nummer)}});
    // Both a SQL null from min over no rows and an invalid result mean there was no earlier
    // cancellation.
    if (n.isNull() || !n.isValid()) return std::nullopt;
    return n.toInt();
}

std::optional<int> ReceiptActions::Cancel(const ReceiptRef& receipt, Origin origin) {
    // Taken once before any question. The same time becomes Erfassung, the cash-book time and the
    // fiscal booking time.
    const QDateTime time = Clock::instance().now();
    Prompter& prompter = Prompter::instance();
    // The fiscal device shows and audits its own refusal.
    // A counter-receipt is a receipt: also one of a past closing is signed or logged.
    if (!m_fiscal.readyForReceipt(true)) return std::nullopt;
    // A second press on the same receipt must not cancel it twice by accident.
    if (const std::optional<int> earlier = ExistingCounterReceipt(receipt)) {
        if (!prompter.confirm(QStringLiteral("Barverkauf Nr. %1 wurde bereits mit Barverkauf Nr. %2 "
                                             "storniert. Nochmals stornieren?")
                                  .arg(receipt.nummer)
                                  .arg(*earlier)))
            return std::nullopt;
    }
    // Asked even after the duplicate warning was accepted. Both answers must be Yes before
    // anything is written.
    if (!prompter.confirm(CancellationQuestion(receipt))) return std::nullopt;
    try {
        // Either commits the counter-receipt with its audit row, or throws with nothing kept.
        const int number = WriteCounterReceipt(receipt, origin, time);
        prompter.message(Texts::get(QStringLiteral("sm_16")));
        return number;
    } catch (const std::exception& e) {
        const QString message = errorMessage(e);
        prompter.message(Texts::get(QStringLiteral("sm_13")) + message);
        m_dm.audit(CancellationAuditPrefix + message);
        return std::nullopt;
    }
}

QString ReceiptActions::CancellationQuestion(const ReceiptRef& receipt) const {
    // The receipt named with the receipt's own labels, then the question. A receipt without rows
    // is named by its number; the cancellation then reports it.
    QString text = Texts::get(QStringLiteral("sko_6")) + QString::number(receipt.nummer);
    QSqlQuery q = readReceipt(m_dm.db(), receipt);
    // Only the first row is read. Date and total are receipt-level columns repeated on every row.
    if (q.next())
        text +=
            QLatin1Char('\n') + Texts::get(QStringLiteral("sko_9")) +
            q.value(QStringLiteral("Erfassung")).toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm")) +
            QLatin1Char('\n') + Texts::get(QStringLiteral("sko_11")) + QLatin1Char(' ') +
            FormatAmount(q.value(QStringLiteral("BarBetrag")).toDouble());
    return text + QStringLiteral("\n\n") + Texts::get(QStringLiteral("sm_45"));
}

QString ReceiptActions::CancellationAuditText(const ReceiptRef& cancelled, int counterReceipt, Origin origin,
                                              int closingNumber, double total) {
    // Only a past closing is named. For example, receipt 5 of closing 4 cancelled by 8 for -12.50
    // gives "Storno Barverkauf Nr. 5 (Tagesabrechnung Nr. 4) mit Barverkauf Nr. 8: " followed by
    // the formatted amount.
    const QString closing = origin == Origin::PastClosing
                                ? QStringLiteral(" (Tagesabrechnung Nr. %1)").arg(closingNumber)
                                : QString();
    return QStringLiteral("Storno Barverkauf Nr. %1%2 mit Barverkauf Nr. %3: %4")
        .arg(cancelled.nummer)
        .arg(closing)
        .arg(counterReceipt)
        .arg(FormatAmount(total));
}

QString ReceiptActions::PaymentTypeAuditText(const ReceiptRef& receipt, int from, int to, double total) {
    return QStringLiteral("Zahlungsart Barverkauf Nr. %1: %2 > %3, Betrag %4")
        .arg(receipt.nummer)
        .arg(PaymentTypeText(from).isEmpty() ? QString::number(from) : PaymentTypeText(from))
        .arg(PaymentTypeText(to).isEmpty() ? QString::number(to) : PaymentTypeText(to))
        .arg(FormatAmount(total));
}

int ReceiptActions::WriteCounterReceipt(const ReceiptRef& receipt, Origin origin, const QDateTime& time) {
    QSqlDatabase& db = m_dm.db();
    // Opened before the rows are read, so that reading, numbering, inserts, cash book, fiscal
    // record and audit all run in one transaction.
    Transaction transaction(db);

    QList<QSqlRecord> rows;
    {
        QSqlQuery q = readReceipt(db, receipt);
        while (q.next())
            rows.push_back(q.record());
    }
    // Checked before writeCopy, so no receipt number is drawn for a receipt that does not exist.
    if (rows.isEmpty()) throw ETestException(NoReceiptData);
    const int number = writeCopy(receipt, rows, time, true,
                                 CancellationHint + QString::number(receipt.nummer), std::nullopt);
    const QSqlRecord& first = rows.first();
    // In the cancellation's transaction: the audit row stands exactly when the counter-receipt does.
    m_dm.audit(CancellationAuditText(receipt, number, origin,
                                     first.value(QStringLiteral("TagesabrechnungNummer")).toInt(),
                                     RoundToCents(-amountsOf(first).gross)));
    transaction.commit();
    return number;
}

int ReceiptActions::writeCopy(const ReceiptRef& receipt, const QList<QSqlRecord>& rows, const QDateTime& time,
                              bool negate, const QString& hint, std::optional<int> paymentType) {
    QSqlDatabase& db = m_dm.db();
    // The number is drawn first and put on every inserted row. -1 stops the copy before any
    // insert.
    const int number = m_dm.NextReceiptNumber();
    if (number == -1) throw ETestException(QStringLiteral("Barverkaufsnummer ermitteln gescheitert!"));

    // Every column of the copied rows, whatever the schema holds.
    const QSqlRecord& first = rows.first();
    // Named placeholders :c0, :c1 and so on by position. bindValue(i) below binds by that same
    // position, which holds because every row comes from one query with the same field order.
    QStringList columns, values;
    for (int i = 0; i < first.count(); ++i) {
        columns << first.fieldName(i);
        values << QStringLiteral(":c%1").arg(i);
    }
    QSqlQuery insert =
        Sql::prepare(db, QStringLiteral("insert into BarverkaeufeGastro (%1)\nvalues (%2)")
                             .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
    // Receipt-level amounts are read before the insert loop from the original. They are negated
    // afterwards for the cash book and the fiscal record.
    SlotAmounts amounts = amountsOf(first);
    const int oldPaymentType = first.value(QStringLiteral("Zahlungsart")).toInt();
    // Without an explicit payment type the copy keeps the original's.
    const int newPaymentType = paymentType.value_or(oldPaymentType);
    for (const QSqlRecord& row : rows) {
        for (int i = 0; i < row.count(); ++i) {
            const QString column = row.fieldName(i).toLower();
            QVariant v = row.value(i);
            // The branches are tested in order, and the first match wins. For example, barbetrag2
            // is also a negated column, but when a payment type is given its own branch decides:
            // cash (0) gets the gross (12.50 in a replacement, -12.50 in a negated copy) and any
            // other type gets 0. With no payment type, barbetrag2 falls through to negation.
            if (column == QLatin1String("id_barverkaufspositionen"))
                v = m_dm.NextReceiptLineId();
            else if (column == QLatin1String("barverkauf_nr"))
                v = number;
            else if (column == QLatin1String("erfassung"))
                v = time;
            else if (column == QLatin1String("hinweis"))
                v = hint;
            else if (column == QLatin1String("zahlungsart"))
                v = newPaymentType;
            else if (column == QLatin1String("barbetrag2") && paymentType)
                v = *paymentType == 0 ? (negate ? -amounts.gross : amounts.gross) : 0.0;
            else if (negate && negatedColumns().contains(column))
                v = negated(v);
            else if (closingColumns().contains(column))
                v = closingColumns().value(column);
            insert.bindValue(i, v);
        }
        // One execution per row, with the prepared statement reused.
        Sql::exec(insert);
    }

    // The per-row values were negated in the loop, and the receipt-level figures are negated here
    // for the cash book and the fiscal step.
    if (negate) {
        amounts.gross = -amounts.gross;
        for (int i = 0; i < 4; ++i) {
            amounts.vat[i] = -amounts.vat[i];
            amounts.net[i] = -amounts.net[i];
        }
    }
    // A copy of a training receipt is a training receipt: no money moves.
    const bool training = first.value(QStringLiteral("Training")).toInt() != 0;
    // The money moves today, whichever day the receipt was booked on.
    if (cashBookOn() && !training)
        CashBook(m_dm).AddCashBookSale(receipt.firma, receipt.periode, number,
                                       negate ? CashBook::CancellationReason : CashBook::SaleReason, amounts,
                                       time, newPaymentType);
    // The copy never carries the receipt's signature or TSE log: the fiscal step gives it its own
    // (the chain and the archive would otherwise hold one signature twice).
    Sql::run(db, qry_fiskal_zuruecksetzen,
             {{":pfirma", receipt.firma}, {":pperiode", receipt.periode}, {":pnummer", number}});
    FiscalReceipt fiscal;
    fiscal.firma = receipt.firma;
    fiscal.periode = receipt.periode;
    fiscal.nummer = number;
    fiscal.bookingTime = time;
    fiscal.total = RoundToCents(amounts.gross);
    for (int i = 0; i < 4; ++i)
        fiscal.gross[i] = RoundToCents(amounts.vat[i]) + amounts.net[i];
    fiscal.paymentType = newPaymentType;
    fiscal.cancellation = negate;
    fiscal.training = training;
    // A copy settles no table: the table's start is left as it is.
    if (negate) fiscal.table = first.value(QStringLiteral("Tischnummer")).toInt();
    m_fiscal.recordReceipt(fiscal);
    return number;
}

// ---- Payment type --------------------------------------------------------------------------------

bool ReceiptActions::ChangePaymentType(const ReceiptRef& receipt,
                                       const std::function<void(int current)>& chooseDialog) {
    // A No answer returns false before the receipt is read.
    if (!Prompter::instance().confirm(Texts::get(QStringLiteral("sm_46")))) return false;
    QSqlQuery q = readReceipt(m_dm.db(), receipt);
    if (!q.next()) throw ETestException(NoReceiptData);
    const int current = q.value(QStringLiteral("Zahlungsart")).toInt();
    // The program-wide choice starts at the receipt's type, so a dialog closed without a new
    // choice stores the same type.
    PaymentTypeChoice::setValue(current);
    if (chooseDialog) chooseDialog(current);
    // Whatever value the choice holds after the dialog is stored. Equal values still update the
    // rows but write no audit row.
    SetPaymentType(receipt, PaymentTypeChoice::value());
    return true;
}

std::optional<int> ReceiptActions::SetPaymentType(const ReceiptRef& receipt, int paymentType) {
    QSqlDatabase& db = m_dm.db();
    // Decides between rebooking with two new receipts and the in-place update.
    const bool rebook = m_fiscal.signsPaymentType();
    // The fiscal device is made ready before anything is numbered, as for any receipt.
    if (rebook && !m_fiscal.readyForReceipt(true)) return std::nullopt;
    const QDateTime time = Clock::instance().now();
    Transaction transaction(db);
    QList<QSqlRecord> rows;
    {
        QSqlQuery q = readReceipt(db, receipt);
        while (q.next())
            rows.push_back(q.record());
    }
    if (rows.isEmpty()) throw ETestException(NoReceiptData);
    // Total and previous type come from the first row and are used for the audit text and for
    // BarBetrag2.
    const double total = rows.first().value(QStringLiteral("BarBetrag")).toDouble();
    const int before = rows.first().value(QStringLiteral("Zahlungsart")).toInt();
    std::optional<int> replacement;
    // With signing on but an unchanged type, nothing is rebooked and the in-place path below runs.
    if (rebook && paymentType != before) {
        // What was signed stays as it was signed: the old payment is cancelled, the new one booked.
        const int counter = writeCopy(receipt, rows, time, true,
                                      CancellationHint + QString::number(receipt.nummer), std::nullopt);
        replacement = writeCopy(receipt, rows, time, false, ReplacementHint + QString::number(receipt.nummer),
                                paymentType);
        // The combined audit text is cut to its first 150 characters.
        m_dm.audit((PaymentTypeAuditText(receipt, before, paymentType, total) +
                    QStringLiteral(" (Storno Nr. %1, neu Nr. %2)").arg(counter).arg(*replacement))
                       .left(150));
        transaction.commit();
        return replacement;
    }
    Sql::run(db, qry_zahlungsart_aendern,
             {{":pzahlungsart", paymentType},
              {":pBarbetrag2", paymentType == 0 ? total : 0.0},
              {":pfirma", receipt.firma},
              {":pperiode", receipt.periode},
              {":pnummer", receipt.nummer}});
    // The cash-book entries stay under the receipt's own number.
    if (cashBookOn())
        CashBook(m_dm).ChangePaymentType(receipt.firma, receipt.periode, receipt.nummer, paymentType);
    if (paymentType != before) m_dm.audit(PaymentTypeAuditText(receipt, before, paymentType, total));
    transaction.commit();
    // In-place changes create no new receipt, so no number is returned.
    return std::nullopt;
}
