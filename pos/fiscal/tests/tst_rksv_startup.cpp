// The signing card's checks at start-up and "neue Karte".
#include "RksvMessages.h"
#include "RksvTestSupport.h"
#include <QtTest>

using namespace RksvTest;

class TestRksvStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modeOffChecksNothing() {
        // The program path points nowhere, so any tool run would fail; with the mode off, none
        // takes place.
        Till t;
        t.tool().setProgram(QStringLiteral("/nonexistent/ATrustRegistrierkasseExe"));
        RksvCardState card;
        // Preset values that the checks must overwrite.
        card.certificateText = QStringLiteral("old");
        card.readerState = 1;
        RecordingStartupHost host;
        QCOMPARE(RunRksvCardChecks(false, card, t.tool(), host, t.dm()), RksvStartResult::Off);
        // Off resets the reader fields to the waiting state, sets both texts to "A", and leaves
        // host and prompter untouched.
        QCOMPARE(card.readerState, 0);
        QCOMPARE(card.readerCaption, QStringLiteral("auf Kartenleser warten"));
        QCOMPARE(card.certificateText, QStringLiteral("A"));
        QCOMPARE(card.authoritiesText, QStringLiteral("A"));
        QVERIFY(host.notice.isEmpty());
        QCOMPARE(host.saved, 0);
        QVERIFY(t.prompter().shown().isEmpty());
    }

    void readyCardFillsTheEmptyFields() {
        Till t;
        RksvCardState card;
        // Only the Kassen-ID is set; every other field starts empty.
        card.kassenId = QStringLiteral("KASSE-1");
        RecordingStartupHost host;
        QCOMPARE(RunRksvCardChecks(true, card, t.tool(), host, t.dm()), RksvStartResult::Ready);
        QCOMPARE(card.readerState, 1);
        QCOMPARE(card.readerCaption, QStringLiteral("Kartenleser betriebsbereit"));
        QCOMPARE(card.zda, QStringLiteral("AT100"));
        // 16 hex digits; the decimal serial is the same number written in base 10.
        QCOMPARE(card.certSerialHex.size(), 16);
        QCOMPARE(card.certSerial, QString::number(card.certSerialHex.toULongLong(nullptr, 16)));
        // The key is base64 for 32 bytes.
        QCOMPARE(QByteArray::fromBase64(card.userKey.toLatin1()).size(), 32);
        QVERIFY(card.certificateText.trimmed().size() > 100);
        QVERIFY(card.authoritiesText.trimmed().size() > 100);
        // validity YYYY-MM-DD shown as DD.MM.YYYY, its day as the tag
        const QString v = card.validityText.trimmed();
        // Day from characters 8-9, month from 5-6 and year from the first four.
        QCOMPARE(card.validityShown, v.mid(8, 2) + "." + v.mid(5, 2) + "." + v.left(4));
        QCOMPARE(card.validityDay, v.mid(8, 2).toInt());
        // The notice is shown and then hidden, the state is saved once, and the last state shown
        // is ready.
        QCOMPARE(host.notice, QList<bool>({true, false}));
        QCOMPARE(host.saved, 1);
        QCOMPARE(host.shown.last().readerState, 1);
        QVERIFY(t.prompter().shown().isEmpty());

        // Fields that hold a value keep it; the texts are read again at every start.
        RksvCardState again;
        again.kassenId = card.kassenId;
        again.userKey = QStringLiteral("schluessel");
        again.certSerialHex = QStringLiteral("1A2B");
        QCOMPARE(RunRksvCardChecks(true, again, t.tool(), host, t.dm()), RksvStartResult::Ready);
        QCOMPARE(again.userKey, QStringLiteral("schluessel"));
        QCOMPARE(again.certSerialHex, QStringLiteral("1A2B"));
        QCOMPARE(again.certSerial, card.certSerial);
        QCOMPARE(again.certificateText, card.certificateText);
    }

    void failedCheckKeepsTheCardNotReady_data() {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("audit");
        // Appended only to the two messages about the card itself.
        const QString tail =
            QStringLiteral("\rFalls Sie dennoch die Kasse weiterverwenden\rteilen Sie den Ausfall "
                           "der Karte unbedingt dem Finanzamt mit!");
        QTest::newRow("software 2") << "check_software=2"
                                    << "Registry Einträge des a.sign Client fehlen. Fehlerhafte Installation?"
                                    << "";
        QTest::newRow("software 3") << "check_software=3"
                                    << "a.sign Client Version nicht ausreichend, bitte aktualisieren!"
                                    << "";
        QTest::newRow("software 4") << "check_software=4"
                                    << "a.sign Client kann nicht geladen werden. Fehlerhafte Installation?"
                                    << "";
        // The audit text differs from the message only by the blank before "!".
        QTest::newRow("software 5") << "check_software=5"
                                    << "Allgemeiner Fehler a.sign Client Check !"
                                    << "Allgemeiner Fehler a.sign Client Check!";
        QTest::newRow("software 6") << "check_software=6"
                                    << "a.sign Client Check Fehlerkode: 6"
                                    << "";
        QTest::newRow("card not activated")
            << "check_card=1"
            << "Keine aktivierte Karte gefunden!" + tail << "Keine aktivierte Karte gefunden!";
        QTest::newRow("no card") << "check_card=2"
                                 << "Keine Karte gefunden!" + tail << "Keine Karte gefunden!";
        QTest::newRow("card 9") << "check_card=9"
                                << "a.sign Karten Check Fehlerkode: 9"
                                << "";
        QTest::newRow("serial 1") << "certserial=1"
                                  << "a.sign Client nicht initialisiert!"
                                  << "";
        QTest::newRow("aes key 2") << "aes_generate=2"
                                   << "Fehler in a.sign Client!"
                                   << "";
        QTest::newRow("zda 7") << "zdaid=7"
                               << "Fehler in a.sign Client Fehlerkode: 7"
                               << "";
        QTest::newRow("issuer no file")
            << "issuer=nofile"
            << "Fehler in a.sign Client! Ergebnisdatei ATrustZertifizierungsstellen.txt fehlt."
            << "";
        QTest::newRow("certificate empty")
            << "certificate=empty"
            << "Fehler in a.sign Client! Ergebnisdatei ATrustCertificate.txt ist leer."
            << "";
        QTest::newRow("validity garbage")
            << "gueltigkeit=garbage"
            << "Fehler in a.sign Client! Ergebnisdatei ATrustGueltigkeit.txt ist ungültig."
            << "";
    }
    void failedCheckKeepsTheCardNotReady() {
        QFETCH(QString, faults);
        QFETCH(QString, message);
        QFETCH(QString, audit);
        Till t;
        // The fault applies to the tool runs of the checks that follow.
        Till::setFaults(faults);
        RksvCardState card;
        card.kassenId = QStringLiteral("KASSE-1");
        RecordingStartupHost host;
        t.prompter().expectMessage();
        // Exactly one message is shown, and the failure is also written to the audit.
        QCOMPARE(RunRksvCardChecks(true, card, t.tool(), host, t.dm()), RksvStartResult::Failed);
        QCOMPARE(t.prompter().shown(), QStringList{message});
        QCOMPARE(t.folder().auditEntries().last(), audit.isEmpty() ? message : audit);
        QCOMPARE(card.readerState, 0);
        QCOMPARE(card.readerCaption, QStringLiteral("auf Kartenleser warten"));
        // The notice is shown but never hidden, and nothing is saved.
        QCOMPARE(host.notice, QList<bool>{true}); // the notice stays
        QCOMPARE(host.saved, 0);
    }

    void missingToolIsReportedAsMinusOne() {
        Till t;
        // A program that cannot be run reports the software check code -1.
        t.tool().setProgram(QStringLiteral("/nonexistent/ATrustRegistrierkasseExe"));
        RksvCardState card;
        RecordingStartupHost host;
        t.prompter().expectMessage();
        QCOMPARE(RunRksvCardChecks(true, card, t.tool(), host, t.dm()), RksvStartResult::Failed);
        QCOMPARE(t.prompter().shown(), QStringList{"a.sign Client Check Fehlerkode: -1"});
    }

    // The card's fields go; the register's Kassen-ID and AES key stay.
    void newCardEmptiesTheCardFields() {
        Till t;
        RksvCardState card = t.readyCard();
        const QString kassenId = card.kassenId;
        const QString key = card.userKey;
        const QString serial = card.certSerialHex;
        t.prompter().expectMessage();
        // Shows the one expected message and writes an audit entry.
        RksvNewCard(card, t.dm());
        // Name and serials of the old card are cleared.
        QVERIFY(card.zda.isEmpty() && card.certSerial.isEmpty() && card.certSerialHex.isEmpty());
        QCOMPARE(card.kassenId, kassenId);
        QCOMPARE(card.userKey, key);
        QCOMPARE(t.prompter().shown(),
                 QStringList{
                     "Sie müssen das Programm neu starten und die neue Karte im Finanzonline registrieren!"});
        QCOMPARE(t.folder().auditEntries().last(), QStringLiteral("neue Karte wurde geklickt!"));

        // the next start fills them again, from the card now in the reader
        t.useCard(QStringLiteral("neu"));
        RecordingStartupHost host;
        QCOMPARE(RunRksvCardChecks(true, card, t.tool(), host, t.dm()), RksvStartResult::Ready);
        QCOMPARE(card.zda, QStringLiteral("AT100"));
        // The serial now comes from the new card, while the key is still the register's.
        QVERIFY(!card.certSerialHex.isEmpty() && card.certSerialHex != serial);
        QCOMPARE(card.userKey, key);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRksvStartup)
#include "tst_rksv_startup.moc"
