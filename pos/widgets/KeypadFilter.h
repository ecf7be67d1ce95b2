#pragma once
#include "KeypadEntry.h"
#include <QObject>
#include <QPointer>

class QLineEdit;
class NumericKeypad;

// Opens the numeric keypad when a number field is touched (or clicked), so a till without a keyboard
// can type amounts, the discount, the PIN. Installed once on the application by the main program.
//
// A number field is a QLineEdit that
//  - carries the dynamic property "keypad" ("decimal" or true: digits and a comma; "digits": digits
//    only; false or "none" switches the keypad off), or
//  - has a QIntValidator (digits) or a QDoubleValidator (decimal), or
//  - is the edit of a QSpinBox (digits) or QDoubleSpinBox (decimal); the property set on the spin box
//    counts as set on its edit.
// Read-only and disabled fields get no keypad.
class KeypadFilter : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Property = "keypad";

    explicit KeypadFilter(QObject* parent = nullptr);
    ~KeypadFilter() override;

    // Whether w is a number field, and of which kind.
    static bool isNumericField(const QObject* w, KeypadEntry::Kind* kind = nullptr);
    // The keypad shown last (nullptr before the first).
    NumericKeypad* keypad() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open(QLineEdit* field);

    QPointer<NumericKeypad> m_keypad;
};
