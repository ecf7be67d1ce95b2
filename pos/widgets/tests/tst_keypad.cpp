/*
 * Tests a numeric keypad for touch screens at three levels. Data-driven rows feed key strings to a
 * bare KeypadEntry and compare its text, which checks the rules for commas, leading zeros,
 * decimals and length. Static checks ask KeypadFilter which fields count as number fields and of
 * which kind, and ask NumericKeypad::writeInto how text lands in a validated field. The widget
 * tests build a Window, show it and touch a field so that the application-wide filter opens the
 * keypad. They then press keys or send key events, and check what reaches the field after OK or
 * Escape.
 */
#include "KeypadEntry.h"
#include "KeypadFilter.h"
#include "NumericKeypad.h"
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>

// Needed so that KeypadEntry::Kind can be a QTest data column read back with QFETCH.
Q_DECLARE_METATYPE(KeypadEntry::Kind)

namespace {
// Keys as a string: digits, "," and ".", "<" backspace, "C" clear.
void type(KeypadEntry& entry, const QString& keys) {
    // Each character is one key, so "1,<,5" is press 1, press comma, backspace, press comma, press
    // 5. The bool that press returns is ignored here; refusedKeysSaySo checks it.
    for (const QChar k : keys) {
        if (k == QLatin1Char('<'))
            entry.backspace();
        else if (k == QLatin1Char('C'))
            entry.clear();
        else
            entry.press(k);
    }
}

// A window with number fields of every kind, the keypad filter installed on the application.
struct Window {
    // Parent of the field and of every widget a test adds, so they are deleted with the Window.
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    // Destroyed before window because members go in reverse order, and the destructor has already
    // removed it from the application by then.
    KeypadFilter filter;
    Window() {
        // The layout sets itself on window, which is why window.layout() finds it below.
        new QVBoxLayout(&window);
        window.layout()->addWidget(field);
        // Installed on the whole application, so it sees touches on any field, including the line
        // edits inside spin boxes.
        qApp->installEventFilter(&filter);
    }
    ~Window() { qApp->removeEventFilter(&filter); }
    // Returns false if the window does not become active in time; tests wrap it in QVERIFY because
    // touches and key events need an active window.
    bool show() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    // Touches a field as a finger does: press and release on it.
    NumericKeypad* touch(QLineEdit* f) {
        QTest::mouseClick(f, Qt::LeftButton, {}, f->rect().center());
        // Without this the filter may not yet have shown the keypad, and touch would return null.
        QCoreApplication::processEvents(); // the keypad opens once the field has handled the touch
        NumericKeypad* k = filter.keypad();
        // Null when no keypad exists or it is hidden, so a test can assert that a field gets no
        // keypad with QVERIFY(!touch(...)).
        return k && k->isVisible() ? k : nullptr;
    }
    void press(NumericKeypad* k, const QString& keys) {
        for (const QChar c : keys) {
            // '<' is mapped to the backspace key '\b', the same character keysAreFingerSized asks
            // for; every other character names its own key.
            QPushButton* b = k->key(c == QLatin1Char('<') ? QChar(u'\b') : c);
            // A missing key fails the test with the character as the message.
            QVERIFY2(b, qPrintable(QString(c)));
            QTest::mouseClick(b, Qt::LeftButton);
        }
    }
    // '\n' names the OK key.
    void ok(NumericKeypad* k) { QTest::mouseClick(k->key(u'\n'), Qt::LeftButton); }
};
} // namespace

