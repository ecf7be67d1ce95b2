/*
 * Decides which line edits count as number fields and, from the mouse releases it sees as an event
 * filter, opens one NumericKeypad for a focused, editable number field. The keypad is created on
 * the first opening and reused for later fields. It is deleted with the filter if it still exists.
 * Every event is passed on, so the field still handles its own click.
 */
#include "KeypadFilter.h"
#include "NumericKeypad.h"
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTimer>

KeypadFilter::KeypadFilter(QObject* parent) : QObject(parent) {}

KeypadFilter::~KeypadFilter() {
    // The QPointer reads null once the keypad has gone with its parent field, and deleting null
    // does nothing.
    delete m_keypad.data();
}

NumericKeypad* KeypadFilter::keypad() const {
    return m_keypad;
}

bool KeypadFilter::isNumericField(const QObject* o, KeypadEntry::Kind* kind) {
    const auto* field = qobject_cast<const QLineEdit*>(o);
    if (!field) return false;
    const QWidget* owner = field->parentWidget();
    const auto result = [kind](KeypadEntry::Kind k) {
        if (kind) *kind = k;
        return true;
    };
    // The property decides where it is set: on the field, or on the spin box the field belongs to.
    QVariant marked = field->property(Property);
    if (!marked.isValid() && qobject_cast<const QAbstractSpinBox*>(owner)) marked = owner->property(Property);
    if (marked.isValid()) {
        // A set property wins over spin box and validator: empty, "false", "none" or "0" switch
        // the keypad off, "digits" means digits only, and any other value, including "true" from a
        // bool, means decimal.
        const QString v = marked.toString().trimmed().toLower();
        if (v.isEmpty() || v == QLatin1String("false") || v == QLatin1String("none") ||
            v == QLatin1String("0"))
            return false;
        return result(v == QLatin1String("digits") ? KeypadEntry::Kind::Digits : KeypadEntry::Kind::Decimal);
    }
    if (const auto* spin = qobject_cast<const QDoubleSpinBox*>(owner))
        return result(spin->decimals() > 0 ? KeypadEntry::Kind::Decimal : KeypadEntry::Kind::Digits);
    if (qobject_cast<const QSpinBox*>(owner)) return result(KeypadEntry::Kind::Digits);
    if (const auto* v = qobject_cast<const QDoubleValidator*>(field->validator()))
        return result(v->decimals() > 0 ? KeypadEntry::Kind::Decimal : KeypadEntry::Kind::Digits);
    if (qobject_cast<const QIntValidator*>(field->validator())) return result(KeypadEntry::Kind::Digits);
    return false;
}

bool KeypadFilter::eventFilter(QObject* watched, QEvent* event) {
    // A touch arrives as a mouse release once the field has taken the focus from the press.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field || !field->isEnabled() || field->isReadOnly() || !field->hasFocus()) return false;
    if (!isNumericField(field)) return false;
    // While the keypad is shown, further releases do not open it again.
    if (m_keypad && m_keypad->isVisible()) return false;
    // Opened once the field has handled its own click.
    QTimer::singleShot(0, this, [this, f = QPointer<QLineEdit>(field)] {
        if (f && f->isVisible()) open(f);
    });
    return false;
}

void KeypadFilter::open(QLineEdit* field) {
    if (!m_keypad) m_keypad = new NumericKeypad(field);
    m_keypad->openFor(field);
}
