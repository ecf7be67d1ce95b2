#include "DbHelpers.h"
#include "ProgramFolder.h"
#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtMath>
#include <cmath>

namespace {
double roundHalfEven(double v)
{
    // nearbyint honours the default rounding mode, round-to-nearest-even.
    return std::nearbyint(v);
}
} // namespace

double RoundToCents(double x) { return roundHalfEven(x * 100.0) / 100.0; }

double RoundToFiveCents(double x) { return roundHalfEven(x * 20.0) / 20.0; }

double NetFromGross(double rate, double gross)
{
    if (rate != 0.0 && rate != -100.0) return gross * 100.0 / (rate + 100.0);
    return gross;
}

QString StripQuotes(const QString& s)
{
    QString r = s;
    if (r.startsWith('"')) r.remove(0, 1);
    if (r.endsWith('"')) r.chop(1);
    return r;
}

QString ReplaceAll(const QString& s, const QString& from, const QString& to)
{
    if (from.isEmpty()) return s;
    QString r = s;
    return r.replace(from, to, Qt::CaseSensitive);
}

QString Base64Encode(const QByteArray& data) { return QString::fromLatin1(data.toBase64()); }

QString FindDriveWithFile(const QString& fileName)
{
    for (char c = 'D'; c <= 'Z'; ++c) {
        if (QFileInfo::exists(ProgramFolder::driveFolder(QChar(c)) + fileName)) return QString(QChar(c));
    }
    return {};
}

QString RandomDigits()
{
    QRandomGenerator gen(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch() ^ QRandomGenerator::system()->generate()));
    QString s;
    for (int i = 0; i < 10; ++i) s += QChar('0' + gen.bounded(10));
    return s;
}

QString FiscalAmount(double x, int decimals)
{
    QString s = QString::number(decimals == 2 ? RoundToCents(x) : x, 'f', decimals);
    if (s.startsWith(QLatin1Char('-'))) { // no "-0.00"
        bool zero = true;
        for (QChar c : s)
            if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) zero = false;
        if (zero) s.remove(0, 1);
    }
    return s;
}

double ParseDecimal(const QString& text, bool* ok)
{
    QString t = text.trimmed();
    t.replace(',', '.');
    bool good = false;
    const double v = t.toDouble(&good);
    if (ok) *ok = good && !t.isEmpty();
    return good ? v : 0.0;
}
