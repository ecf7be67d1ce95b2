#include "QtPrompter.h"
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

void QtPrompter::message(const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption.isEmpty() ? QApplication::applicationName() : caption,
                    displayText(text), QMessageBox::Ok, parentWidget());
    box.exec();
}

bool QtPrompter::confirm(const QString& text, const QString& caption)
{
    return QMessageBox::question(parentWidget(), caption, displayText(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

QString QtPrompter::input(const QString& caption, const QString& prompt, const QString& initial, bool* ok)
{
    return QInputDialog::getText(parentWidget(), caption, displayText(prompt), QLineEdit::Normal, initial, ok);
}

QString QtPrompter::chooseFile(const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(parentWidget(), caption, folder, filter);
}
