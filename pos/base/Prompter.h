#pragma once
#include <QString>
#include <QStringList>

// Every question and message of the till goes through the prompter. The windows install one
// drawn with Qt dialogs; core code asks through it but never draws.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void message(const QString& text, const QString& caption = QString()) = 0;
    // Yes/No question; true for Yes.
    virtual bool confirm(const QString& text, const QString& caption = QString()) = 0;
    // Text input; ok is false when the user cancelled.
    virtual QString input(const QString& caption, const QString& prompt, const QString& initial,
                          bool* ok = nullptr) = 0;
    // Input of a secret (a PIN): what is typed is not shown. By default a plain input.
    virtual QString inputSecret(const QString& caption, const QString& prompt, bool* ok = nullptr) {
        return input(caption, prompt, QString(), ok);
    }
    // File choice; empty when cancelled.
    virtual QString chooseFile(const QString& caption, const QString& folder, const QString& filter) = 0;
    // A notice shown without waiting for an answer while the till works on; an empty text takes it
    // away. By default it goes to the log only.
    virtual void notice(const QString& text);

    static Prompter& instance();
    // Installs a prompter (not owned); nullptr restores the silent default.
    static void setInstance(Prompter* prompter);
};

// Answers No, cancels every input and prints messages to the log. Used when no window is up.
class SilentPrompter : public Prompter {
public:
    void message(const QString& text, const QString& caption) override;
    bool confirm(const QString&, const QString&) override { return false; }
    QString input(const QString&, const QString&, const QString&, bool* ok) override
    {
        if (ok) *ok = false;
        return {};
    }
    QString chooseFile(const QString&, const QString&, const QString&) override { return {}; }
};
