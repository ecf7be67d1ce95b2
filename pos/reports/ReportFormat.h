#pragma once
#include <QString>

// Number texts of printouts and exports. Separators are fixed (decimal ",", thousands "."), never
// taken from the system's regional settings, so a receipt reads the same on every till.

// x with the given decimals; thousands grouped when asked. A value that rounds to zero has no minus.
QString FormatNumber(double x, int decimals, bool thousands, QChar decimalSeparator = QLatin1Char(','),
                     QChar thousandsSeparator = QLatin1Char('.'));
// ",0.00;-,0.00": 1.234,50 and -1.234,50.
QString FormatAmount(double x);
// ",0;-,0": whole numbers with thousands.
QString FormatQuantity(double x);
// The receipt total: the currency text, a blank and the amount; a minus goes in front ("-€ 2,50").
QString FormatCurrencyAmount(double x, const QString& currency);

// Amount of an order or receipt line for the quantity q: price × q × (100 − discount) / 100 to the
// cent, then to five cents when the rounding mode is 2 (1 is read like 2).
double PositionAmount(double price, double quantity, double discount, int roundingMode);
