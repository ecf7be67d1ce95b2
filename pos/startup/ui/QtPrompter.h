#pragma once
#include "Prompter.h"

class QWidget;

// Questions and messages drawn as Qt dialogs over the active window, their buttons sized for a finger;
// a PIN is asked with the numeric keypad at hand.
class QtPrompter : public Prompter {
public:
    void message(const QString& text, const QString& caption) override;
    bool confirm(const QString& text, const QString& caption) override;
    QString input(const QString& caption, const QString& prompt, const QString& initial, bool* ok) override;
    QString inputSecret(const QString& caption, const QString& prompt, bool* ok) override;
    QString chooseFile(const QString& caption, const QString& folder, const QString& filter) override;
    // A small frameless label over the active window (lbl_hinweis); it takes no focus and no input.
    void notice(const QString& text) override;

    // Texts use "\r" and "\r\n" as line breaks; Qt wants "\n".
    static QString displayText(QString text);
    // The window a dialog opens over: the active modal dialog, else the active window.
    static QWidget* dialogParent();

private:
    static QWidget* parentWidget();
};
