#include "QtPrompter.h"
#include "AppState.h"
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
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
} // namespace

void QtPrompter::message(const QString& text, const QString& caption)
{
    if (stopping()) return g_silent.message(text, caption);
    QMessageBox box(QMessageBox::NoIcon, caption.isEmpty() ? QApplication::applicationName() : caption,
                    displayText(text), QMessageBox::Ok, parentWidget());
    box.exec();
}

bool QtPrompter::confirm(const QString& text, const QString& caption)
{
    if (stopping()) return g_silent.confirm(text, caption);
    return QMessageBox::question(parentWidget(), caption, displayText(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

QString QtPrompter::input(const QString& caption, const QString& prompt, const QString& initial, bool* ok)
{
    if (stopping()) return g_silent.input(caption, prompt, initial, ok);
    return QInputDialog::getText(parentWidget(), caption, displayText(prompt), QLineEdit::Normal, initial, ok);
}

QString QtPrompter::inputSecret(const QString& caption, const QString& prompt, bool* ok) {
    if (stopping()) return g_silent.inputSecret(caption, prompt, ok);
    return QInputDialog::getText(parentWidget(), caption, displayText(prompt), QLineEdit::Password, QString(),
                                 ok);
}

QString QtPrompter::chooseFile(const QString& caption, const QString& folder, const QString& filter)
{
    if (stopping()) return g_silent.chooseFile(caption, folder, filter);
    return QFileDialog::getOpenFileName(parentWidget(), caption, folder, filter);
}
