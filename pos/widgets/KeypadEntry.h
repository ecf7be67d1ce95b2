#pragma once
#include <QString>

// What the numeric keypad has typed so far: digits and at most one decimal comma. It starts with
// the field's current value; the first digit or comma replaces that value, backspace edits it.
class KeypadEntry {
public:
    enum class Kind { Digits, Decimal };
    static constexpr QChar Separator = u',';
    // No limit on the number of decimals.
    static constexpr int AnyDecimals = -1;

    explicit KeypadEntry(Kind kind = Kind::Decimal, int maxLength = 32, int maxDecimals = AnyDecimals);

    Kind kind() const { return m_kind; }
    int maxLength() const { return m_maxLength; }
    int maxDecimals() const { return m_maxDecimals; }

    // Shows the field's text: its digits, its decimal separator ("," or "."; with both, the later one
    // is the decimal separator and the other groups thousands) as a comma; anything else is dropped.
    void start(const QString& current);
    // A digit '0'–'9' or the separator ("," and "." both count); other keys are ignored. Returns
    // false when the key was refused (a second separator, a separator in a digits-only field, the
    // length or the number of decimals reached).
    bool press(QChar key);
    void backspace();
    void clear();

    QString text() const { return m_text; }
    // True while the next digit or separator replaces the whole text (right after start()).
    bool replacesOnNextKey() const { return m_fresh; }

private:
    Kind m_kind;
    int m_maxLength;
    int m_maxDecimals;
    QString m_text;
    bool m_fresh = false;
};
