#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// Statements that fail always throw EDatabaseError: no silent exec() failures.
namespace Sql {
QSqlQuery prepare(const QSqlDatabase& db, const QString& sql);
void exec(QSqlQuery& query);
// Prepares, binds the named values in order of the pairs and runs the statement.
QSqlQuery run(const QSqlDatabase& db, const QString& sql,
              std::initializer_list<std::pair<const char*, QVariant>> params = {});
// Runs a statement without parameters as it stands, unprepared: PostgreSQL prepares only queries
// and data changes, not CREATE, ALTER or SET.
void execute(const QSqlDatabase& db, const QString& sql);
// First column of the first row, or an invalid QVariant when there is no row.
QVariant scalar(const QSqlDatabase& db, const QString& sql,
                std::initializer_list<std::pair<const char*, QVariant>> params = {});
// The message of a failed statement or connection: a full disk or a read-only program folder in the
// owner's words (the engine's text after them), else the engine's text.
QString errorText(const QSqlDatabase& db, const QSqlError& error);
// Throws the error of a failed statement or connection as the statements above do: EStorageError,
// EDatabaseConflict or EDatabaseError.
[[noreturn]] void raise(const QSqlDatabase& db, const QSqlError& error);
} // namespace Sql

// RAII transaction: rolls back unless commit() was called.
class Transaction {
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    bool active() const { return m_active; }

private:
    QSqlDatabase m_db;
    bool m_active = false;
};
