/*
 * Test helpers that swap program-wide state for the life of an object and put it back on
 * destruction. TempProgramFolder points the program folder and the settings file at a temporary
 * folder, and ScriptedPrompter installs itself as the prompter and answers from a queue.
 * RefuseWrites and AllowWrites add and drop a trigger that makes the database fail chosen writes.
 * auditEntries reads the audit table of whichever engine the data module has open, through a
 * connection of its own.
 */
#include "TestFixtures.h"
#include "ProgramFolder.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "WindowSettings.h"
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

TempProgramFolder::TempProgramFolder(bool withSample) {
    // The folder and the databases prepared in it go with the object.
    m_dir.setAutoRemove(true);
    prepareProgramFolder(m_dir.path(), withSample);
    ProgramFolder::set(m_dir.path());
    // The settings file is named through the environment before WindowSettings::reload, so the
    // reload reads the fresh file inside the folder.
    qputenv("ZANQVELMORA_SETTINGS", QFile::encodeName(m_dir.filePath(QStringLiteral("settings.ini"))));
    WindowSettings::reload();
}

TempProgramFolder::~TempProgramFolder() {
    WindowSettings::reload();
    qunsetenv("ZANQVELMORA_SETTINGS");
    ProgramFolder::set(QString());
}

QString TempProgramFolder::path() const {
    // The trailing '/' lets file() simply append a relative path.
    return QDir(m_dir.path()).absolutePath() + '/';
}

QString TempProgramFolder::file(const QString& relative) const {
    return path() + relative;
}

void TempProgramFolder::copyReportTemplates(const QString& sourceDir) const {
    const QDir source(sourceDir);
    // Only plain files matching *.html are copied. A name already present in Reports/ is left as
    // it is, because QFile::copy refuses an existing target.
    for (const QString& name : source.entryList({QStringLiteral("*.html")}, QDir::Files))
        QFile::copy(source.filePath(name), file(QStringLiteral("Reports/") + name));
}

void AddLanguageFileRows() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("index");
    // Each row is named after its language, and the index column holds the number the test expects
    // for that file.
    QTest::newRow("Deutsch") << QStringLiteral("Sprache.ini") << 0;
    QTest::newRow("English") << QStringLiteral("Englisch.ini") << 3;
    QTest::newRow("Español") << QStringLiteral("Spanish.ini") << 4;
    QTest::newRow("Italian") << QStringLiteral("Italian.ini") << 5;
    QTest::newRow("France") << QStringLiteral("France.ini") << 6;
    QTest::newRow("Greece") << QStringLiteral("Greece.ini") << 7;
    QTest::newRow("Selftranslation") << QStringLiteral("Selftrans.ini") << 8;
}

QStringList TempProgramFolder::auditEntries() const {
    // A connection of its own: a second data module would take over (and on leaving clear) the
    // program-wide one the code under test writes through.
    static int serial = 0;
    // The counter gives each call a connection name of its own.
    const QString name = QStringLiteral("audit_reader_%1").arg(++serial);
    QStringList out;
    {
        QSqlDatabase db;
        // The audit table is read on the server only when a data module exists and is on the
        // server. Otherwise the folder's file database is opened with SQLite.
        const bool server = Tdm_datenbank::exists() && Tdm_datenbank::instance().isPostgres();
        if (server) {
            db = Tdm_datenbank::instance().target().openPostgres(name);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file(QStringLiteral("ZanqVelmora.mdb")));
            db.open();
        }
        // A database that fails to open yields an empty list, not an error.
        if (db.isOpen()) {
            // Entries in the order written (the server's row places follow the inserts of a test).
            QSqlQuery q =
                Sql::run(db, server ? QStringLiteral("select Aufzeichnung from Protokoll order by ctid")
                                    : QStringLiteral("select Aufzeichnung from Protokoll order by rowid"));
            while (q.next())
                out << q.value(0).toString();
            db.close();
        }
    }
    // This runs after the block has destroyed db, because Qt's removeDatabase expects no
    // QSqlDatabase object of that connection to be alive.
    QSqlDatabase::removeDatabase(name);
    return out;
}

ScriptedPrompter::ScriptedPrompter() {
    Prompter::setInstance(this);
}

ScriptedPrompter::~ScriptedPrompter() {
    Prompter::setInstance(nullptr);
}

bool ScriptedPrompter::take(Answer::Kind kind, const QString& text, Answer* out) {
    m_shown << text;
    // A prompt of the wrong kind, or one past the end of the script, is noted as unexpected and
    // leaves the script untouched, so the remaining answers still line up with later prompts.
    if (m_script.empty() || m_script.front().kind != kind) {
        m_unexpected << text;
        return false;
    }
    *out = m_script.front();
    m_script.pop_front();
    return true;
}

void ScriptedPrompter::message(const QString& text, const QString&) {
    Answer a{Answer::Message};
    take(Answer::Message, text, &a);
}

bool ScriptedPrompter::confirm(const QString& text, const QString&) {
    Answer a{Answer::Confirm};
    // An unexpected confirmation counts as no.
    return take(Answer::Confirm, text, &a) && a.yes;
}

QString ScriptedPrompter::input(const QString&, const QString& prompt, const QString&, bool* ok) {
    Answer a{Answer::Input};
    const bool got = take(Answer::Input, prompt, &a);
    // An unexpected input prompt reports ok as false and returns an empty text.
    if (ok) *ok = got && a.ok;
    return got ? a.text : QString();
}

QString ScriptedPrompter::chooseFile(const QString& caption, const QString&, const QString&) {
    Answer a{Answer::File};
    return take(Answer::File, caption, &a) ? a.text : QString();
}

void RefuseWrites(const QSqlDatabase& db, const QString& event, const QString& table,
                  const QString& condition, const QString& message) {
    // One name serves the Postgres function, the Postgres trigger and the SQLite trigger, and
    // AllowWrites builds it the same way to drop it. For example, event update on table T gives
    // refuse_update_T.
    const QString name = QStringLiteral("refuse_%1_%2").arg(event, table);
    if (DatabaseTarget::isPostgres(db)) {
        // Postgres needs a trigger function. Returning coalesce(new, old) lets the row through
        // when the condition is false, since new is null on deletes.
        Sql::execute(db,
                     QStringLiteral("create function %1() returns trigger language plpgsql as $$ begin if %2 "
                                    "then raise exception '%3'; end if; return coalesce(new, old); end $$")
                         .arg(name, condition, message));
        Sql::execute(db,
                     QStringLiteral("create trigger %1 before %2 on %3 for each row execute function %1()")
                         .arg(name, event, table));
    } else {
        // SQLite puts the condition in the trigger's WHEN clause and aborts the statement with the
        // message through raise(abort, ...).
        Sql::execute(
            db, QStringLiteral("create trigger %1 before %2 on %3 when %4 begin select raise(abort, '%5'); "
                               "end")
                    .arg(name, event, table, condition, message));
    }
}

void AllowWrites(const QSqlDatabase& db, const QString& event, const QString& table) {
    const QString name = QStringLiteral("refuse_%1_%2").arg(event, table);
    // Postgres names triggers per table, so dropping one needs the table, while SQLite trigger
    // names are unique in the whole database.
    Sql::execute(db, DatabaseTarget::isPostgres(db) ? QStringLiteral("drop trigger %1 on %2").arg(name, table)
                                                    : QStringLiteral("drop trigger %1").arg(name));
}
