/*
 * Checks the touch-screen prompter for real: each test arms whenShown before calling confirm,
 * message, input or inputSecret, then acts on the modal dialog once it appears, as a finger would.
 * The armed callback notes the sizes of the dialog's visible buttons, whether the field opens the
 * numeric keypad, and its echo mode, then accepts, rejects or clicks a button so the blocking call
 * returns. init resets AppState, and the last test shows that once a stop is requested no dialog
 * appears and the default answers come back.
 */
#include "AppState.h"
#include "KeypadFilter.h"
#include "QtPrompter.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {
// Works the next dialog the prompter shows as soon as it is up, the way a finger would.
void whenShown(std::function<void(QDialog*)> act) {
    // The prompter's call blocks until the dialog closes, so a timer checks every 5 ms for a
    // visible modal dialog and acts from inside that wait.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        // Acts only once: the timer stops and is deleted before act runs, so a later dialog is not
        // touched.
        poll->stop();
        poll->deleteLater();
        act(dialog);
    });
    poll->start();
}

QAbstractButton* buttonOf(QDialog* dialog, QDialogButtonBox::StandardButton which) {
    const auto box = dialog->findChild<QDialogButtonBox*>();
    // Null when the dialog has no button box or no button of that kind.
    return box ? box->button(which) : nullptr;
}

// Every button of the dialog is at least a finger high and two fingers wide.
QStringList tooSmall(QDialog* dialog) {
    QStringList small;
    // Only visible buttons count; anything under 96 wide or 48 high is listed with its text and
    // size for the failure message.
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->isVisible() && (b->height() < 48 || b->width() < 96))
            small << QStringLiteral("%1 %2x%3").arg(b->text()).arg(b->width()).arg(b->height());
    return small;
}
} // namespace

// The till's questions and messages on a touch screen: "Ja" and "Nein" are hit without aiming, and a
// PIN is typed on the numeric keypad.
class TestQtPrompter : public QObject {
    Q_OBJECT
    QtPrompter m_prompter;

private Q_SLOTS:
    void init() { AppState::instance() = AppState(); }

    void confirmAnswersWithFingerSizedButtons_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Ja") << true;
        QTest::newRow("Nein") << false;
    }
    void confirmAnswersWithFingerSizedButtons() {
        QFETCH(bool, yes);
        QStringList small;
        bool found = false;
        whenShown([&](QDialog* d) {
            small = tooSmall(d);
            QAbstractButton* b = buttonOf(d, yes ? QDialogButtonBox::Yes : QDialogButtonBox::No);
            found = b != nullptr;
            // When the expected button is missing, the dialog is rejected so confirm still returns
            // and found fails the test instead of hanging.
            if (b)
                b->click();
            else
                d->reject();
        });
        QCOMPARE(m_prompter.confirm(QStringLiteral("Tagesabrechnung starten?"), QString()), yes);
        QVERIFY(found);
        QVERIFY2(small.isEmpty(), qPrintable(small.join(QStringLiteral(", "))));
    }

    void messageHasAFingerSizedButton() {
        QStringList small;
        int buttons = 0;
        whenShown([&](QDialog* d) {
            small = tooSmall(d);
            // The message dialog must offer at least one button to close it.
            buttons = int(d->findChildren<QAbstractButton*>().size());
            d->accept();
        });
        m_prompter.message(QStringLiteral("keine Daten für Druck!"), QString());
        QVERIFY(buttons >= 1);
        QVERIFY2(small.isEmpty(), qPrintable(small.join(QStringLiteral(", "))));
    }

    void inputs_data() {
        QTest::addColumn<bool>("secret");
        QTest::addColumn<bool>("accept");
        QTest::newRow("PIN taken") << true << true;
        QTest::newRow("PIN cancelled") << true << false;
        QTest::newRow("text taken") << false << true;
        QTest::newRow("text cancelled") << false << false;
    }
    void inputs() {
        QFETCH(bool, secret);
        QFETCH(bool, accept);
        QStringList small;
        bool keypad = false;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        whenShown([&](QDialog* d) {
            small = tooSmall(d);
            QLineEdit* edit = d->findChild<QLineEdit*>();
            if (edit) {
                keypad = KeypadFilter::isNumericField(edit);
                echo = edit->echoMode();
                // Typed before accepting, so a taken answer must return exactly "0815".
                edit->setText(QStringLiteral("0815"));
            }
            if (accept)
                d->accept();
            else
                d->reject();
        });
        // Starts opposite to the expected result, so the comparison fails unless the prompter
        // itself sets ok.
        bool ok = !accept;
        const QString answer =
            secret ? m_prompter.inputSecret(QStringLiteral("PIN"), QStringLiteral("Input your PIN"), &ok)
                   : m_prompter.input(QStringLiteral("neue Bezeichnung"), QStringLiteral("Tisch"), QString(),
                                      &ok);
        QCOMPARE(ok, accept);
        QCOMPARE(answer, accept ? QStringLiteral("0815") : QString());
        QCOMPARE(keypad, secret); // the PIN opens the numeric keypad, a name does not
        QCOMPARE(echo, secret ? QLineEdit::Password : QLineEdit::Normal);
        QVERIFY2(small.isEmpty(), qPrintable(small.join(QStringLiteral(", "))));
    }

    // After a stop was asked for, nothing is shown: questions get their default answer.
    void nothingShownWhenStopping() {
        // Nothing is armed with whenShown here, so these calls must return without showing a
        // dialog.
        AppState::instance().stopRequested = true;
        QVERIFY(!m_prompter.confirm(QStringLiteral("Tagesabrechnung starten?"), QString()));
        // Starts true to prove the prompter clears ok when it shows nothing.
        bool ok = true;
        QVERIFY(
            m_prompter.inputSecret(QStringLiteral("PIN"), QStringLiteral("Input your PIN"), &ok).isEmpty());
        QVERIFY(!ok);
    }
};

QTEST_MAIN(TestQtPrompter)
#include "tst_qtprompter.moc"
