/*
 * Streams the rows of a query into a text file through a buffered writer over QSaveFile, so the
 * target name appears only after the last block is committed. Run counts the rows first when a
 * progress display is set, then walks the result, asks the line callback for each record's text
 * and writes it with the chosen encoding and line break. Faults of the file leave as
 * ExportFileError and pass Run's general handler. Every other exception becomes a Prompter
 * message, a rollback of a transaction Run started itself and a false result.
 */
#include "TExportSqlAnAscii.h"
#include "Logging.h"
#include "Prompter.h"
#include "Sql.h"
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>

const QString TExportSqlAnAscii::StatusStarted = QStringLiteral("Datenexport wird gestartet");
const QString TExportSqlAnAscii::StatusFinished = QStringLiteral("Datenexport fertig");
const QString TExportSqlAnAscii::FinishedMessage = QStringLiteral("Datenexport fertig !");
const QString TExportSqlAnAscii::StatusRollback = QStringLiteral("Daten werden zurückgesetzt (Rollback)");
const QString TExportSqlAnAscii::StatusRolledBack = QStringLiteral("Daten wurden zurückgesetzt !");

namespace {
// A fault of the target file: raised to the caller, never turned into a message.
class ExportFileError : public ETestException {
public:
    using ETestException::ETestException;
};

// Lines are collected and written in blocks; the target is a temporary file until it is complete.
class LineWriter {
public:
    // Opening the target fails at once through fail(), before any record is read. The buffer is
    // reserved past BlockSize because a block is flushed only once it reaches that size, and the
    // last line added may carry it beyond.
    LineWriter(const QString& path, TExportSqlAnAscii::Encoding encoding, QByteArray lineBreak)
        : m_file(path), m_lineBreak(std::move(lineBreak)),
          m_encoder(encoding == TExportSqlAnAscii::Encoding::Windows1252 ? "Windows-1252" : "UTF-8") {
        if (!m_file.open(QIODevice::WriteOnly)) fail();
        m_buffer.reserve(BlockSize + 4096);
    }
    void write(const QString& line) {
        m_buffer += m_encoder.encode(line);
        m_buffer += m_lineBreak;
        // Blocks of 1 << 16 = 65536 bytes are written as soon as the buffer reaches that size; a
        // smaller remainder waits for commit().
        if (m_buffer.size() >= BlockSize) flush();
    }
    void commit() {
        flush();
        // The rest is written first, and only then does QSaveFile put the file under the target's
        // name; a failure here also leaves no file of that name.
        if (!m_file.commit()) fail();
    }
    void discard() { m_file.cancelWriting(); }

private:
    static constexpr qsizetype BlockSize = 1 << 16;
    void flush() {
        if (m_buffer.isEmpty()) return;
        // A short write counts as failure, as on a full disk.
        if (m_file.write(m_buffer) != m_buffer.size()) fail();
        m_buffer.clear();
    }
    // The reason is read first, then writing is cancelled so no temporary file stays, then the
    // fault is thrown; every fault of the file ends this way.
    [[noreturn]] void fail() {
        const QString reason = m_file.errorString();
        m_file.cancelWriting();
        throw ExportFileError(QStringLiteral("Exportdatei kann nicht geschrieben werden: %1 (%2)")
                                  .arg(m_file.fileName(), reason));
    }
    QSaveFile m_file;
    QByteArray m_lineBreak;
    QStringEncoder m_encoder;
    QByteArray m_buffer;
};

// Binds by name; the count query and the data query receive the same list.
void bindAll(QSqlQuery& q, const QList<std::pair<QString, QVariant>>& params) {
    for (const auto& [name, value] : params)
        q.bindValue(name, value);
}
} // namespace

void TExportSqlAnAscii::SetExportFile(const QString& fileName) {
    const QFileInfo info(fileName);
    // A blank name is refused like a missing folder, and m_file stays as it was.
    if (fileName.trimmed().isEmpty() || !info.absoluteDir().exists())
        throw EDatencheck(QStringLiteral("Exportpfad existiert nicht !"));
    m_file = fileName;
}

