#pragma once
#include <QString>
#include <stdexcept>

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

// Raised when a number typed into a field cannot be read.
class EConvertError : public PosError {
public:
    using PosError::PosError;
    QString className() const override { return QStringLiteral("EConvertError"); }
};

// Class name and text of any error as the application's handler shows them.
QString errorClassName(const std::exception& e);
QString errorMessage(const std::exception& e);
