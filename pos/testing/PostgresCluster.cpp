/*
 * Runs a throw-away PostgreSQL server for tests. start finds initdb and pg_ctl, makes a temporary
 * folder, initialises a data directory there and starts a server listening only on a Unix socket
 * in that folder; stop shuts the server down and removes the folder. createDatabase adds numbered
 * databases, optionally copied from a template. The free functions share one static cluster per
 * process: they build an empty schema database once and give each caller a fresh copy of it. When
 * the process runs as root, the programs run as postgres through runuser.
 */
#include "PostgresCluster.h"
#include "Errors.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <pwd.h>
#include <unistd.h>

namespace {
// The newest server installed the Debian way, else one on the PATH.
QString serverPrograms() {
    const QString fromEnv = qEnvironmentVariable("ZV_POSTGRES_BIN");
    // ZV_POSTGRES_BIN overrides the search, and its value is used without checking it.
    if (!fromEnv.isEmpty()) return fromEnv;
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Version folders are sorted numerically, newest first, so "16" comes before "9"; names that
    // are not numbers count as 0.
    std::sort(found.begin(), found.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : found)
        if (QFileInfo(versions.filePath(v + QStringLiteral("/bin/initdb"))).isExecutable())
            return versions.filePath(v + QStringLiteral("/bin"));
    // The PATH fallback needs initdb and pg_ctl in the same directory, while the versioned search
    // checks only initdb.
    for (const QString& dir : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QFileInfo(dir + QStringLiteral("/initdb")).isExecutable() &&
            QFileInfo(dir + QStringLiteral("/pg_ctl")).isExecutable())
            return dir;
    return {};
}
} // namespace

PostgresCluster::~PostgresCluster() {
    stop();
}

void PostgresCluster::run(const QString& program, const QStringList& args) {
    QProcess p;
    // Merged channels put both output streams into the error text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString exe = m_bin + QLatin1Char('/') + program;
    if (m_asPostgresUser)
        p.start(QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), exe} +
                    args);
    else
        p.start(exe, args);
    // A run longer than two minutes, a crash or a nonzero exit code throws with the program's
    // output and QProcess's error text.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw EDatabaseError(program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll()) +
                             p.errorString());
}

QString PostgresCluster::start() {
    // A second start does nothing and returns empty, which means success.
    if (m_running) return {};
    m_bin = serverPrograms();
    // Missing prerequisites come back as text instead of an exception; empty text means the server
    // runs.
    if (m_bin.isEmpty())
        return QStringLiteral("PostgreSQL server programs (initdb, pg_ctl) not found: install the package "
                              "postgresql (scripts/install-deps) to run the PostgreSQL cases");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("Qt's PostgreSQL driver is missing: install libqt6sql6-psql");
    uid_t uid = 0;
    gid_t gid = 0;
    m_asPostgresUser = ::geteuid() == 0; // the server refuses to run as root
    if (m_asPostgresUser) {
        const passwd* pw = ::getpwnam("postgres");
        if (!pw)
            return QStringLiteral("running as root, but there is no user \"postgres\" to run the server");
        uid = pw->pw_uid;
        gid = pw->pw_gid;
    }
    // The socket's path must stay short (about 100 bytes).
    QString base = QDir::tempPath();
    // Example: a temp path longer than 60 characters is replaced with /tmp, leaving room for
    // "/zvpg-XXXXXX" and the socket's file name.
    if (base.size() > 60) base = QStringLiteral("/tmp");
    m_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/zvpg-XXXXXX"));
    if (!m_dir->isValid())
        throw EDatabaseError(QStringLiteral("no temporary folder: ") + m_dir->errorString());
    // The folder is handed to postgres so that the server, running as that user, can write its
    // data, log and socket there.
    if (m_asPostgresUser && ::chown(QFile::encodeName(m_dir->path()).constData(), uid, gid) != 0)
        throw EDatabaseError(QStringLiteral("cannot hand the folder to postgres: ") + m_dir->path());
    const QString data = m_dir->filePath(QStringLiteral("data"));
    // Trust authentication with the superuser postgres lets every connection through the socket in
    // without a password.
    run(QStringLiteral("initdb"),
        {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-A"),
         QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
         QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync"),
         QStringLiteral("--no-instructions")});
    // Durability is no concern of a throw-away cluster.
    run(QStringLiteral("pg_ctl"),
        {QStringLiteral("-D"), data, QStringLiteral("-l"), m_dir->filePath(QStringLiteral("server.log")),
         QStringLiteral("-w"), QStringLiteral("-s"), QStringLiteral("-o"),
         QStringLiteral("-c listen_addresses='' -k '%1' -c fsync=off -c synchronous_commit=off "
                        "-c full_page_writes=off")
             .arg(m_dir->path()),
         QStringLiteral("start")});
    // Set only after pg_ctl start succeeded; a throw leaves m_running false and the folder in
    // place until stop or the destructor.
    m_running = true;
    return {};
}

