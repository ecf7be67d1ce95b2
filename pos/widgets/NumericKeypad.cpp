/*
 * A popup keypad that edits a KeypadEntry and writes the result into a QLineEdit or the spin box
 * it belongs to. openFor() reads the field's kind, length limit, decimals and current text into a
 * fresh entry, reparents the popup to the field and places it. On-screen buttons and physical keys
 * both go through press(), which updates the entry and then the display. accept() hands the text
 * to writeInto(); reject() only hides.
 */
#include "NumericKeypad.h"
#include "KeypadFilter.h"
#include "Texts.h"
#include "TouchSizes.h"
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

namespace {
// Internal key codes of the non-digit buttons; kOk never reaches KeypadEntry, it calls accept().
constexpr QChar kBackspace = u'\b';
constexpr QChar kClear = u'C';
constexpr QChar kOk = u'\n';

// The decimals a field takes, as far as it says.
int decimalsOf(const QLineEdit* field) {
    if (const auto* spin = qobject_cast<const QDoubleSpinBox*>(field->parentWidget()))
        return spin->decimals();
    if (const auto* v = qobject_cast<const QDoubleValidator*>(field->validator()))
        return v->decimals() < 100 ? v->decimals() : KeypadEntry::AnyDecimals;
    return KeypadEntry::AnyDecimals;
}

QString currentText(const QLineEdit* field) {
    if (const auto* spin = qobject_cast<const QDoubleSpinBox*>(field->parentWidget()))
        return spin->cleanText().remove(spin->locale().groupSeparator());
    if (const auto* spin = qobject_cast<const QSpinBox*>(field->parentWidget()))
        return spin->cleanText().remove(spin->locale().groupSeparator());
    return field->text();
}
} // namespace

NumericKeypad::NumericKeypad(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("numerickeypad"));
    setAccessibleName(Texts::get(QStringLiteral("lbl_tastatur")));
    setFrameShape(QFrame::Box);
    setLineWidth(2);
    QFont big = font();
    big.setPointSize(std::max(16, big.pointSize()));
    setFont(big);

    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    m_display = new QLineEdit(this);
    m_display->setObjectName(QStringLiteral("ed_keypad"));
    m_display->setReadOnly(true);
    m_display->setFocusPolicy(Qt::NoFocus);
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_display->setMinimumHeight(TouchSizes::FingerSize);
    grid->addWidget(m_display, 0, 0, 1, 4);

    const auto addKey = [&](QChar key, const QString& text, const char* name, int row, int column,
                            int rows = 1, int columns = 1) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleName(text);
        // No button takes focus, so the popup keeps it and keyPressEvent receives the physical
        // keys.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        b->setMinimumSize(64, 56);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        grid->addWidget(b, row, column, rows, columns);
        m_keys.insert(key, b);
        connect(b, &QPushButton::clicked, this, [this, key] {
            if (key == kOk)
                accept();
            else
                press(key);
        });
    };
    static const char* const digitNames[10] = {"btn_keypad_0", "btn_keypad_1", "btn_keypad_2", "btn_keypad_3",
                                               "btn_keypad_4", "btn_keypad_5", "btn_keypad_6", "btn_keypad_7",
                                               "btn_keypad_8", "btn_keypad_9"};
    for (int d = 1; d <= 9; ++d)
        addKey(QChar(u'0' + d), QString::number(d), digitNames[d], 1 + (9 - d) / 3, (d - 1) % 3);
    // Row 4 holds 0 across columns 0–1 and the comma in column 2; column 3 holds ⌫, C and an OK
    // two rows high.
    addKey(u'0', QStringLiteral("0"), digitNames[0], 4, 0, 1, 2);
    addKey(KeypadEntry::Separator, QStringLiteral(","), "btn_keypad_komma", 4, 2);
    addKey(kBackspace, QStringLiteral("⌫"), "btn_keypad_zurueck", 1, 3);
    addKey(kClear, QStringLiteral("C"), "btn_keypad_loeschen", 2, 3);
    addKey(kOk, QStringLiteral("OK"), "btn_keypad_ok", 3, 3, 2, 1);
}

