#pragma once
#include "FiscalStep.h" // OrderLine: the sale hands its order lines over as they are
#include <QList>
#include <QString>
#include <array>

// The texts the German mode hands to the TSE and stores on receipts. Pure: no TSE, no database.

inline const QString ProcessTypeOrder = QStringLiteral("Bestellung-V1");
inline const QString ProcessTypeReceipt = QStringLiteral("Kassenbeleg-V1");
inline const QString ProcessTypeOther = QStringLiteral("SonstigerVorgang");
// Process data of every receipt and cash-book transaction start.
inline const QString StartProcessData = QStringLiteral("Beleg^0.00_0.00_0.00_0.00_0.00^0.00:Bar");

// Quantity as "#.##;-#.##": at most two decimals, no trailing zeros, no leading zero (1, .5, -2.25).
QString OrderQuantityText(double quantity);
// quantity;"name" (inner double quotes doubled);unit price rounded to cents ("0.00").
QString OrderLineText(const OrderLine& line);
// The lines joined by CR, none after the last.
QString OrderProcessData(const QList<OrderLine>& lines);

// "Bar" for payment type 0 (cash), else "Unbar".
QString PaymentKind(int zahlungsart);
// Gross amount of a VAT slot: its VAT rounded to cents plus its net.
double SlotGross(double vat, double net);
// The kind of a receipt's transaction: a sale, or a receipt booked in training.
inline const QString ReceiptKindSale = QStringLiteral("Beleg");
inline const QString ReceiptKindTraining = QStringLiteral("AVTraining");
// kind + "^" + a1_a2_a3_a4_a5 + "^" + total + ":" + payment, from the gross of slots A to D (19 %,
// 7 %, 10.7 %, 0 %); a4 (5.5 %) is always "0.00".
QString ReceiptProcessData(const std::array<double, 4>& slotGross, double total, const QString& paymentKind,
                           const QString& receiptKind = ReceiptKindSale);
// A cash-book deposit (+gross) or withdrawal (−gross): the signed amount goes into the field of its VAT
// rate (19 → a1, 7 → a2, 10.7 → a3, 0 → a5; other rates fill none) and into the total; always ":Bar".
QString CashBookProcessData(double gross, double vatRate, bool deposit);

// A TSE time (Unix seconds) as "YYYY-MM-DDTHH:MM:SS.000Z" in UTC.
QString TseTimeText(qint64 unixSeconds);

// The receipt's QR text: "V0;" + client;"Kassenbeleg-V1";process data;transaction;signature
// counter;start;end;algorithm;"unixTime";signature;public key.
struct QrTextInput {
    QString clientId;
    QString processData;
    qint64 transactionNumber = -1;
    qint64 signatureCounter = -1;
    QString startTime;
    QString endTime;
    QString algorithm;
    QString signature;
    QString publicKey;
    // Field 3: a receipt's; a cash-book entry's record has the same fields with its own type.
    QString processType = ProcessTypeReceipt;
};
QString QrText(const QrTextInput& in);
// Field n (counted from 1) of a stored QR text; empty beyond the last.
QString QrTextField(const QString& qrText, int n);
