/*
 * Builds the database target from the main window's server fields and keeps the server password in
 * the credentials file, not in the general settings. ConfiguredDatabase passes both the server
 * fields and the local file path to DatabaseTarget::resolve.
 */
#include "DatabaseConnection.h"
#include "MainWindowSettings.h"
#include "ProgramFolder.h"
#include "TseCredentials.h"
#include "WindowSettings.h"
#include <QSettings>

namespace {
const QString kPasswordKey = QStringLiteral("Tfrm_tischeverwaltung/ed_dbpasswort.Text");
}

QString DatabasePassword() {
    QSettings file(TseCredentials::path(), QSettings::IniFormat);
    return file.value(kPasswordKey).toString();
}

void SetDatabasePassword(const QString& password) {
    const QString path = TseCredentials::path();
    WindowSettings::makeOwnerOnly(path); // before the secret is written into it
    QSettings file(path, QSettings::IniFormat);
    file.setValue(kPasswordKey, password);
    file.sync();
}

DatabaseTarget ConfiguredDatabase() {
    const WindowSettings& s = mainWindowSettings();
    DatabaseTarget::ServerSettings server;
    server.host = s.text(QStringLiteral("ed_dbserver.Text"));
    server.port = s.text(QStringLiteral("ed_dbport.Text"));
    server.databaseName = s.text(QStringLiteral("ed_dbname.Text"));
    server.user = s.text(QStringLiteral("ed_dbuser.Text"));
    // The password file is read only when a host is given; with a blank host the password stays
    // default-constructed.
    if (!server.host.trimmed().isEmpty()) server.password = DatabasePassword();
    return DatabaseTarget::resolve(server, ProgramFolder::file(QStringLiteral("ZanqVelmora.mdb")));
}
