#pragma once
#include "DatabaseTarget.h"
#include <QString>

// The main database the till opens: the PostgreSQL server named by ZANQVELMORA_DATABASE or by the
// main window's settings (ed_dbserver.Text, ed_dbport.Text, ed_dbname.Text, ed_dbuser.Text; the
// password in the credentials file), else ZanqVelmora.mdb of the program folder.
DatabaseTarget ConfiguredDatabase();

// The server password, kept beside the TSE credentials in the file only the till's user may read
// (group [Tfrm_tischeverwaltung], key ed_dbpasswort.Text).
QString DatabasePassword();
void SetDatabasePassword(const QString& password);
