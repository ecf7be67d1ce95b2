#pragma once
#include "Errors.h"
#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QObject;
class QSqlQuery;

// Raised when a value given to an export does not pass its check (a target folder that is missing).
class EDatencheck : public PosError {
public:
    using PosError::PosError;
    QString className() const override { return QStringLiteral("EDatencheck"); }
};

// What an export shows while it runs (a progress bar and its labels); every part is optional.
class ExportProgress {
public:
    virtual ~ExportProgress() = default;
    virtual void setStatus(const QString& text) = 0;
    // The number of records to write (total label and progress maximum).
    virtual void setTotal(qint64 records) = 0;
    // The record just written (progress bar and current-record label); 0 before the first.
    virtual void setCurrent(qint64 record) = 0;
};

// Writes the result of a query to a text file, one line per record, with an optional header line.
// The caller supplies each record's text through the line callback; the export owns the file, the
// walk over the records, the progress display, the transaction bracketing and the error messages.
// Records are streamed: memory stays flat whatever the number of rows.
//
// The file is written under a temporary name beside the target and renamed when complete, so a
// failed export never leaves a file that looks complete (an older file of the target's name stays
// as it was).
class TExportSqlAnAscii {
public:
    using LineCallback =
        std::function<void(QObject* userData, const QSqlQuery& dataSet, qint64 recordNumber, QString& line)>;
    using StepCallback = std::function<void(QObject* userData)>;
    enum class Encoding { Utf8, Windows1252 };

    static const QString StatusStarted;    // "Datenexport wird gestartet"
    static const QString StatusFinished;   // "Datenexport fertig"
    static const QString FinishedMessage;  // "Datenexport fertig !"
    static const QString StatusRollback;   // "Daten werden zurückgesetzt (Rollback)"
    static const QString StatusRolledBack; // "Daten wurden zurückgesetzt !"

    // The folder part of fileName must exist; otherwise EDatencheck "Exportpfad existiert nicht !"
    // is raised and nothing is touched.
    void SetExportFile(const QString& fileName);
    const QString& exportFile() const { return m_file; }

    void setHeaderLine(const QString& line) { m_header = line; }
    // When set, the export runs inside a transaction on this connection (one it starts itself
    // unless one is already running there, which is then left to its owner).
    void setConnection(const QSqlDatabase& db) { m_connection = db; }
    // The records: a statement with its named parameters, run on db when the export starts.
    void setDataSet(const QSqlDatabase& db, const QString& sql,
                    QList<std::pair<QString, QVariant>> params = {});
    void setLineCallback(LineCallback callback) { m_line = std::move(callback); }
    void setUserData(QObject* userData) { m_userData = userData; }
    void setBeforeOpen(StepCallback callback) { m_beforeOpen = std::move(callback); }
    void setAfterWalk(StepCallback callback) { m_afterWalk = std::move(callback); }
    // Not owned. With a progress display the records are counted before the walk.
    void setProgress(ExportProgress* progress) { m_progress = progress; }
    // Say "Datenexport fertig !" at the end.
    void setFinishedMessage(bool on) { m_finishedMessage = on; }
    // Line break after each line (default "\n") and the file's encoding (default UTF-8).
    void setLineBreak(const QByteArray& lineBreak) { m_lineBreak = lineBreak; }
    void setEncoding(Encoding encoding) { m_encoding = encoding; }
    // A record whose line text stays empty writes no line (default: an empty line).
    void setSkipEmptyLines(bool on) { m_skipEmptyLines = on; }

    // Writes the file. True when it was written completely. An error of the query or of a callback
    // is shown through the Prompter (with the record number it happened at), the transaction is
    // rolled back and false is returned; no file of the target's name is left. Errors of the file
    // itself (folder vanished, disk full) are raised to the caller, likewise leaving no file.
    bool Run();

    // Data lines written by the last run (the header not counted).
    qint64 recordsWritten() const { return m_written; }
    // The error text of the last failed run; empty after success.
    const QString& lastError() const { return m_lastError; }

private:
    QString m_file;
    QString m_header;
    std::optional<QSqlDatabase> m_connection;
    QSqlDatabase m_dataDb;
    QString m_sql;
    QList<std::pair<QString, QVariant>> m_params;
    LineCallback m_line;
    QObject* m_userData = nullptr;
    StepCallback m_beforeOpen, m_afterWalk;
    ExportProgress* m_progress = nullptr;
    bool m_finishedMessage = false;
    QByteArray m_lineBreak = QByteArrayLiteral("\n");
    Encoding m_encoding = Encoding::Utf8;
    bool m_skipEmptyLines = false;
    qint64 m_written = 0;
    QString m_lastError;
};
