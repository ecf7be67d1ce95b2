#pragma once
#include "KeypadEntry.h"
#include <QFrame>
#include <QHash>
#include <QLineEdit>
#include <QPointer>

class QPushButton;

// The on-screen numeric keypad of a touch till: a display, the digits, the decimal comma, backspace
// (⌫), clear (C) and OK, each key at least a finger in size. It opens as a popup beside a number field,
// starts with the field's value and writes the entry into the field on OK; a touch outside or Escape
// closes it and leaves the field as it was. The physical keys 0–9, comma, point, Backspace, Delete,
// Enter and Escape work on it too.
class NumericKeypad : public QFrame {
    Q_OBJECT
public:
    explicit NumericKeypad(QWidget* parent = nullptr);

    // Opens the keypad for field (a number field as KeypadFilter::isNumericField tells).
    void openFor(QLineEdit* field);
    QLineEdit* field() const { return m_field; }
    const KeypadEntry& entry() const { return m_entry; }

    // The keys, as the buttons press them: '0'–'9', ',', '\b' (backspace), 'C' (clear).
    void press(QChar key);
    // Writes the entry into the field and closes.
    void accept();
    // Closes without touching the field.
    void reject();

    // The keypad's buttons by key ('0'–'9', ',', '\b', 'C', '\n' for OK).
    QPushButton* key(QChar key) const { return m_keys.value(key); }

    // Writes text (digits with an optional decimal comma) into field as typing would: a QSpinBox or
    // QDoubleSpinBox the field belongs to gets the value, a line edit the text (with its validator's
    // decimal point), and its textEdited signal fires.
    static void writeInto(QLineEdit* field, const QString& text);

Q_SIGNALS:
    // After the entry was written into the field.
    void accepted(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void show();
    void refresh();
    void place();

    QPointer<QLineEdit> m_field;
    KeypadEntry m_entry;
    QLineEdit* m_display = nullptr;
    QHash<QChar, QPushButton*> m_keys;
};
