/*
 * Builds the texts of the outage handling: the outage note stored in place of the TSE values, the
 * test that recognises it, and the audit entries for an outage's start and end and for
 * transactions left open. Every function only formats its arguments; none touches the TSE or the
 * database.
 */
#include "TseOutage.h"

namespace TseOutage {

QString code(const QString& cause) {
    // simplified collapses runs of whitespace, so "  Stick  fehlt " becomes "TSE ausgefallen:
    // Stick fehlt" before the semicolons are removed and the text is cut to MaxCodeLength.
    QString text = Mark + QStringLiteral(": ") + cause.simplified();
    text.remove(QLatin1Char(';')); // the export's readers split fiscal texts at ";"
    return text.left(MaxCodeLength);
}

bool isOutageCode(const QString& stored) {
    // Leading blanks in a stored field still match the mark.
    return stored.trimmed().startsWith(Mark);
}

QString auditBegins(int receiptNumber, const QString& cause) {
    // Cut to 150 characters, the length TseAudit keeps, so a long cause cannot push the text past
    // the limit.
    return QStringLiteral("TSE ausgefallen ab Beleg Nr. %1: %2").arg(receiptNumber).arg(cause).left(150);
}

QString auditEnds(int sinceReceipt) {
    return QStringLiteral("TSE wieder in Betrieb (ausgefallen seit Beleg Nr. %1)").arg(sinceReceipt);
}

QString auditAborted(qint64 transactionNumber) {
    return QStringLiteral("TSE-Transaktion %1 als Belegabbruch abgeschlossen").arg(transactionNumber);
}

QString auditAbortFailed(qint64 transactionNumber, const QString& cause) {
    return QStringLiteral("TSE-Transaktion %1 nicht abgeschlossen: %2")
        .arg(transactionNumber)
        .arg(cause)
        .left(150);
}

QString openTransactionCause(const QString& cause, qint64 transactionNumber) {
    return QStringLiteral("%1 (Transaktion %2 offen)").arg(cause).arg(transactionNumber);
}

} // namespace TseOutage
