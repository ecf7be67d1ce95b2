#pragma once
#include <QString>

// The fixed texts of the Austrian mode, shown and written to the audit log exactly as they stand.
// "\r" is the carriage return of the original message boxes.
namespace RksvText {
// Booking and cancellation
inline const QString noPreviousReceipt =
    QStringLiteral("Keinen vorherigen Beleg für Verknüpfung gefunden!\rEventuell Startbeleg falls nicht "
                   "vorhanden erstellen!");
inline const QString signingFailed = QStringLiteral("Signierung fehlgeschlagen");
inline const QString counterMismatch =
    QStringLiteral("Umsatzzähler verschlüsseln und entschlüsseln fehlerhaft!");
inline const QString bookingErrorAudit = QStringLiteral("Fehler Gastrobarverkaufspeicherung: ");
inline const QString cancellationErrorAudit = QStringLiteral("Fehler Barverkaufstorno: ");
// A failed signature device: the receipts go on with its signature, the collective receipt follows
inline const QString readerNotReady = QStringLiteral("Kartenleser nicht betriebsbereit");
inline const QString outageBegins = QStringLiteral("Sicherheitseinrichtung ausgefallen ab Beleg %1: %2");
inline const QString outageEnds =
    QStringLiteral("Sicherheitseinrichtung wieder in Betrieb ab Beleg %1, Sammelbeleg %2");
inline const QString mustBeSigned =
    QStringLiteral("Dieser Beleg muss von der Sicherheitseinrichtung signiert werden. "
                   "Sicherheitseinrichtung ausgefallen: ");
// After the closing receipt (Schlussbeleg) of a register
inline const QString registerClosed =
    QStringLiteral("Die Kasse ist mit dem Schlussbeleg außer Betrieb genommen.\rBuchungen sind erst nach dem "
                   "Start einer neuen Kasse (neue Kassen ID, Startbeleg) möglich.");
inline const QString registerClosedAudit =
    QStringLiteral("Buchung abgelehnt: Kasse ist mit dem Schlussbeleg außer Betrieb genommen.");

// Failures of the tool, before the exit code (where one follows)
inline const QString aesFailure = QStringLiteral("Fehler bei aes_encrypt");
inline const QString chainFailure = QStringLiteral("Fehler bei hash_sig_voriger_beleg!");
inline const QString signNotInitialised = QStringLiteral("a.sign Client nicht initialisiert!");
inline const QString signFailure = QStringLiteral("Fehler beim Signieren!");
inline const QString signFailureCode = QStringLiteral("Fehler beim Signieren Fehlerkode: ");
inline const QString qrFailure = QStringLiteral("Fehler bei QRCodebild erzeugen!");

// Kassen-ID
inline const QString kassenIdMissing =
    QStringLiteral("Bitte zuerst eine Kassen ID bei den Einstellungen hinterlegen!");
inline const QString kassenIdInvalid =
    QStringLiteral("Die Kassen ID darf keine Leerzeichen und keine Unterstriche enthalten!");

// Start-up card checks
inline const QString readerWaiting = QStringLiteral("auf Kartenleser warten");
inline const QString readerReady = QStringLiteral("Kartenleser betriebsbereit");
inline const QString readingCardNotice =
    QStringLiteral("RKSV Daten werden von der Karte gelesen.\r\nBitte warten und noch nicht bonieren!");
inline const QString clientNotInitialised = QStringLiteral("a.sign Client nicht initialisiert!");
inline const QString clientFailure = QStringLiteral("Fehler in a.sign Client!");
inline const QString clientFailureCode = QStringLiteral("Fehler in a.sign Client Fehlerkode: ");

// New card
inline const QString newCard =
    QStringLiteral("Sie müssen das Programm neu starten und die neue Karte im Finanzonline registrieren!");
inline const QString newCardAudit = QStringLiteral("neue Karte wurde geklickt!");
// The start receipt of a new register whose key was the last register's
inline const QString newRegisterKeyAudit = QStringLiteral("Neuer AES-Schlüssel für die neue Kasse ");
inline const QString newRegisterKeyFailed = QStringLiteral("Kein neuer AES-Schlüssel für die neue Kasse: ");

// DEP export
inline const QString noExportData = QStringLiteral("keine Daten für Export!");
} // namespace RksvText