void PostgresCluster::stop() {
    if (m_running) {
        // The flag is cleared before the attempt, so a failed stop is never retried; the folder is
        // removed in any case.
        m_running = false;
        try {
            run(QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), m_dir->filePath(QStringLiteral("data")), QStringLiteral("-m"),
                 QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("-s"),
                 QStringLiteral("stop")});
        } catch (const std::exception& e) {
            qWarning("PostgreSQL test server not stopped: %s", e.what());
        }
    }
    // The reset runs even when the server is not running, which removes a folder left by a failed
    // start.
    m_dir.reset();
}

QString PostgresCluster::uri(const QString& database) const {
    // The host is the socket folder; with no folder (before start or after stop) it is empty.
    return QStringLiteral("postgresql:///%1?host=%2&user=postgres")
        .arg(database, m_dir ? m_dir->path() : QString());
}

QString PostgresCluster::createDatabase(const QString& templateName) {
    if (!m_running) throw EDatabaseError(QStringLiteral("the PostgreSQL test server is not running"));
    // Names run till1, till2, and so on; the counter belongs to the cluster and is never reset.
    const QString name = QStringLiteral("till%1").arg(++m_databases);
    const QString connection = QStringLiteral("cluster_admin");
    {
        // admin lives in this block so that no handle to the connection remains when
        // removeDatabase runs; the catch clears it for the same reason.
        QSqlDatabase admin = target(QStringLiteral("postgres")).openPostgres(connection);
        try {
            Sql::execute(admin, QStringLiteral("CREATE DATABASE ") + name +
                                    (templateName.isEmpty() ? QString()
                                                            : QStringLiteral(" TEMPLATE ") + templateName));
        } catch (...) {
            admin.close();
            admin = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection);
            throw;
        }
        admin.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return name;
}

bool TestsOnServer() {
    return qEnvironmentVariableIsSet("ZV_TEST_POSTGRES");
}

namespace {
PostgresCluster& testServer() {
    // A function-local static is built on first use and destroyed at exit, and its destructor
    // stops the server.
    static PostgresCluster cluster;
    return cluster;
}
} // namespace

QString StartTestServer() {
    return testServer().isRunning() ? QString() : testServer().start();
}

void OpenTestServerCopy(Tdm_datenbank& dm) {
    const QString missing = StartTestServer();
    if (!missing.isEmpty()) throw EDatabaseError(missing);
    // Built once per process; later calls copy it through TEMPLATE. If building throws, schema
    // stays empty and the next call builds a new database.
    static QString schema; // the empty schema, copied for each database
    PostgresCluster& cluster = testServer();
    if (schema.isEmpty()) {
        const QString name = cluster.createDatabase();
        Schema::createMainDatabase(cluster.target(name), false);
        schema = name;
    }
    dm.openMain(cluster.target(cluster.createDatabase(schema)));
}

bool OpenTestServerDatabase(Tdm_datenbank& dm) {
    // Without ZV_TEST_POSTGRES this returns false and leaves dm untouched.
    if (!TestsOnServer()) return false;
    OpenTestServerCopy(dm);
    return true;
}

QSqlDatabase OpenSecondConnection(const DatabaseTarget& target, const QString& name) {
    if (target.isPostgres()) return target.openPostgres(name);
    // Outside PostgreSQL, a second SQLite connection to the target's file waits up to 20 seconds
    // for locks held by other connections.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(target.file());
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=20000"));
    if (!db.open()) throw EDatabaseError(db.lastError().text());
    return db;
}
