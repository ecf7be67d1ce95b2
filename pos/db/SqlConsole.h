#pragma once
#include <QString>

class QSqlQueryModel;
class Tdm_datenbank;

// The SQL console of the settings page "Artikeldaten": runs the text the user typed, as typed.
// Running the user's own SQL is its job alone; nothing else of the till builds SQL from text.
// Errors are shown as sm_23 "SQL Error " followed by the database's text.
class SqlConsole {
public:
    explicit SqlConsole(Tdm_datenbank& dm) : m_dm(dm) {}
    // "Select ausführen": fills model with the rows of the query. False (and the error shown) when it failed.
    bool select(const QString& text, QSqlQueryModel& model);
    // "Update/Insert ausführen": runs the statement; sm_22 "Befehl ausgeführt" on success.
    bool execute(const QString& text);

private:
    Tdm_datenbank& m_dm;
};
