#pragma once
#include "DatabaseTarget.h"
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A throw-away PostgreSQL server for the tests of one executable: a cluster in a temporary folder
// (UTF-8, C.UTF-8 locale), reached only through a socket in that folder, no TCP. Run as root, the
// server runs as the unprivileged "postgres" user. Stopped and removed with the object.
class PostgresCluster {
public:
    PostgresCluster() = default;
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // Starts the server unless it runs. Returns why it cannot run (no server programs, no Qt
    // driver), for QSKIP; empty when it runs. A server that fails to start throws EDatabaseError.
    QString start();
    void stop();
    bool isRunning() const { return m_running; }

    // A new database of the cluster, empty or a copy of the database named templateName; returns
    // its name.
    QString createDatabase(const QString& templateName = QString());
    // postgresql:///name?host=<socket folder>&user=postgres
    QString uri(const QString& database) const;
    DatabaseTarget target(const QString& database) const { return DatabaseTarget::fromUri(uri(database)); }

private:
    void run(const QString& program, const QStringList& args);
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_bin;
    bool m_asPostgresUser = false;
    bool m_running = false;
    int m_databases = 0;
};

class Tdm_datenbank;

// The throw-away server of this test program, started on first use. Returns why there is none (for
// QSKIP), empty when it runs.
QString StartTestServer();
// Opens, in dm, a fresh copy of a database with the empty schema on that server. Throws
// EDatabaseError when the server cannot run.
void OpenTestServerCopy(Tdm_datenbank& dm);
// Tests written for the till's file database run on the server instead when ZV_TEST_POSTGRES is set:
// OpenTestServerCopy when it is set, else nothing opened and false.
bool OpenTestServerDatabase(Tdm_datenbank& dm);
// Whether tests run on the server (ZV_TEST_POSTGRES is set).
bool TestsOnServer();
// A second connection, of the given name, to the database dm has open (file or server): another till.
QSqlDatabase OpenSecondConnection(const DatabaseTarget& target, const QString& name);
