#pragma once
#include <QChar>
#include <QString>

// Money: rounding, net from gross, line amounts and every text an amount is shown, printed or
// exported as. One place, so a receipt, a window and an export never disagree by a cent.

// ---- Arithmetic ----
// x × 100 rounded half to even, / 100 (computed in double precision).
double RoundToCents(double x);
// x × 20 rounded half to even, / 20.
double RoundToFiveCents(double x);
// gross × 100 / (rate + 100); the gross amount when rate is 0 or −100.
double NetFromGross(double rate, double gross);
// Amount of an order or receipt line for the quantity q: price × q × (100 − discount) / 100 to the
// cent, then to five cents when the rounding mode is 2 (1 is read like 2).
double PositionAmount(double price, double quantity, double discount, int roundingMode);

// ---- Texts of printouts (fixed separators: decimal ",", thousands ".") ----
// Never taken from the system's regional settings, so a receipt reads the same on every till.
// x with the given decimals; thousands grouped when asked. A value that rounds to zero has no minus.
QString FormatNumber(double x, int decimals, bool thousands, QChar decimalSeparator = QLatin1Char(','),
                     QChar thousandsSeparator = QLatin1Char('.'));
// ",0.00;-,0.00": 1.234,50 and -1.234,50.
QString FormatAmount(double x);
// ",0;-,0": whole numbers with thousands.
QString FormatQuantity(double x);
// The receipt total: the currency text, a blank and the amount; a minus goes in front ("-€ 2,50").
QString FormatCurrencyAmount(double x, const QString& currency);

// ---- Texts of exports (independent of the locale) ----
// Fiscal amount text "0.00;-0.00": two decimals, point separator. Other decimals ("0.000;-0.000",
// "0.00000;-0.00000") write the value as it is, without rounding to cents first. A value that shows
// as zero never carries a minus sign.
QString FiscalAmount(double x, int decimals = 2);

// ---- Texts of windows (in the till's language) ----
// A total as the sale window shows it: minus, currency, a blank and the amount with the language's
// separators ("-€ 1.234,50"); rounded to the cent.
QString LocaleTotalText(double amount, const QString& currency);
// An amount with two decimals in the till's language, without currency ("1234,50").
QString LocaleAmountText(double amount);

// ---- Input ----
// Reads a decimal typed by a user: accepts "," and "." as separator. ok=false when not a number.
double ParseDecimal(const QString& text, bool* ok);
