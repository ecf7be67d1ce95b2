/*
 * Implements rounding half to even, net from gross, line amounts, amount texts for printouts,
 * exports and windows, and lenient decimal parsing; the printout texts all build on FormatNumber.
 */
#include "Money.h"
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {
// nearbyint honours the default rounding mode, round-to-nearest-even.
double roundHalfEven(double v) { return std::nearbyint(v); }
} // namespace

// Exact halves go to the even cent: 0.125 × 100 = 12.5 rounds to 12, giving 0.12.
double RoundToCents(double x) { return roundHalfEven(x * 100.0) / 100.0; }

// Five cents are twentieths: 0.125 × 20 = 2.5 rounds to 2, giving 0.10.
double RoundToFiveCents(double x) { return roundHalfEven(x * 20.0) / 20.0; }

double NetFromGross(double rate, double gross) {
    // Rate −100 would divide by zero, so the gross comes back; rate 19 and gross 119 give 100.
    if (rate != 0.0 && rate != -100.0) return gross * 100.0 / (rate + 100.0);
    return gross;
}

double PositionAmount(double price, double quantity, double discount, int roundingMode) {
    // Price 2.50, quantity 3 and discount 10 give 7.50 × 90 / 100 = 6.75; any nonzero mode then
    // takes the five-cent step, turning 6.73 into 6.75.
    const double a = RoundToCents(price * quantity * (100.0 - discount) / 100.0);
    return roundingMode != 0 ? RoundToFiveCents(a) : a;
}

QString FormatNumber(double x, int decimals, bool thousands, QChar decimalSeparator, QChar thousandsSeparator) {
    QString digits = QString::number(std::fabs(x), 'f', decimals);
    // The zero test reads the rounded text, so −0.004 with two decimals prints 0,00 without a
    // minus.
    const bool zero = std::all_of(digits.cbegin(), digits.cend(),
                                  [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.'); });
    QString whole = digits.section(QLatin1Char('.'), 0, 0);
    const QString fraction = decimals > 0 ? digits.section(QLatin1Char('.'), 1, 1) : QString();
    // Separators go in from the right every three digits: 1234567 becomes 1.234.567, and i > 0
    // keeps one off the front.
    if (thousands)
        for (int i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, thousandsSeparator);
    QString out = (x < 0 && !zero) ? QStringLiteral("-") : QString();
    out += whole;
    if (decimals > 0) out += decimalSeparator + fraction;
    return out;
}

QString FormatAmount(double x) { return FormatNumber(x, 2, true); }

QString FormatQuantity(double x) { return FormatNumber(x, 0, true); }

QString FormatCurrencyAmount(double x, const QString& currency) {
    const QString amount = FormatAmount(x);
    if (amount.startsWith(QLatin1Char('-'))) return QLatin1Char('-') + currency + QLatin1Char(' ') + amount.mid(1);
    return currency + QLatin1Char(' ') + amount;
}

QString FiscalAmount(double x, int decimals) {
    QString s = QString::number(decimals == 2 ? RoundToCents(x) : x, 'f', decimals);
    if (s.startsWith(QLatin1Char('-'))) { // no "-0.00"
        const bool zero = std::none_of(s.cbegin(), s.cend(),
                                       [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
        if (zero) s.remove(0, 1);
    }
    return s;
}

QString LocaleTotalText(double amount, const QString& currency) {
    // Rounding comes before the sign test so −0.004 shows no minus; the locale formats only the
    // magnitude.
    const double rounded = RoundToCents(amount);
    const QString digits = QLocale().toString(std::fabs(rounded), 'f', 2);
    return (rounded < 0 ? QStringLiteral("-") : QString()) + currency + QLatin1Char(' ') + digits;
}

QString LocaleAmountText(double amount) { return QLocale().toString(amount, 'f', 2); }

double ParseDecimal(const QString& text, bool* ok) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool good = false;
    const double v = t.toDouble(&good);
    if (ok) *ok = good && !t.isEmpty();
    return good ? v : 0.0;
}
