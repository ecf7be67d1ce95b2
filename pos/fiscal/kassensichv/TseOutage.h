#pragma once
#include <QString>

// The German receipt across a TSE outage. A receipt the TSE cannot log (its start or finish fails,
// the stick is gone, the TSE never started) is not lost: it is stored and printed marked
// "TSE ausgefallen" with the cause in place of the QR text, and exported with that note in
// TSE_TA_FEHLER and no TSE values. The audit log keeps where the outage began and ended; a
// transaction the TSE started but could not finish is finished as an aborted receipt
// (AVBelegabbruch) as soon as the TSE answers again.
namespace TseOutage {

// What an outage receipt carries in JWSString and JWSSignatur: the mark, ": " and the cause.
inline const QString Mark = QStringLiteral("TSE ausgefallen");
// The longest note the export's TSE_TA_FEHLER takes.
inline constexpr int MaxCodeLength = 200;
QString code(const QString& cause);
bool isOutageCode(const QString& stored);

// The cause of a receipt made while the TSE was not started.
inline const QString NotStarted = QStringLiteral("TSE NICHT OK");
// Process data of a transaction left open by the outage, finished when the TSE answers again.
inline const QString AbortProcessData = QStringLiteral("AVBelegabbruch^0.00_0.00_0.00_0.00_0.00^");

// Shown once when an outage begins.
inline const QString MsgBegins =
    QStringLiteral("TSE ausgefallen! Die Belege werden ohne TSE gespeichert und mit dem Vermerk "
                   "\"TSE ausgefallen\" gedruckt, bis die TSE wieder antwortet.");
// Audit entries: the receipt number and cause; the receipt it began with; the transaction number.
QString auditBegins(int receiptNumber, const QString& cause);
QString auditEnds(int sinceReceipt);
QString auditAborted(qint64 transactionNumber);
QString auditAbortFailed(qint64 transactionNumber, const QString& cause);
// The cause of a finish that failed after its start: the transaction stays open in the TSE.
QString openTransactionCause(const QString& cause, qint64 transactionNumber);

} // namespace TseOutage
