#pragma once
#include <QString>
#include <QStringList>

// The one schema that creates the delivered databases and every test database.
namespace Schema {
// Creates ZanqVelmora.mdb at path (refuses an existing file); withSample adds the sample restaurant.
void createMainDatabase(const QString& path, bool withSample);
void createLocalDatabase(const QString& path);
// The statements of a bundled script (":/schema/ZanqVelmora.sql", …), split at ";" line ends.
QStringList statements(const QString& resource);
} // namespace Schema

// Lays out a program folder: the weekday backup folders and the other folders of the till, and the
// two databases when they are missing. Never overwrites an existing database. Returns what it created.
QStringList prepareProgramFolder(const QString& dir, bool withSample = true);

// The weekday folder names below Sicherungen, Sunday first (index = dayOfWeek % 7).
const QStringList& weekdayFolders();
