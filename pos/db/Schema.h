#pragma once
#include <QString>
#include <QStringList>

class DatabaseTarget;

// The one schema that creates the delivered databases and every test database.
namespace Schema {
// Creates ZanqVelmora.mdb at path (refuses an existing file); withSample adds the sample restaurant.
void createMainDatabase(const QString& path, bool withSample);
void createLocalDatabase(const QString& path);
// The statements of a bundled script (":/schema/ZanqVelmora.sql", …), split at ";" line ends.
QStringList statements(const QString& resource);

// The scripts are written for SQLite; this turns one statement into PostgreSQL's dialect: text
// compared without regard to case becomes citext (its =, LIKE, ORDER BY and unique indexes ignore
// case, umlauts included), INTEGER the 64-bit integer SQLite stores. Other statements pass as they are.
QString toPostgres(const QString& statement);
// The columns of a table of the delivered main schema, in order and spelt as the script spells them
// (a server hands them back in lower case). Empty for a table the script does not create.
QStringList columnNames(const QString& table);

// Creates the main schema (and the sample restaurant) in the server database of target when it
// holds no table yet, in one transaction. A database that holds tables is left untouched: returns
// false. Throws EDatabaseError when the server cannot be reached or a statement fails.
bool createMainDatabase(const DatabaseTarget& target, bool withSample);
} // namespace Schema

// Lays out a program folder: the weekday backup folders and the other folders of the till, and the
// two databases when they are missing. Never overwrites an existing database. Returns what it created.
QStringList prepareProgramFolder(const QString& dir, bool withSample = true);
// The same with the main database on a server when main names one: the schema is created there
// when that database is empty ("ZanqVelmora.mdb" then stands for it in the list), never touched when
// it holds tables; the local database stays a file of the folder.
QStringList prepareProgramFolder(const QString& dir, bool withSample, const DatabaseTarget& main);

// The weekday folder names below Sicherungen, Sunday first (index = dayOfWeek % 7).
const QStringList& weekdayFolders();
