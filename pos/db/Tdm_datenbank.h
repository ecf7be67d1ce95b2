#pragma once
#include "DatabaseTarget.h"
#include "Records.h"
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>

// Holds the two connections of the till and the statements every part shares.
class Tdm_datenbank {
public:
    static const QString qry_einstellungen;
    static const QString qry_protokoll;
    static const QString qry_protokoll_loeschen;
    static const QString qry_barverkaeufegastro_aelter_loeschen;
    static const QString qry_barverkaeufefelderGastro;
    static const QString qry_Barverkaufspositionen_Neue_ID_Ermitteln;
    static const QString qry_Kassenbuch_Neue_ID_Ermitteln;
    static const QString qry_Artikelpositionen_Lokal_Neue_ID_Ermitteln;
    static const QString qry_artikel;
    static const QString qry_artikelLike;
    static const QString qry_tischtypen;
    static const QString qry_naechste_belegnummer;
    static const QString qry_naechste_tagesabrechnung;
    static const QString qry_tisch;
    static const QString qry_tisch_start;
    static const QString qry_tisch_nicht_gestartet;

    // engine: the driver of the main connection from the start, so windows that copy its handle
    // before the start-up sequence opens it keep a working one.
    explicit Tdm_datenbank(DatabaseTarget::Engine engine = DatabaseTarget::Engine::Sqlite);
    ~Tdm_datenbank();
    Tdm_datenbank(const Tdm_datenbank&) = delete;
    Tdm_datenbank& operator=(const Tdm_datenbank&) = delete;

    // The data module of the running till (the most recently created one).
    static Tdm_datenbank& instance();
    static bool exists();

    // Opens ZanqVelmora.mdb / ZanqVelmora_Lokal.mdb of the program folder (or the given file).
    // Throws EDatabaseError when the file is missing or not a database.
    void openMain(const QString& file = QString());
    // Opens the main database where target says: its SQLite file, or its PostgreSQL server. Throws
    // EDatabaseError when the server cannot be reached or its database holds no till schema.
    void openMain(const DatabaseTarget& target);
    void openLocal(const QString& file = QString());
    void closeMain();
    void closeAll();
    // The main database is open, or it is on a server and the next step opens again the session
    // the server ended (see Reconnection).
    bool isConnected() const;

    QSqlDatabase& db() { return m_main; }
    QSqlDatabase& localDb() { return m_local; }
    QString mainFile() const { return m_mainFile; } // empty while the main database is on a server
    // Where the main database was last opened: its file or its server.
    const DatabaseTarget& target() const { return m_target; }
    // Whether the main connection speaks to PostgreSQL; the local database is always SQLite.
    bool isPostgres() const { return DatabaseTarget::isPostgres(m_main); }

    // The columns of a table of the main database, its name written as in the schema (a server
    // keeps unquoted names in lower case and looks them up exactly). Empty when there is no table.
    QSqlRecord tableColumns(const QString& table) const { return tableColumns(m_main, table); }
    static QSqlRecord tableColumns(const QSqlDatabase& db, const QString& table);

    TEinstellungen ReadSettingsRecord();
    void WriteTillId(const QString& tillId);
    void WriteRksvFlag(bool on);
    TableRecord ReadTableRecord(int tableNumber);
    void SetTableStart(const QString& tableNumber, qint64 transactionNumber, qint64 startTimeUnix);
    bool IsTableNotStarted(const QString& tableNumber);
    ArticleRecord ReadArticleRecord(const QString& article);
    ArticleRecord ReadArticleRecordByName(const QString& pattern);
    // The newest receipt row. With a Kassen-ID, rows signed under another Kassen-ID are passed over:
    // two registers sharing the database keep a signing chain each.
    PreviousReceiptSignature ReadPreviousReceiptSignature(const QString& kassenId = QString());

    // The numbers drawn as MAX+1. Each draw belongs in the transaction that writes the number:
    // on PostgreSQL it first takes a transaction-level lock on its sequence (per company where the
    // numbers are), so a second till waits for the first one's commit and then reads the new
    // highest number; on SQLite the database's write lock serialises the tills.
    enum class NumberSequence {
        ReceiptLineId = 1,
        ReceiptNumber,
        DailyClosingNumber,
        CashBookId,
        PositionNumber,
        ArticleGroup,
    };
    void LockNumberSequence(NumberSequence sequence, int key = 0);
    // The same on any connection (a subsystem's data module drawing its own numbers).
    static void LockNumberSequence(const QSqlDatabase& db, NumberSequence sequence, int key = 0);

    int NextReceiptLineId();
    int NextReceiptNumber();
    int NextDailyClosingNumber(int company);
    int NextCashBookId(int company);
    // MAX+1 from an executed aggregate query; noRow when it returned no row at all.
    static int nextFromMax(QSqlQuery& executed, int noRow);

    // Time a statement waits for another process's lock before it fails (both connections).
    void setBusyTimeout(int milliseconds);
    static constexpr int NormalBusyTimeoutMs = 120000;

    // Never fails visibly: errors are logged and swallowed. While a fallback file is set, an entry
    // that cannot be written (a locked database at closing) is kept there for WritePendingAudit.
    void WriteAuditLog(const QString& user, const QString& message, const QDateTime& time);
    void setAuditFallbackFile(const QString& path) { m_auditFallback = path; }
    // Writes the entries kept in the fallback file, each with its own time and " (nachgetragen)",
    // and removes the file; the file stays when they cannot be written either.
    void WritePendingAudit(const QString& path);
    // Audit entry with the till's user and the current time; message cut to 150 characters.
    void audit(const QString& message);
    void DeleteAuditOlderThan(const QDateTime& before);

    // Adds the receipt columns a database of an older release lacks, to the receipt table and its
    // archive. Returns the columns added to the receipt table.
    QStringList UpgradeSchema();

private:
    QSqlDatabase m_main;
    QSqlDatabase m_local;
    QString m_mainName, m_localName, m_mainFile;
    QString m_auditFallback;
    DatabaseTarget m_target;
    int m_lockTimeoutMs = NormalBusyTimeoutMs;
    // A re-opening attempt waits this long for the server at most (unless the target says otherwise).
    static constexpr int ReconnectTimeoutSeconds = 2;
    void resetMainConnection(const QString& driver);
    void reopenMain();
};
