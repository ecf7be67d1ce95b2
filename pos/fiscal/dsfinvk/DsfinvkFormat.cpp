/*
 * Turns amounts, quantities and texts into DSFinV-K field texts and joins fields into rows.
 * TextField decides in one pass whether a text needs replacing of characters outside Windows-1252,
 * quoting, both or neither. Row appends fields to a string the caller owns, and Items cuts a
 * ";"-separated text into trimmed items.
 */
#include "DsfinvkFormat.h"
#include "DbHelpers.h"
#include "Errors.h"

namespace Dsfinvk {

QString Amount(double x) {
    return FiscalAmount(x);
}

QString Amount5(double x) {
    return FiscalAmount(x, 5);
}

QString Quantity3(double x) {
    // 1.2345 is rounded to 1.23 first, then written with three decimals as "1.230".
    return FiscalAmount(RoundToCents(x), 3);
}

namespace {
// The characters Windows-1252 holds beyond Latin-1's printable range (0x80 to 0x9F there).
bool inWindows1252(char16_t c) {
    // Code points 0x80 to 0x9F give false here, so those control points become "?". The cases
    // below are the remaining characters the code page holds.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return true;
    switch (c) {
    case 0x20AC:
    case 0x201A:
    case 0x0192:
    case 0x201E:
    case 0x2026:
    case 0x2020:
    case 0x2021:
    case 0x02C6:
    case 0x2030:
    case 0x0160:
    case 0x2039:
    case 0x0152:
    case 0x017D:
    case 0x2018:
    case 0x2019:
    case 0x201C:
    case 0x201D:
    case 0x2022:
    case 0x2013:
    case 0x2014:
    case 0x02DC:
    case 0x2122:
    case 0x0161:
    case 0x203A:
    case 0x0153:
    case 0x017E:
    case 0x0178:
        return true;
    default:
        return false;
    }
}
} // namespace

QString TextField(const QString& text) {
    bool plain = true;
    bool encapsulate = false;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        // Quoting is decided on the unchanged text, since replacing characters never adds a
        // separator, quote or line break.
        if (c == u';' || c == u'"' || c == u'\r' || c == u'\n')
            encapsulate = true;
        else if (c >= 0x80 && !inWindows1252(c))
            plain = false;
    }
    if (plain && !encapsulate) return text;
    QString value = text;
    if (!plain) {
        // Composed forms first, so "u" + combining diaeresis stays "ü"; a pair of surrogates is
        // one character and becomes one "?".
        value = value.normalized(QString::NormalizationForm_C);
        QString kept;
        kept.reserve(value.size());
        for (qsizetype i = 0; i < value.size(); ++i) {
            const char16_t c = value.at(i).unicode();
            // Only a well-formed pair is skipped as one unit; a lone surrogate becomes "?" by
            // itself.
            if (QChar::isHighSurrogate(c) && i + 1 < value.size() &&
                QChar::isLowSurrogate(value.at(i + 1).unicode()))
                ++i;
            kept += inWindows1252(c) ? QChar(c) : QChar(u'?');
        }
        value = kept;
    }
    if (!encapsulate) return value;
    // Example: say "x"; becomes "say ""x"";" inside outer quotes.
    value.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

Row& Row::raw(const QString& value) {
    // The count is read before the increment, so every field but the first is preceded by ";".
    if (m_fields++ > 0) m_out += QLatin1Char(';');
    m_out += value;
    return *this;
}

// empty(3) on a new row appends ";;", which is three empty fields; a count of zero or less appends
// nothing.
Row& Row::empty(int count) {
    for (int i = 0; i < count; ++i)
        raw(QString());
    return *this;
}

Items::Items(const QString& text) : m_text(text) {
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char(';')) current += c;
        // Trace for "a;;b": "a" at the first ";", "" at the second, "b" at the last character,
        // then the appended "", so four items. An empty text gives only the appended item.
        if (c == QLatin1Char(';') || i == text.size() - 1) {
            m_items << current;
            current.clear();
        }
    }
    m_items << QString();
}

QString Items::at(int i) const {
    if (i < 0 || i >= m_items.size())
        throw ETestException(QStringLiteral("Feld %1 fehlt im Text \"%2\"").arg(i).arg(m_text.left(80)));
    return m_items.at(i).trimmed();
}

} // namespace Dsfinvk
