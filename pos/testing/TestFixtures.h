#pragma once
#include "Clock.h"
#include "Prompter.h"
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <memory>

// A temporary program folder with the delivered databases (sample data unless told otherwise),
// installed as the till's program folder for the life of the object. Settings go to a fresh
// file inside it.
// The data columns "file" (QString) and "index" (the language's number) with a row for each
// delivered language file, named by its language.
void AddLanguageFileRows();

class TempProgramFolder {
public:
    explicit TempProgramFolder(bool withSample = true);
    ~TempProgramFolder();
    QString path() const; // with trailing '/'
    QString file(const QString& relative) const;
    // The audit texts of the folder's database, oldest first (read through a connection of its own).
    QStringList auditEntries() const;
    // Copies the report templates (*.html) of sourceDir into the folder's Reports/.
    void copyReportTemplates(const QString& sourceDir) const;

private:
    QTemporaryDir m_dir;
};

// A prompter that answers from a script and records every prompt. A prompt the script did not
// expect is recorded in unexpected() so the test can fail on it.
class ScriptedPrompter : public Prompter {
public:
    struct Answer {
        enum Kind { Message, Confirm, Input, File };
        Answer(Kind k, bool y = false, QString t = QString(), bool o = true)
            : kind(k), yes(y), text(std::move(t)), ok(o) {}
        Kind kind;
        bool yes;
        QString text;
        bool ok;
    };
    ScriptedPrompter();
    ~ScriptedPrompter() override;

    ScriptedPrompter& expectMessage() { return push({Answer::Message}); }
    ScriptedPrompter& expectConfirm(bool yes) { return push({Answer::Confirm, yes}); }
    ScriptedPrompter& expectInput(const QString& text, bool ok = true) {
        return push({Answer::Input, false, text, ok});
    }
    ScriptedPrompter& expectFile(const QString& path) { return push({Answer::File, false, path}); }

    void message(const QString& text, const QString& caption) override;
    bool confirm(const QString& text, const QString& caption) override;
    QString input(const QString& caption, const QString& prompt, const QString& initial, bool* ok) override;
    QString chooseFile(const QString& caption, const QString& folder, const QString& filter) override;

    const QStringList& shown() const { return m_shown; } // every text shown, in order
    const QStringList& unexpected() const { return m_unexpected; }
    bool allAnswered() const { return m_script.empty(); }

private:
    ScriptedPrompter& push(Answer a) {
        m_script.push_back(std::move(a));
        return *this;
    }
    bool take(Answer::Kind kind, const QString& text, Answer* out);
    std::deque<Answer> m_script;
    QStringList m_shown;
    QStringList m_unexpected;
};

// Installs a fixed clock for the life of the object.
class ScopedClock {
public:
    explicit ScopedClock(const QDateTime& at) : m_clock(at) { Clock::setInstance(&m_clock); }
    ~ScopedClock() { Clock::setInstance(nullptr); }
    FixedClock& clock() { return m_clock; }

private:
    FixedClock m_clock;
};

// The database refuses to "insert" or "update" rows of table while condition holds (on NEW or
// OLD), failing with message; written for either engine.
void RefuseWrites(const QSqlDatabase& db, const QString& event, const QString& table,
                  const QString& condition, const QString& message);
// Takes the refusal of RefuseWrites back.
void AllowWrites(const QSqlDatabase& db, const QString& event, const QString& table);
