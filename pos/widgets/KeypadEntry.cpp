/*
 * Turns keypad presses into a number field's text. start() normalises the field's value into
 * digits with at most one comma and marks it fresh. press() then replaces that value or extends
 * the text within the length and decimal limits, and backspace() and clear() edit it in place.
 */
#include "KeypadEntry.h"

KeypadEntry::KeypadEntry(Kind kind, int maxLength, int maxDecimals)
    : m_kind(kind), m_maxLength(maxLength > 0 ? maxLength : 32),
      m_maxDecimals(kind == Kind::Digits ? 0 : maxDecimals) {}

void KeypadEntry::start(const QString& current) {
    const qsizetype comma = current.lastIndexOf(QLatin1Char(','));
    const qsizetype point = current.lastIndexOf(QLatin1Char('.'));
    // Example: "1.234,56" has the point at 1 and the comma at 5, so only index 5 becomes the
    // comma, giving "1234,56". A digits field uses -1, so "12,5" gives "125".
    const qsizetype decimal = m_kind == Kind::Digits ? -1 : std::max(comma, point);
    QString text;
    for (qsizetype i = 0; i < current.size(); ++i) {
        const QChar c = current.at(i);
        if (c.isDigit() && c.unicode() < 128)
            text += c;
        else if (i == decimal)
            text += Separator;
    }
    if (text.startsWith(Separator)) text.prepend(QLatin1Char('0'));
    m_text = text.left(m_maxLength);
    m_fresh = true;
}

bool KeypadEntry::press(QChar key) {
    const bool separator = key == QLatin1Char(',') || key == QLatin1Char('.');
    const bool digit = key >= QLatin1Char('0') && key <= QLatin1Char('9');
    if (!digit && !separator) return false;
    if (separator && (m_kind == Kind::Digits || m_maxDecimals == 0)) return false;
    // A fresh entry starts from empty, so the first accepted key replaces the taken-over value; a
    // refused key leaves it fresh.
    QString text = m_fresh ? QString() : m_text;
    if (separator) {
        if (text.contains(Separator)) return false;
        text += text.isEmpty() ? QStringLiteral("0,") : QString(Separator);
    } else if (m_kind == Kind::Decimal && text == QLatin1String("0")) {
        text = key; // no leading zeros in an amount; a PIN keeps them
    } else {
        const qsizetype at = text.indexOf(Separator);
        // With two decimals, "12,34" already has 2 digits after the comma at index 2, so a further
        // digit is refused; AnyDecimals (-1) skips the check.
        if (at >= 0 && m_maxDecimals >= 0 && text.size() - at - 1 >= m_maxDecimals) return false;
        text += key;
    }
    if (text.size() > m_maxLength) return false;
    m_text = text;
    m_fresh = false;
    return true;
}

void KeypadEntry::backspace() {
    // Backspace and clear end freshness, so later keys append to what remains.
    m_fresh = false;
    m_text.chop(1);
}

void KeypadEntry::clear() {
    m_fresh = false;
    m_text.clear();
}
