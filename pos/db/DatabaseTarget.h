#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Where the till's main database lives: an SQLite file (the default, one till) or a PostgreSQL
// server that several tills share. The choice is made here and nowhere else; code that must speak
// an engine's own dialect asks isPostgres().
class DatabaseTarget {
public:
    enum class Engine { Sqlite, Postgres };

    // The environment variable holding a libpq connection URI; when set it overrides the settings.
    static constexpr const char* EnvironmentVariable = "ZANQVELMORA_DATABASE";

    // A server named in the settings; an empty host means no server.
    struct ServerSettings {
        QString host; // name, address or the folder of a local socket
        QString port;
        QString databaseName;
        QString user;
        QString password;
    };

    DatabaseTarget() = default;
    static DatabaseTarget sqlite(const QString& file);
    // postgresql://user:password@host:port/name, postgresql:///name?host=/socket/dir&user=…
    // Throws EDatabaseError with the reason when the text is no such URI.
    static DatabaseTarget fromUri(const QString& uri);
    // The environment variable when it is set, else the server of the settings when they name one,
    // else the SQLite file.
    static DatabaseTarget resolve(const ServerSettings& settings, const QString& sqliteFile);
    // The environment variable's server; an SQLite target on sqliteFile when it is not set.
    static DatabaseTarget fromEnvironment(const QString& sqliteFile);

    Engine engine() const { return m_engine; }
    bool isPostgres() const { return m_engine == Engine::Postgres; }
    const QString& file() const { return m_file; }
    const QString& host() const { return m_host; }
    int port() const { return m_port; } // -1: the default
    const QString& databaseName() const { return m_database; }
    const QString& user() const { return m_user; }
    const QString& password() const { return m_password; }
    // For messages and the log: the file, or user@host:port/name — never the password.
    QString describe() const;

    // The server as a libpq keyword/value string (host, port, dbname, user and the URI's options,
    // each value quoted) for the server's own programs such as pg_dump; never the password, which
    // they get through PGPASSWORD.
    QString connectionInfo() const;

    // Opens a connection of the given name (added or replaced) to a PostgreSQL target, its session
    // in the local time zone, so date-times are stored and read as local time as on SQLite.
    // Throws EDatabaseError when the server cannot be reached.
    QSqlDatabase openPostgres(const QString& connectionName) const;
    // The same on an existing connection of the PostgreSQL driver, which stays the same object: the
    // handles others copied from it before it was opened (or before it broke) go on working.
    // connectTimeoutSeconds > 0 bounds the wait for the server unless the URI sets connect_timeout.
    void openPostgres(QSqlDatabase& connection, int connectTimeoutSeconds = 0) const;

    // Whether an open connection speaks to PostgreSQL.
    static bool isPostgres(const QSqlDatabase& db);

private:
    Engine m_engine = Engine::Sqlite;
    QString m_file;
    QString m_host;
    int m_port = -1;
    QString m_database;
    QString m_user;
    QString m_password;
    QStringList m_options;
};