void TExportSqlAnAscii::setDataSet(const QSqlDatabase& db, const QString& sql,
                                   QList<std::pair<QString, QVariant>> params) {
    m_dataDb = db;
    m_sql = sql;
    m_params = std::move(params);
}

bool TExportSqlAnAscii::Run() {
    // Both are cleared before anything can fail, so a failed run never reports the counts or the
    // error of an earlier one.
    m_written = 0;
    m_lastError.clear();
    if (m_progress) {
        // Total and current go to 0 first, so a display reused from an earlier run starts empty.
        m_progress->setTotal(0);
        m_progress->setCurrent(0);
        m_progress->setStatus(StatusStarted);
    }
    if (m_file.isEmpty()) throw EDatencheck(QStringLiteral("Exportpfad existiert nicht !"));
    // Built outside the try: a target that cannot be opened raises ExportFileError straight to the
    // caller, before any transaction or callback runs.
    LineWriter out(m_file, m_encoding, m_lineBreak);

    bool ownTransaction = false;
    qint64 record = 0;
    try {
        // A transaction already running on the connection stays its owner's: the driver refuses a second.
        if (m_connection) ownTransaction = m_connection->transaction();
        if (m_beforeOpen) m_beforeOpen(m_userData);
        if (m_progress) {
            QSqlQuery count =
                Sql::prepare(m_dataDb, QStringLiteral("select count(*) from (%1) zv_export").arg(m_sql));
            bindAll(count, m_params);
            Sql::exec(count);
            m_progress->setTotal(count.next() ? count.value(0).toLongLong() : 0);
        }
        QSqlQuery dataSet = Sql::prepare(m_dataDb, m_sql);
        bindAll(dataSet, m_params);
        Sql::exec(dataSet);
        if (!m_header.isEmpty()) out.write(m_header);
        QString line;
        while (dataSet.next()) {
            ++record;
            line.clear();
            if (m_line) m_line(m_userData, dataSet, record, line);
            // With skipping off, an empty line is still written and counted in m_written.
            if (!m_skipEmptyLines || !line.isEmpty()) {
                out.write(line);
                ++m_written;
            }
            if (m_progress) m_progress->setCurrent(record);
        }
        // next() also returns false when fetching failed; that case is told apart from the end of
        // the rows here.
        if (dataSet.lastError().isValid()) throw EDatabaseError(dataSet.lastError().text());
        dataSet.finish();
        if (m_afterWalk) m_afterWalk(m_userData);
        // The file is put in place before the transaction is committed; a failed commit is only
        // logged and Run still returns true.
        out.commit();
        if (ownTransaction) {
            ownTransaction = false;
            if (!m_connection->commit())
                qCWarning(lcDb) << "export: commit failed:" << m_connection->lastError().text();
        }
    } catch (const ExportFileError&) {
        // LineWriter cancelled the file in fail() already, so only the own transaction is undone
        // before the fault is passed on.
        if (ownTransaction) m_connection->rollback();
        m_written = 0;
        throw;
    } catch (const std::exception& e) {
        // Reached only after the ExportFileError handler above, so faults of the file never take
        // this message path.
        out.discard();
        m_written = 0;
        m_lastError = errorMessage(e);
        if (m_connection) {
            Prompter::instance().message(
                QStringLiteral(
                    "Ein Fehler ist aufgetreten. Daten werden zurückgesetzt. Dies kann einige Minuten "
                    "dauern.\n\nFehler : ") +
                m_lastError + QStringLiteral("\n\nBei Zeile : ") + QString::number(record));
            if (m_progress) m_progress->setStatus(StatusRollback);
            // Only a transaction Run started is rolled back; one already running is left to its
            // owner.
            if (ownTransaction) m_connection->rollback();
            if (m_progress) m_progress->setStatus(StatusRolledBack);
        } else {
            Prompter::instance().message(QStringLiteral("Ein Fehler ist aufgetreten \n\nFehler : ") +
                                         m_lastError + QStringLiteral("\n\nBei Zeile : ") +
                                         QString::number(record));
        }
        return false;
    }
    if (m_finishedMessage) Prompter::instance().message(FinishedMessage);
    if (m_progress) m_progress->setStatus(StatusFinished);
    return true;
}
