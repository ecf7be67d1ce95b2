#pragma once
#include <QString>
#include <stdexcept>

// What is wrong with the storage under the database or the program folder, in terms the owner can
// act on. Read from the engine's own code, never from its (translated) text.
enum class StorageProblem { None, DiskFull, ReadOnly, CannotOpen };

// Base of the till's own errors. The application's handler shows className() and message().
class PosError : public std::runtime_error {
public:
    explicit PosError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    virtual QString className() const { return QStringLiteral("Exception"); }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The program's own error class; raised where a rule of the till is broken.
class ETestException : public PosError {
public:
    using PosError::PosError;
    QString className() const override { return QStringLiteral("ETestException"); }
};

// Raised by every failing statement and connection.
class EDatabaseError : public PosError {
public:
    using PosError::PosError;
    QString className() const override { return QStringLiteral("EDatabaseError"); }
};

// A statement the database refused because another till got there first: a duplicate of a unique
// number, a deadlock or a lock not granted in time. Running the whole transaction again may succeed.
class EDatabaseConflict : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// A statement or connection failed for a cause of the storage (a full disk, a read-only folder):
// the database itself is sound, there is nothing to repair. Shown as any database error.
class EStorageError : public EDatabaseError {
public:
    EStorageError(StorageProblem problem, const QString& message) : EDatabaseError(message), m_problem(problem) {}
    StorageProblem problem() const { return m_problem; }

private:
    StorageProblem m_problem;
};

// Raised when a number typed into a field cannot be read.
class EConvertError : public PosError {
public:
    using PosError::PosError;
    QString className() const override { return QStringLiteral("EConvertError"); }
};

// Class name and text of any error as the application's handler shows them.
QString errorClassName(const std::exception& e);
QString errorMessage(const std::exception& e);

// driver: "QSQLITE" (nativeCode: SQLite's result code, extended or primary) or "QPSQL" (the SQLSTATE).
StorageProblem storageProblemOfDatabase(const QString& driver, const QString& nativeCode);
// An operating system's error number (ENOSPC, EDQUOT, EROFS, EACCES, EPERM).
StorageProblem storageProblemOfErrno(int error);
// The words shown for it ("Der Datenträger ist voll …"); empty for None.
QString storageProblemText(StorageProblem problem);
// The message of an error of the storage: the owner's words, then the engine's own text in
// brackets for whoever helps. The engine's text alone when there is no such problem.
QString storageErrorMessage(StorageProblem problem, const QString& engineText);
