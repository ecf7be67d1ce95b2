#pragma once
#include <QByteArray>
#include <QString>

// Money and text helpers shared by the whole till. Pure: no database, no widgets.

// x × 100 rounded half to even, / 100 (computed in double precision).
double RoundToCents(double x);
// x × 20 rounded half to even, / 20.
double RoundToFiveCents(double x);
// gross × 100 / (rate + 100); the gross amount when rate is 0 or −100.
double NetFromGross(double rate, double gross);
// Removes one leading and one trailing double quote.
QString StripQuotes(const QString& s);
// Replaces every occurrence (case-sensitive).
QString ReplaceAll(const QString& s, const QString& from, const QString& to);
QString Base64Encode(const QByteArray& data);
// First drive letter D…Z whose folder below the drives root holds fileName; empty when none.
QString FindDriveWithFile(const QString& fileName);
// Ten random decimal digits.
QString RandomDigits();
// Fiscal amount text "0.00;-0.00": two decimals, point separator, independent of the locale.
// Other decimals ("0.000;-0.000", "0.00000;-0.00000") write the value as it is, without rounding
// to cents first. A value that shows as zero never carries a minus sign.
QString FiscalAmount(double x, int decimals = 2);
// Reads a decimal typed by a user: accepts "," and "." as separator. ok=false when not a number.
double ParseDecimal(const QString& text, bool* ok);