// QTEST_MAIN runs each private slot as a test function; a slot named x_data supplies the rows for
// slot x.
class TestKeypad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entry_data() {
        // The columns are: the entry's kind, its length limit, its decimals limit, the value
        // handed to start, the keys typed through type(), and the expected text.
        QTest::addColumn<KeypadEntry::Kind>("kind");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<int>("maxDecimals");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        const auto D = KeypadEntry::Kind::Decimal, N = KeypadEntry::Kind::Digits;
        const int any = KeypadEntry::AnyDecimals;
        QTest::newRow("digits append") << D << 32 << any << ""
                                       << "125"
                                       << "125";
        // After start, the first digit or comma replaces the taken-over value, while a backspace
        // edits it. From then on keys append, so "12" then "<3" gives "13".
        QTest::newRow("first digit replaces the field's value") << D << 32 << any << "12,50"
                                                                << "7"
                                                                << "7";
        QTest::newRow("first comma replaces the field's value") << D << 32 << any << "12"
                                                                << ",5"
                                                                << "0,5";
        QTest::newRow("backspace edits the field's value") << D << 32 << any << "12,50"
                                                           << "<"
                                                           << "12,5";
        QTest::newRow("backspace then a digit appends") << D << 32 << any << "12"
                                                        << "<3"
                                                        << "13";
        QTest::newRow("backspace down to empty and beyond") << D << 32 << any << ""
                                                            << "4<<"
                                                            << "";
        QTest::newRow("clear") << D << 32 << any << "99"
                               << "C5"
                               << "5";
        // Both ',' and '.' enter the decimal comma, and any later one is dropped: "3.5,1" gives
        // "3,51".
        QTest::newRow("one comma only") << D << 32 << any << ""
                                        << "1,2,3"
                                        << "1,23";
        QTest::newRow("a point is a comma") << D << 32 << any << ""
                                            << "3.5"
                                            << "3,5";
        QTest::newRow("comma and point: still one") << D << 32 << any << ""
                                                    << "3.5,1"
                                                    << "3,51";
        QTest::newRow("comma first reads 0,") << D << 32 << any << ""
                                              << ",25"
                                              << "0,25";
        QTest::newRow("comma again after backspace") << D << 32 << any << ""
                                                     << "1,<,5"
                                                     << "1,5";
        // An amount loses leading zeros, so "007" is "7", but the zero in "0,07" stays; a Digits
        // entry such as a PIN keeps "0070" and drops commas.
        QTest::newRow("no leading zeros in an amount") << D << 32 << any << ""
                                                       << "007"
                                                       << "7";
        QTest::newRow("zero before the comma stays") << D << 32 << any << ""
                                                     << "0,07"
                                                     << "0,07";
        QTest::newRow("a PIN keeps its leading zeros") << N << 32 << 0 << ""
                                                       << "0070"
                                                       << "0070";
        QTest::newRow("no comma in a digits field") << N << 32 << 0 << ""
                                                    << "1,5"
                                                    << "15";
        // maxDecimals caps the digits after the comma. With 0 the comma itself is refused, so
        // "1,5" becomes "15".
        QTest::newRow("decimals limited") << D << 32 << 2 << ""
                                          << "1,234"
                                          << "1,23";
        QTest::newRow("no decimals: no comma") << D << 32 << 0 << ""
                                               << "1,5"
                                               << "15";
        // maxLength counts every character, comma included. With 4, "12,34" stops at "12,3".
        QTest::newRow("length limited") << D << 6 << any << ""
                                        << "1234567"
                                        << "123456";
        QTest::newRow("length counts the comma") << D << 4 << any << ""
                                                 << "12,34"
                                                 << "12,3";
        // With no keys, text is what start makes of the value: group points dropped, a lone point
        // read as the comma, currency and blanks removed, and the result cut to maxLength.
        QTest::newRow("grouped value taken over") << D << 32 << any << "1.234,50"
                                                  << ""
                                                  << "1234,50";
        QTest::newRow("value with a decimal point taken over") << D << 32 << any << "12.5"
                                                               << ""
                                                               << "12,5";
        QTest::newRow("currency and blanks dropped") << D << 32 << any << "€ 7,20 "
                                                     << ""
                                                     << "7,20";
        QTest::newRow("value longer than the field cut") << D << 3 << any << "12345"
                                                         << ""
                                                         << "123";
    }
    void entry() {
        QFETCH(KeypadEntry::Kind, kind);
        QFETCH(int, maxLength);
        QFETCH(int, maxDecimals);
        QFETCH(QString, start);
        QFETCH(QString, keys);
        // The order matters: start takes over the field's value first, then the keys are typed on
        // top of it.
        KeypadEntry e(kind, maxLength, maxDecimals);
        e.start(start);
        type(e, keys);
        QTEST(e.text(), "text");
    }

    // The default entry takes one comma. After that, a second comma, a point and a non-key
    // character each return false and leave "1,".
    void refusedKeysSaySo() {
        KeypadEntry e;
        QVERIFY(e.press(u'1'));
        QVERIFY(e.press(u','));
        QVERIFY(!e.press(u','));
        QVERIFY(!e.press(u'.'));
        QVERIFY(!e.press(u'x'));
        QCOMPARE(e.text(), QStringLiteral("1,"));
    }

    // Which fields are number fields, and of which kind.
    void numericFields_data() {
        // Which field to build, whether isNumericField should accept it, and whether the kind it
        // reports is Decimal.
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<bool>("decimal");
        QTest::newRow("plain text field") << "plain" << false << false;
        // The "keypad" property marks a field: true and "decimal" give Decimal, "digits" gives
        // Digits, and false turns the field off even with a validator.
        QTest::newRow("marked true") << "true" << true << true;
        QTest::newRow("marked decimal") << "decimal" << true << true;
        QTest::newRow("marked digits") << "digits" << true << false;
        QTest::newRow("marked off") << "off" << false << false;
        // Without the property, validators decide: an int validator gives Digits, and a double
        // validator gives Decimal unless it allows 0 decimals.
        QTest::newRow("int validator") << "int" << true << false;
        QTest::newRow("double validator") << "double" << true << true;
        QTest::newRow("double validator without decimals") << "double0" << true << false;
        // Spin boxes are judged through their inner line edit; a date edit is not a number field.
        QTest::newRow("double spin box") << "dspin" << true << true;
        QTest::newRow("spin box") << "spin" << true << false;
        QTest::newRow("spin box switched off") << "spinoff" << false << false;
        QTest::newRow("date edit") << "date" << false << false;
    }
    void numericFields() {
        QFETCH(QString, field);
        QWidget w;
        QLineEdit* f = nullptr;
        // Spin boxes and date edits are tested through the QLineEdit they contain, the same widget
        // the touch tests click.
        const auto edit = [&](QAbstractSpinBox* box) { return box->findChild<QLineEdit*>(); };
        if (field == QLatin1String("plain")) {
            f = new QLineEdit(&w);
        } else if (field == QLatin1String("true")) {
            f = new QLineEdit(&w);
            f->setProperty("keypad", true);
        } else if (field == QLatin1String("decimal") || field == QLatin1String("digits")) {
            f = new QLineEdit(&w);
            f->setProperty("keypad", field);
        } else if (field == QLatin1String("off")) {
            f = new QLineEdit(&w);
            f->setProperty("keypad", false);
            f->setValidator(new QIntValidator(f)); // the property wins
        } else if (field == QLatin1String("int")) {
            f = new QLineEdit(&w);
            f->setValidator(new QIntValidator(0, 1000, f));
        } else if (field.startsWith(QLatin1String("double"))) {
            f = new QLineEdit(&w);
            f->setValidator(new QDoubleValidator(0, 100, field.endsWith(u'0') ? 0 : 2, f));
        } else if (field == QLatin1String("dspin")) {
            f = edit(new QDoubleSpinBox(&w));
        } else if (field == QLatin1String("spin")) {
            f = edit(new QSpinBox(&w));
        } else if (field == QLatin1String("spinoff")) {
            auto* box = new QSpinBox(&w);
            // Set on the box, not on its line edit; the row expects the inner line edit to be
            // refused.
            box->setProperty("keypad", "none");
            f = edit(box);
        } else if (field == QLatin1String("date")) {
            f = edit(new QDateEdit(&w));
        }
        QVERIFY(f);
        // kind starts as Digits, so a Decimal result can only come from isNumericField writing it.
        KeypadEntry::Kind kind = KeypadEntry::Kind::Digits;
        QTEST(KeypadFilter::isNumericField(f, &kind), "numeric");
        QFETCH(bool, numeric);
        // The kind is only checked for accepted fields.
        if (numeric) QTEST(kind == KeypadEntry::Kind::Decimal, "decimal");
        // The bare container widget is never a number field.
        QVERIFY(!KeypadFilter::isNumericField(&w));
    }

    // The discount field: touched, typed on the keypad, taken over with OK as if typed.
    void touchTypeAndTakeOver() {
        Window w;
        w.field->setProperty("keypad", "decimal");
        w.field->setText(QStringLiteral("0"));
        w.field->setMaxLength(6);
        // textEdited counts what reaches the field as if typed; editingFinished must stay silent
        // while the keypad is open.
        QSignalSpy edited(w.field, &QLineEdit::textEdited);
        QSignalSpy finished(w.field, &QLineEdit::editingFinished);
        QVERIFY(w.show());
        NumericKeypad* k = w.touch(w.field);
        QVERIFY(k);
        QCOMPARE(finished.size(), 0); // opening the keypad is not leaving the field
        QCOMPARE(k->field(), w.field);
        // The keypad's entry starts from the field's current text.
        QCOMPARE(k->entry().text(), QStringLiteral("0"));
        // The final comma is refused as a second one, so the entry holds "12,5".
        w.press(k, QStringLiteral("12,5,"));
        QCOMPARE(k->entry().text(), QStringLiteral("12,5"));
        w.field->setText(QStringLiteral("0")); // nothing reaches the field before OK
        w.ok(k);
        QVERIFY(!k->isVisible());
        QCOMPARE(w.field->text(), QStringLiteral("12,5"));
        // OK writes the value once and emits textEdited, as typing would, so handlers for user
        // edits run.
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.first().first().toString(), QStringLiteral("12,5"));
    }

    void keysAreFingerSized() {
        Window w;
        w.field->setProperty("keypad", true);
        QVERIFY(w.show());
        NumericKeypad* k = w.touch(w.field);
        QVERIFY(k);
        // Digits, comma, backspace '\b', clear 'C' and OK '\n': each key must be at least 48 by 48
        // pixels and have its text as its accessible name.
        for (const QChar key : QStringLiteral("0123456789,\bC\n")) {
            QPushButton* b = k->key(key);
            QVERIFY(b);
            // The key's object name goes into the failure message.
            QVERIFY2(b->width() >= 48 && b->height() >= 48, qPrintable(b->objectName()));
            QCOMPARE(b->accessibleName(), b->text());
        }
    }

    void escapeLeavesTheField() {
        Window w;
        w.field->setProperty("keypad", true);
        w.field->setText(QStringLiteral("7"));
        QVERIFY(w.show());
        NumericKeypad* k = w.touch(w.field);
        QVERIFY(k);
        // A key event on the keypad edits the entry, and as the first digit "3" replaces the
        // taken-over "7".
        QTest::keyClick(k, Qt::Key_3);
        QCOMPARE(k->entry().text(), QStringLiteral("3"));
        // Escape closes the keypad without writing, so the field keeps 7.
        QTest::keyClick(k, Qt::Key_Escape);
        QVERIFY(!k->isVisible());
        QCOMPARE(w.field->text(), QStringLiteral("7"));
    }

    void physicalKeysWorkToo() {
        Window w;
        w.field->setProperty("keypad", true);
        QVERIFY(w.show());
        NumericKeypad* k = w.touch(w.field);
        QVERIFY(k);
        // The point is taken as the comma, giving "4,25". Backspace leaves "4,2", and Return acts
        // as OK.
        QTest::keyClicks(k, QStringLiteral("4.25"));
        QTest::keyClick(k, Qt::Key_Backspace);
        QTest::keyClick(k, Qt::Key_Return);
        QCOMPARE(w.field->text(), QStringLiteral("4,2"));
    }

    void noKeypadForOtherFields_data() {
        QTest::addColumn<QString>("why");
        QTest::newRow("text field") << "text";
        QTest::newRow("read-only") << "readonly";
        QTest::newRow("disabled") << "disabled";
    }
    void noKeypadForOtherFields() {
        QFETCH(QString, why);
        Window w;
        // Only the text case lacks the property, so the other two rows show that read-only and
        // disabled fields get no keypad even when marked.
        if (why != QLatin1String("text")) w.field->setProperty("keypad", true);
        w.field->setReadOnly(why == QLatin1String("readonly"));
        w.field->setEnabled(why != QLatin1String("disabled"));
        QVERIFY(w.show());
        QVERIFY(!w.touch(w.field));
    }

    void spinBoxesGetTheValue() {
        Window w;
        auto* amount = new QDoubleSpinBox(&w.window);
        // Two decimals here become the entry's decimals limit; the count box is an integer field.
        amount->setRange(0, 99999.99);
        amount->setDecimals(2);
        amount->setValue(50);
        auto* count = new QSpinBox(&w.window);
        count->setRange(0, 100);
        w.window.layout()->addWidget(amount);
        w.window.layout()->addWidget(count);
        QSignalSpy changed(amount, &QDoubleSpinBox::valueChanged);
        QVERIFY(w.show());
        NumericKeypad* k = w.touch(amount->findChild<QLineEdit*>());
        QVERIFY(k);
        // The entry starts from cleanText with a point turned into a comma, so the check holds
        // whatever decimal point the locale uses.
        QCOMPARE(k->entry().text(), amount->cleanText().replace(u'.', u','));
        w.press(k, QStringLiteral("200,505"));
        QCOMPARE(k->entry().text(), QStringLiteral("200,50")); // two decimals, as the field has
        w.ok(k);
        // OK sets the box's value from 50 to 200.5, and the spy sees exactly one valueChanged.
        QCOMPARE(amount->value(), 200.5);
        QCOMPARE(changed.size(), 1);

        k = w.touch(count->findChild<QLineEdit*>());
        QVERIFY(k);
        // An integer spin box gets a Digits keypad, so its comma key is disabled.
        QVERIFY(!k->key(u',')->isEnabled());
        w.press(k, QStringLiteral("42"));
        w.ok(k);
        QCOMPARE(count->value(), 42);
    }

    // A field checked by a QDoubleValidator gets the validator's decimal point.
    void validatorDecimalPoint() {
        // writeInto is static, so it can be tested on a bare line edit without a window or keypad.
        QLineEdit f;
        auto* v = new QDoubleValidator(0, 1000, 2, &f);
        // With the C locale the keypad's comma is written as a point.
        v->setLocale(QLocale::c());
        v->setNotation(QDoubleValidator::StandardNotation);
        f.setValidator(v);
        NumericKeypad::writeInto(&f, QStringLiteral("12,5"));
        QCOMPARE(f.text(), QStringLiteral("12.5"));
        // With the German locale the comma is the decimal separator and stays.
        v->setLocale(QLocale(QLocale::German));
        NumericKeypad::writeInto(&f, QStringLiteral("7,25"));
        QCOMPARE(f.text(), QStringLiteral("7,25"));
    }

    // A PIN shows as dots on the keypad too.
    void secretStaysSecret() {
        Window w;
        w.field->setProperty("keypad", "digits");
        w.field->setEchoMode(QLineEdit::Password);
        QVERIFY(w.show());
        NumericKeypad* k = w.touch(w.field);
        QVERIFY(k);
        // The keypad shows its entry in a line edit named "ed_keypad", which must copy the field's
        // password echo mode.
        QLineEdit* display = k->findChild<QLineEdit*>(QStringLiteral("ed_keypad"));
        QVERIFY(display);
        QCOMPARE(display->echoMode(), QLineEdit::Password);
        // A Digits field keeps the leading zero.
        w.press(k, QStringLiteral("0815"));
        w.ok(k);
        QCOMPARE(w.field->text(), QStringLiteral("0815"));
    }

    // Clear and OK empties the field.
    void clearAndTakeOver() {
        Window w;
        w.field->setProperty("keypad", true);
        w.field->setText(QStringLiteral("15"));
        QVERIFY(w.show());
        NumericKeypad* k = w.touch(w.field);
        QVERIFY(k);
        // C empties the entry, and OK then writes the empty text over the old 15.
        w.press(k, QStringLiteral("C"));
        w.ok(k);
        QCOMPARE(w.field->text(), QString());
    }
};

// Creates the application object that qApp, Window and the widgets need, then runs every test
// slot.
QTEST_MAIN(TestKeypad)
#include "tst_keypad.moc"
