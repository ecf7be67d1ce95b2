/*
 * Shows the prompter's messages, yes/no questions, text and PIN entry, file choice and notices as
 * Qt widgets. Every public method first checks the application's stop request; once it is set, the
 * call goes to a file-level SilentPrompter and nothing is drawn. Dialogs are modal: each is a
 * stack object run with exec(), parented to the active modal dialog or else the active window,
 * with its texts passed through displayText. notice instead keeps one parentless label for the
 * whole run; it is reused, moved and shown for each text and hidden by an empty one.
 */
#include "QtPrompter.h"
#include "AppState.h"
#include "KeypadFilter.h"
#include "TouchSizes.h"
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

QString QtPrompter::displayText(QString text)
{
    // The order matters: "\r\n" is replaced first, so "a\r\nb" becomes "a\nb"; replacing lone "\r"
    // first would give "a\n\nb".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace('\r', '\n');
    return text;
}

QWidget* QtPrompter::parentWidget()
{
    // A modal dialog that is already open wins, so a second dialog stacks on top of it instead of
    // opening behind it.
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    return QApplication::activeWindow();
}

namespace {
// After a stop request nothing is shown any more: every question gets its default answer.
bool stopping() {
    return AppState::instance().stopRequested;
}
// Receives every call made after a stop request.
SilentPrompter g_silent;

QString askText(const QString& caption, const QString& prompt, const QString& initial, bool secret,
                bool* ok) {
    // Lives on the stack; exec() below blocks in a local event loop until the dialog is closed.
    QInputDialog dialog(QtPrompter::dialogParent());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(QtPrompter::displayText(prompt));
    dialog.setTextValue(initial);
    dialog.setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    // A secret is a PIN: the numeric keypad opens for it on a touch screen.
    if (secret)
        if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setProperty(KeypadFilter::Property, "digits");
    // TouchSizes works on the buttons, so it must run after this layout pass.
    dialog.adjustSize(); // lays the dialog out: its buttons exist from here
    TouchSizes::fitButtonsForFingers(&dialog);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // ok may be null. A cancelled dialog returns an empty string and sets *ok to false, so a
    // caller that must tell an empty answer from a cancel has to pass ok.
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
    // An empty caption falls back to the application's name for the window title.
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
    // No is the default, so an accidental Enter or tap declines.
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
    // Qt returns an empty string when the dialog is cancelled.
    return QFileDialog::getOpenFileName(parentWidget(), caption, folder, filter);
}

void QtPrompter::notice(const QString& text)
{
    // QPointer becomes null if the label is deleted elsewhere, so the next call builds a new one
    // instead of touching a deleted widget.
    static QPointer<QLabel> label;
    // Empty text hides the notice. During a stop request the label is hidden as well and any
    // non-empty text goes to the silent prompter.
    if (text.isEmpty() || stopping()) {
        if (label) label->hide();
        if (!text.isEmpty()) g_silent.notice(text);
        return;
    }
    if (!label) {
        label = new QLabel;
        label->setObjectName(QStringLiteral("lbl_hinweis"));
        // A tooltip-type window floats above the application without taking focus away from the
        // field the user is typing in.
        label->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        label->setAttribute(Qt::WA_ShowWithoutActivating);
        label->setAlignment(Qt::AlignCenter);
        label->setMargin(24);
        label->setStyleSheet(QStringLiteral("QLabel { background: #fff3c4; border: 2px solid #b08800; "
                                            "font-size: 14pt; }"));
    }
    label->setText(displayText(text));
    label->setAccessibleName(label->text());
    // Sized to the new text before centring, so the centre below is computed from the current
    // size.
    label->adjustSize();
    const QWidget* over = parentWidget();
    // Centred over the active window's frame, or over the primary screen when no window is active;
    // with neither, the rectangle is invalid and the label keeps its last position.
    const QRect area = over ? over->frameGeometry()
                            : (QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect());
    if (area.isValid()) label->move(area.center() - label->rect().center());
    label->show();
    label->raise();
    label->repaint(); // drawn now: the caller may keep the event loop busy
}
