/*
 * Builds the plain-text records that the German fiscal mode passes to the TSE and prints in
 * receipt QR codes. Order lines become CR-separated "quantity;"name";price" rows. Receipt and
 * cash-book amounts become "kind^a1_a2_a3_a4_a5^total:payment" through the shared belegData
 * formatter. The QR text joins twelve fields with ';', and QrTextField reads one of them back by
 * position. Nothing here keeps state, so the functions can be called in any order.
 */
#include "ProcessData.h"
#include "DbHelpers.h"
#include <QDateTime>
#include <QStringList>
#include <cmath>

QString OrderQuantityText(double quantity) {
    // Two decimals, half away from zero, as a format pattern rounds.
    const double rounded = std::round(std::abs(quantity) * 100.0) / 100.0;
    // Anything that rounds to zero, including -0.001, gives an empty text rather than "0" or "-0".
    if (rounded == 0.0) return {};
    QString text = QString::number(rounded, 'f', 2);
    // Trailing zeros go first, then a bare decimal point, so whole numbers lose their fraction
    // entirely.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    // Only the leading zero of a pure fraction is removed; "10.5" keeps its digits.
    if (text.startsWith(QLatin1String("0."))) text.remove(0, 1);
    // The sign comes from the unrounded input, which is safe because zero already returned.
    return quantity < 0 ? QLatin1Char('-') + text : text;
}

QString OrderLineText(const OrderLine& line) {
    QString name = line.articleName;
    // CSV-style escaping: a name such as Big "X" becomes Big ""X"", so the quoted field ends only
    // at the closing quote.
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return OrderQuantityText(line.quantity) + QLatin1String(";\"") + name + QLatin1String("\";") +
           FiscalAmount(line.unitPrice);
}

QString OrderProcessData(const QList<OrderLine>& lines) {
    QStringList texts;
    texts.reserve(lines.size());
    for (const OrderLine& line : lines)
        texts << OrderLineText(line);
    // An empty list gives an empty string.
    return texts.join(QLatin1Char('\r'));
}

QString PaymentKind(int zahlungsart) {
    return zahlungsart == 0 ? QStringLiteral("Bar") : QStringLiteral("Unbar");
}

double SlotGross(double vat, double net) {
    // Only the VAT share is rounded; the net is added as given. Example: vat 1.234 and net 6.50
    // give 1.23 + 6.50 = 7.73.
    return RoundToCents(vat) + net;
}

namespace {
QString belegData(const std::array<double, 5>& fields, double total, const QString& kind,
                  const QString& receiptKind = ReceiptKindSale) {
    QStringList amounts;
    for (double a : fields)
        amounts << FiscalAmount(a);
    // Example: "Beleg^11.90_0.00_0.00_0.00_0.00^11.90:Bar". The five fields are formatted as
    // passed, but the total is rounded to cents first.
    return receiptKind + QLatin1Char('^') + amounts.join(QLatin1Char('_')) + QLatin1Char('^') +
           FiscalAmount(RoundToCents(total)) + QLatin1Char(':') + kind;
}
} // namespace

QString ReceiptProcessData(const std::array<double, 4>& slotGross, double total, const QString& paymentKind,
                           const QString& receiptKind) {
    // The four slots fill positions 1–3 and 5; position 4 is always zero.
    return belegData({slotGross[0], slotGross[1], slotGross[2], 0.0, slotGross[3]}, total, paymentKind,
                     receiptKind);
}

QString CashBookProcessData(double gross, double vatRate, bool deposit) {
    std::array<double, 5> fields{};
    double total = 0;
    if (gross != 0) {
        const double amount = deposit ? gross : -gross;
        // The rate is scaled by ten and rounded, so floating 10.7 matches 107. Example: a
        // withdrawal of 50 at 7 % gives amount -50, key 70, so fields[1] = -50 and total = -50. An
        // unknown rate still sets the total.
        switch (static_cast<int>(std::lround(vatRate * 10))) {
        case 190:
            fields[0] = amount;
            break;
        case 70:
            fields[1] = amount;
            break;
        case 107:
            fields[2] = amount;
            break;
        case 0:
            fields[4] = amount;
            break;
        default:
            break;
        }
        total = amount;
    }
    // Gross 0 leaves every field and the total at zero.
    return belegData(fields, total, QStringLiteral("Bar"));
}

QString TseTimeText(qint64 unixSeconds) {
    // Interpreted as UTC, and milliseconds are always ".000". Example: 0 gives
    // "1970-01-01T00:00:00.000Z".
    return QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC)
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QLatin1String(".000Z");
}

QString QrText(const QrTextInput& in) {
    // "V0" is field 1 and "unixTime" is field 10. Fields are joined without escaping, so
    // QrTextField positions count every ';' in the text.
    return QStringList{QStringLiteral("V0"),
                       in.clientId,
                       in.processType,
                       in.processData,
                       QString::number(in.transactionNumber),
                       QString::number(in.signatureCounter),
                       in.startTime,
                       in.endTime,
                       in.algorithm,
                       QStringLiteral("unixTime"),
                       in.signature,
                       in.publicKey}
        .join(QLatin1Char(';'));
}

QString QrTextField(const QString& qrText, int n) {
    const QStringList fields = qrText.split(QLatin1Char(';'));
    // Counting starts at 1: n = 1 gives "V0" and n = 4 the process data. n ≤ 0 or past the end
    // gives an empty string. An empty qrText splits into one empty field.
    return n >= 1 && n <= fields.size() ? fields.at(n - 1) : QString();
}
