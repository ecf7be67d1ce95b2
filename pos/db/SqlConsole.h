#pragma once
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class Tdm_datenbank;

// The rows of the console's last query, held apart from any connection (the console's connection
// ends with its statement). Read-only.
class SqlConsoleRows : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void setRows(const QStringList& columns, const QList<QVariantList>& rows);
    void clear() { setRows({}, {}); }

private:
    QStringList m_columns;
    QList<QVariantList> m_rows;
};

// The SQL console of the settings page "Artikeldaten": runs the text the owner typed, as typed.
// Running the owner's own SQL is its job alone; nothing else of the till builds SQL from text.
//
// Each statement runs on a connection of its own that ends with it, so nothing typed here (a BEGIN,
// an ATTACH, a PRAGMA) stays on the till's connection. Every statement run, a SELECT too, is written
// to the audit log with its text ("SQL-Konsole: …", cut to 150 characters as every audit entry).
//
// While a fiscal mode (RKSV or KassenSichV) is on, the console only reads: signed receipts, closings,
// the cash book and the audit log must not change. The engine enforces it, not a reading of the text:
// on SQLite the connection is opened read-only, on PostgreSQL the statement runs in a read-only
// transaction that is rolled back; the text must be a single statement. A parser could not see what
// a statement really touches (triggers, views, REPLACE, a renamed or dropped table, a trigger that
// would rewrite receipts at the next booking); the engine refuses every write exactly.
// Errors are shown as sm_23 "SQL Error " followed by the database's text; a refused change as
// FiscalRefusal.
class SqlConsole {
public:
    static const QString FiscalRefusal;
    static const QString AuditPrefix;        // "SQL-Konsole: "
    static const QString AuditRefusedPrefix; // "SQL-Konsole abgelehnt: "

    explicit SqlConsole(Tdm_datenbank& dm) : m_dm(dm) {}
    // RKSV or KassenSichV switched on: the console only reads.
    void setFiscalModeOn(bool on) { m_fiscal = on; }

    // "Select ausführen": fills rows with the rows of the query. False (and the error shown) when it failed.
    bool select(const QString& text, SqlConsoleRows& rows);
    // "Update/Insert ausführen": runs the statement; sm_22 "Befehl ausgeführt" on success.
    bool execute(const QString& text);

    // Whether text is a single statement (a trailing ';' and comments allowed). Quotes, quoted names,
    // comments and PostgreSQL's dollar quotes are skipped; where the text could be read more than one
    // way the answer is false.
    static bool isSingleStatement(const QString& text);

private:
    bool run(const QString& text, SqlConsoleRows* rows);

    Tdm_datenbank& m_dm;
    bool m_fiscal = false;
};