void NumericKeypad::openFor(QLineEdit* field) {
    if (!field) return;
    m_field = field;
    KeypadEntry::Kind kind = KeypadEntry::Kind::Decimal;
    // The return value is ignored: a field that is not a number field keeps the Decimal default.
    KeypadFilter::isNumericField(field, &kind);
    const int maxLength = field->maxLength() < 32 ? field->maxLength() : 32;
    m_entry = KeypadEntry(kind, maxLength, decimalsOf(field));
    m_entry.start(currentText(field));
    // Any echo mode other than Normal, such as Password for a PIN, shows the display masked.
    m_display->setEchoMode(field->echoMode() == QLineEdit::Normal ? QLineEdit::Normal : QLineEdit::Password);
    // The comma key is disabled exactly when KeypadEntry::press would refuse a separator.
    m_keys.value(KeypadEntry::Separator)
        ->setEnabled(kind == KeypadEntry::Kind::Decimal && m_entry.maxDecimals() != 0);
    setAccessibleName(Texts::get(QStringLiteral("lbl_tastatur")));
    // A popup of the field itself: opening it does not count as leaving the field (no editingFinished).
    if (parentWidget() != field) setParent(field, Qt::Popup);
    refresh();
    show();
}

void NumericKeypad::show() {
    adjustSize();
    place();
    QFrame::show();
    raise();
}

// Below the field, or above it where the screen ends; never beyond the screen.
void NumericKeypad::place() {
    if (!m_field) return;
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    QPoint at = m_field->mapToGlobal(QPoint(0, m_field->height()));
    const QScreen* screen = m_field->screen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        // Example: a field ending at y 700 with a keypad 400 high on a screen ending at 1079 would
        // reach 1100, so the keypad goes above, at the field's top minus 400.
        if (at.y() + size.height() > room.bottom())
            at.setY(m_field->mapToGlobal(QPoint(0, 0)).y() - size.height());
        // The std::max keeps each clamp's upper bound no lower than its lower bound when the
        // keypad is wider or taller than the screen.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - size.width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - size.height())));
    }
    move(at);
}

void NumericKeypad::press(QChar key) {
    if (key == kBackspace)
        m_entry.backspace();
    else if (key == kClear)
        m_entry.clear();
    else
        m_entry.press(key);
    refresh();
}

void NumericKeypad::accept() {
    // The text is taken before hiding; accepted fires only after writeInto, when the field already
    // holds the value.
    const QString text = m_entry.text();
    hide();
    writeInto(m_field, text);
    Q_EMIT accepted(text);
}

void NumericKeypad::reject() {
    hide();
}

void NumericKeypad::refresh() {
    m_display->setText(m_entry.text());
    // The value taken over from the field is marked: the next key replaces it.
    if (m_entry.replacesOnNextKey())
        m_display->selectAll();
    else
        m_display->deselect();
}

void NumericKeypad::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    switch (event->key()) {
    case Qt::Key_Backspace:
        press(kBackspace);
        return;
    case Qt::Key_Delete:
        press(kClear);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept();
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        break;
    }
    // Non-ASCII digits pass this test, but KeypadEntry::press refuses them.
    if (text.size() == 1 && (text.at(0).isDigit() || text.at(0) == u',' || text.at(0) == u'.')) {
        press(text.at(0));
        return;
    }
    QFrame::keyPressEvent(event);
}

void NumericKeypad::writeInto(QLineEdit* field, const QString& text) {
    if (!field) return;
    QWidget* owner = field->parentWidget();
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(owner)) {
        spin->setValue(QString(text).replace(KeypadEntry::Separator, QLatin1Char('.')).toDouble());
        return;
    }
    if (auto* spin = qobject_cast<QSpinBox*>(owner)) {
        spin->setValue(text.toInt());
        return;
    }
    QString shown = text;
    if (const auto* v = qobject_cast<const QDoubleValidator*>(field->validator()))
        shown.replace(KeypadEntry::Separator, v->locale().decimalPoint());
    // As typed: the validator judges it and textEdited fires.
    field->selectAll();
    field->insert(shown);
}
