#include "DatabaseTarget.h"
#include "Errors.h"
#include "Logging.h"
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

DatabaseTarget DatabaseTarget::sqlite(const QString& file) {
    DatabaseTarget t;
    t.m_file = file;
    return t;
}

DatabaseTarget DatabaseTarget::fromUri(const QString& uri) {
    const auto refuse = [&](const QString& why) {
        // The URI may hold a password: it is not repeated in the message.
        return EDatabaseError(QStringLiteral("%1 ist keine PostgreSQL-Adresse: %2")
                                  .arg(QLatin1String(EnvironmentVariable), why));
    };
    const QUrl url(uri.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) throw refuse(url.errorString());
    if (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres"))
        throw refuse(QStringLiteral("sie beginnt nicht mit postgresql://"));
    DatabaseTarget t;
    t.m_engine = Engine::Postgres;
    t.m_host = url.host(QUrl::FullyDecoded);
    t.m_port = url.port(-1);
    t.m_user = url.userName(QUrl::FullyDecoded);
    t.m_password = url.password(QUrl::FullyDecoded);
    t.m_database = url.path(QUrl::FullyDecoded).mid(1);
    const QUrlQuery query(url);
    for (const auto& [key, encoded] : query.queryItems(QUrl::FullyEncoded)) {
        const QString value = QUrl::fromPercentEncoding(encoded.toUtf8());
        if (key == QLatin1String("host"))
            t.m_host = value;
        else if (key == QLatin1String("port")) {
            bool ok = false;
            t.m_port = value.toInt(&ok);
            if (!ok || t.m_port <= 0 || t.m_port > 65535) throw refuse(QStringLiteral("Port ") + value);
        } else if (key == QLatin1String("user"))
            t.m_user = value;
        else if (key == QLatin1String("password"))
            t.m_password = value;
        else if (key == QLatin1String("dbname"))
            t.m_database = value;
        else if (value.contains(QLatin1Char(' ')) || value.contains(QLatin1Char(';')) || key.isEmpty())
            throw refuse(QStringLiteral("Parameter ") + key);
        else // sslmode, connect_timeout, …: handed to the client library as they are
            t.m_options << key + QLatin1Char('=') + value;
    }
    if (t.m_database.isEmpty()) throw refuse(QStringLiteral("der Name der Datenbank fehlt"));
    return t;
}

DatabaseTarget DatabaseTarget::fromEnvironment(const QString& sqliteFile) {
    const QString uri = qEnvironmentVariable(EnvironmentVariable).trimmed();
    return uri.isEmpty() ? sqlite(sqliteFile) : fromUri(uri);
}

DatabaseTarget DatabaseTarget::resolve(const ServerSettings& settings, const QString& sqliteFile) {
    if (!qEnvironmentVariable(EnvironmentVariable).trimmed().isEmpty()) return fromEnvironment(sqliteFile);
    if (settings.host.trimmed().isEmpty()) return sqlite(sqliteFile);
    DatabaseTarget t;
    t.m_engine = Engine::Postgres;
    t.m_host = settings.host.trimmed();
    if (!settings.port.trimmed().isEmpty()) {
        bool ok = false;
        t.m_port = settings.port.trimmed().toInt(&ok);
        if (!ok || t.m_port <= 0 || t.m_port > 65535)
            throw EDatabaseError(QStringLiteral("Port des Datenbankservers ungültig: ") + settings.port);
    }
    t.m_database = settings.databaseName.trimmed();
    if (t.m_database.isEmpty())
        throw EDatabaseError(QStringLiteral("Name der Datenbank fehlt (ed_dbname.Text)"));
    t.m_user = settings.user.trimmed();
    t.m_password = settings.password;
    return t;
}

QString DatabaseTarget::describe() const {
    if (!isPostgres()) return m_file;
    QString s = QStringLiteral("postgresql://");
    if (!m_user.isEmpty()) s += m_user + QLatin1Char('@');
    s += m_host.startsWith(QLatin1Char('/')) ? QString() : m_host;
    if (m_port > 0) s += QLatin1Char(':') + QString::number(m_port);
    s += QLatin1Char('/') + m_database;
    if (m_host.startsWith(QLatin1Char('/'))) s += QStringLiteral("?host=") + m_host;
    return s;
}

QString DatabaseTarget::connectionInfo() const {
    const auto quoted = [](QString value) {
        value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    };
    QStringList parts;
    if (!m_host.isEmpty()) parts << QStringLiteral("host=") + quoted(m_host);
    if (m_port > 0) parts << QStringLiteral("port=") + QString::number(m_port);
    parts << QStringLiteral("dbname=") + quoted(m_database);
    if (!m_user.isEmpty()) parts << QStringLiteral("user=") + quoted(m_user);
    for (const QString& option : m_options) {
        const qsizetype eq = option.indexOf(QLatin1Char('='));
        if (eq > 0) parts << option.left(eq) + QLatin1Char('=') + quoted(option.mid(eq + 1));
    }
    return parts.join(QLatin1Char(' '));
}

QSqlDatabase DatabaseTarget::openPostgres(const QString& connectionName) const {
    if (!isPostgres()) throw EDatabaseError(QStringLiteral("Kein Datenbankserver angegeben"));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw EDatabaseError(QStringLiteral("Der PostgreSQL-Treiber von Qt fehlt (libqt6sql6-psql)"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    openPostgres(db);
    return db;
}

void DatabaseTarget::openPostgres(QSqlDatabase& db, int connectTimeoutSeconds) const {
    if (!isPostgres()) throw EDatabaseError(QStringLiteral("Kein Datenbankserver angegeben"));
    if (!isPostgres(db))
        throw EDatabaseError(QStringLiteral("Der PostgreSQL-Treiber von Qt fehlt (libqt6sql6-psql)"));
    db.close();
    db.setHostName(m_host);
    if (m_port > 0) db.setPort(m_port);
    db.setDatabaseName(m_database);
    db.setUserName(m_user);
    db.setPassword(m_password);
    QStringList options = m_options;
    const bool ownTimeout = std::any_of(options.cbegin(), options.cend(), [](const QString& option) {
        return option.startsWith(QLatin1String("connect_timeout="));
    });
    if (connectTimeoutSeconds > 0 && !ownTimeout)
        options << QStringLiteral("connect_timeout=%1").arg(connectTimeoutSeconds);
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) throw EDatabaseError(db.lastError().text().trimmed() + QStringLiteral(": ") + describe());
    // timestamp columns hold local time: the session converts bound date-times into the till's zone.
    QSqlQuery q(db);
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    if (zone.isEmpty() ||
        !q.exec(QStringLiteral("SET TIME ZONE '%1'").arg(QString(zone).remove(QLatin1Char('\''))))) {
        const int offset = QDateTime::currentDateTime().offsetFromUtc();
        qCWarning(lcDb) << "time zone" << zone << "unknown to the server, using the offset" << offset;
        if (!q.exec(QStringLiteral("SET TIME ZONE INTERVAL '%1 seconds'").arg(offset))) {
            const QString error = q.lastError().text();
            db.close();
            throw EDatabaseError(error);
        }
    }
}

bool DatabaseTarget::isPostgres(const QSqlDatabase& db) {
    return db.driverName() == QLatin1String("QPSQL");
}
