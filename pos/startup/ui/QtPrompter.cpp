#include "QtPrompter.h"
#include "AppState.h"
#include "KeypadFilter.h"
#include "TouchSizes.h"
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

QString QtPrompter::displayText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace('\r', '\n');
    return text;
}

QWidget* QtPrompter::parentWidget()
{
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    return QApplication::activeWindow();
}

namespace {
// After a stop request nothing is shown any more: every question gets its default answer.
bool stopping() {
    return AppState::instance().stopRequested;
}
SilentPrompter g_silent;

QString askText(const QString& caption, const QString& prompt, const QString& initial, bool secret,
                bool* ok) {
    QInputDialog dialog(QtPrompter::dialogParent());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(QtPrompter::displayText(prompt));
    dialog.setTextValue(initial);
    dialog.setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    // A secret is a PIN: the numeric keypad opens for it on a touch screen.
    if (secret)
        if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setProperty(KeypadFilter::Property, "digits");
    dialog.adjustSize(); // lays the dialog out: its buttons exist from here
    TouchSizes::fitButtonsForFingers(&dialog);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok) *ok = accepted;
    return accepted ? dialog.textValue() : QString();
}
} // namespace

QWidget* QtPrompter::dialogParent() {
    return parentWidget();
}

void QtPrompter::message(const QString& text, const QString& caption)
{
    if (stopping()) return g_silent.message(text, caption);
    QMessageBox box(QMessageBox::NoIcon, caption.isEmpty() ? QApplication::applicationName() : caption,
                    displayText(text), QMessageBox::Ok, parentWidget());
    TouchSizes::fitButtonsForFingers(&box);
    box.exec();
}

bool QtPrompter::confirm(const QString& text, const QString& caption)
{
    if (stopping()) return g_silent.confirm(text, caption);
    QMessageBox box(QMessageBox::Question, caption, displayText(text), QMessageBox::Yes | QMessageBox::No,
                    parentWidget());
    box.setDefaultButton(QMessageBox::No);
    TouchSizes::fitButtonsForFingers(&box);
    return box.exec() == QMessageBox::Yes;
}

QString QtPrompter::input(const QString& caption, const QString& prompt, const QString& initial, bool* ok)
{
    if (stopping()) return g_silent.input(caption, prompt, initial, ok);
    return askText(caption, prompt, initial, false, ok);
}

QString QtPrompter::inputSecret(const QString& caption, const QString& prompt, bool* ok) {
    if (stopping()) return g_silent.inputSecret(caption, prompt, ok);
    return askText(caption, prompt, QString(), true, ok);
}

QString QtPrompter::chooseFile(const QString& caption, const QString& folder, const QString& filter)
{
    if (stopping()) return g_silent.chooseFile(caption, folder, filter);
    return QFileDialog::getOpenFileName(parentWidget(), caption, folder, filter);
}
