/*
 * Turns numbers into printout texts with fixed separators and works out a line amount.
 * FormatNumber does all the formatting: it formats the absolute value, groups the digits and only
 * then decides the sign, so the amount, quantity and currency helpers just choose the decimals and
 * where the minus goes.
 */
#include "ReportFormat.h"
#include "DbHelpers.h"
#include <cmath>

QString FormatNumber(double x, int decimals, bool thousands, QChar decimalSeparator,
                     QChar thousandsSeparator) {
    QString digits = QString::number(std::fabs(x), 'f', decimals);
    // The sign is decided from the rounded text, so -0.004 with 2 decimals gives "0.00" and no
    // minus is printed.
    const bool zero = std::all_of(digits.cbegin(), digits.cend(),
                                  [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.'); });
    QString whole = digits.section(QLatin1Char('.'), 0, 0);
    const QString fraction = decimals > 0 ? digits.section(QLatin1Char('.'), 1, 1) : QString();
    // Separators go in from right to left so earlier positions stay valid: "1234567" gets one at
    // position 4, then at 1, giving 1.234.567.
    if (thousands)
        for (int i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, thousandsSeparator);
    QString out = (x < 0 && !zero) ? QStringLiteral("-") : QString();
    out += whole;
    if (decimals > 0) out += decimalSeparator + fraction;
    return out;
}

QString FormatAmount(double x) {
    return FormatNumber(x, 2, true);
}

QString FormatQuantity(double x) {
    return FormatNumber(x, 0, true);
}

QString FormatCurrencyAmount(double x, const QString& currency) {
    const QString amount = FormatAmount(x);
    if (amount.startsWith(QLatin1Char('-')))
        return QLatin1Char('-') + currency + QLatin1Char(' ') + amount.mid(1);
    return currency + QLatin1Char(' ') + amount;
}

double PositionAmount(double price, double quantity, double discount, int roundingMode) {
    const double a = RoundToCents(price * quantity * (100.0 - discount) / 100.0);
    return roundingMode != 0 ? RoundToFiveCents(a) : a;
}
