// The QR picture of a receipt and the zero receipts ("0 Belege") with the tax adviser's package.
#include "QrScan.h"
#include "RksvMessages.h"
#include "RksvQrCode.h"
#include "RksvTestSupport.h"
#include "RksvZeroReceipts.h"
#include "Sql.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <sys/stat.h>

using namespace RksvTest;

namespace {
// Four zero amounts for zero-value receipts.
const std::array<double, 4> kNone{};

// The sale window as "0 Belege" sees it; its booking signs like the real one and prints the QR
// picture with the special copies.
struct ZeroHost : RksvZeroReceiptHost {
    // Holds a reference to the Till, which must outlive the host; the card state is moved into the
    // host's own copy.
    ZeroHost(Till& till, RksvCardState c) : t(till), card(std::move(c)) {}
    Till& t;
    RksvCardState card;
    // Must be set to the flow before run, since book dereferences it.
    RksvZeroReceipts* flow = nullptr;
    // One entry per setKassenIdEnabled call, in call order.
    QList<bool> kassenIdEnabled;
    bool positions = false;
    // Empty stands for "Abbrechen": chooseKind gives no kind.
    std::optional<RksvZeroKind> choice;
    QList<ArticleRecord> appended;
    // Saved at the start of each book call, so the modes are seen even when the booking throws.
    QList<RksvZeroReceiptModes> modesWhileBooking;
    bool bookThrows = false;
    // The message of a PosError from the signing; empty when it succeeded.
    QString bookingError;

    void setKassenIdEnabled(bool enabled) override { kassenIdEnabled << enabled; }
    bool tableHasPositions() override { return positions; }
    std::optional<RksvZeroKind> chooseKind() override { return choice; }
    void appendPosition(const ArticleRecord& article) override { appended << article; }
    // Throws a std::runtime_error rather than a PosError when asked, so the error is not caught
    // here and leaves run.
    bool book() override {
        modesWhileBooking << flow->modes();
        if (bookThrows) throw std::runtime_error("printer on fire");
        try {
            // Signs as a start receipt only while the flow's start mode is set; otherwise as a
            // normal receipt.
            const int nr = t.dm().NextReceiptNumber();
            const RksvSignature s =
                t.bookSigned(card, nr, 0, kNone, kNone,
                             flow->modes().startReceipt ? RksvReceiptKind::Start : RksvReceiptKind::Normal);
            // The receipt's row is the appended position: its special article.
            Sql::run(t.db(),
                     QStringLiteral("update BarverkaeufeGastro set Artikel = :pa where Barverkauf_nr = :pn"),
                     {{":pa", appended.value(appended.size() - 1).Artikel}, {":pn", nr}});
            // After the signing, the QR picture is made from this receipt's JWS, followed by the
            // special copies for the current modes.
            RksvQr::makePicture(t.tool(), s.jws, 2);
            RksvSpecialReceiptCopies(flow->modes(), card, t.clock().now());
            return true;
        } catch (const PosError& e) {
            bookingError = e.message();
            return false;
        }
    }
};

// Gives the permission bits of a file, or 0 when stat fails, so a missing file never passes a 0600
// check.
unsigned unixMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777u) : 0u;
}

// The number of article master rows with this article code.
int articleRows(Till& t, const QString& artikel) {
    return Sql::scalar(t.db(), QStringLiteral("select count(*) from Artikelstamm where Artikel = :pa"),
                       {{":pa", artikel}})
        .toInt();
}
} // namespace

class TestRksvReceipts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the mode switch, the stored JWS and whether a QR code is expected.
    void qrShownOnlyForSignedReceipts_data() {
        QTest::addColumn<bool>("rksvOn");
        QTest::addColumn<QString>("jws");
        QTest::addColumn<bool>("shown");
        QTest::newRow("signed") << true << "eyJhbGciOiJFUzI1NiJ9.a.b" << true;
        // "A" is what a receipt holds when it was booked while the mode was off.
        QTest::newRow("booked while the mode was off") << true << "A" << false;
        QTest::newRow("empty") << true << "" << false;
        QTest::newRow("mode off") << false << "eyJhbGciOiJFUzI1NiJ9.a.b" << false;
    }
    void qrShownOnlyForSignedReceipts() {
        QFETCH(bool, rksvOn);
        QFETCH(QString, jws);
        QFETCH(bool, shown);
        QCOMPARE(RksvQr::receiptShowsQr(rksvOn, jws), shown);
    }

    // The picture holds what RKSV prescribes for the printed code: the code, "_" and the signature
    // in standard base64.
    void qrPictureReadsAsTheReceiptsCode() {
        // A signed start receipt supplies a real JWS for the picture.
        Till t;
        const RksvCardState card = t.readyCard();
        const RksvSignature s = t.bookSigned(card, 1, 0, kNone, kNone, RksvReceiptKind::Start);
        const QImage picture = RksvQr::makePicture(t.tool(), s.jws, 3);
        QVERIFY(!picture.isNull());
        QCOMPARE(RksvQr::picturePath(), t.folder().file("Sicherungen/qrcode.bmp"));
        const QString read = scannedFile(RksvQr::picturePath());
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
            QSKIP("zbarimg is not installed");
        // The decoded text must equal the text built from the JWS and begin with the receipt's
        // code and "_".
        QCOMPARE(read, qrTextOf(s.jws));
        QVERIFY(read.startsWith(s.code + QLatin1Char('_')));
    }

    // The old picture is deleted first: a failed run never leaves the previous receipt's code.
    void qrFailuresAreReported_data() {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<QString>("message");
        // Each row gives a fault for the QR tool and the start of the expected message; the last
        // two messages go on with a path, so only the start is compared.
        QTest::newRow("exit code") << "qrcode=4"
                                   << "Fehler bei QRCodebild erzeugen! 4";
        QTest::newRow("no picture") << "qrcode=nofile"
                                    << "Fehler bei QRCodebild erzeugen! Bilddatei fehlt: ";
        QTest::newRow("no bitmap") << "qrcode=garbage"
                                   << "Fehler bei QRCodebild erzeugen! Bilddatei ist ungültig: ";
    }
    void qrFailuresAreReported() {
        QFETCH(QString, faults);
        QFETCH(QString, message);
        Till t;
        const RksvCardState card = t.readyCard();
        const RksvSignature s = t.bookSigned(card, 1, 0, kNone, kNone, RksvReceiptKind::Start);
        // A good first run leaves a picture file, so the failed run has one to remove.
        RksvQr::makePicture(t.tool(), s.jws, 2); // a picture of an earlier receipt is there
        // The fault applies to the tool runs that follow.
        Till::setFaults(faults);
        // The failed run must throw a PosError; returning normally fails the test.
        try {
            RksvQr::makePicture(t.tool(), s.jws, 2);
            QFAIL("a failed QR picture was taken");
        } catch (const PosError& e) {
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        }
        // Only when the tool writes no file does the old picture's absence show that it was
        // deleted first.
        if (faults == QLatin1String("qrcode=nofile")) QVERIFY(!QFile::exists(RksvQr::picturePath()));
    }

    void kassenIdIsCheckedAndLocked_data() {
        QTest::addColumn<QString>("kassenId");
        QTest::addColumn<QString>("message");
        // A Kassen-ID of one blank counts as missing, not as invalid.
        QTest::newRow("empty") << " " << RksvText::kassenIdMissing;
        QTest::newRow("blank") << "KASSE 1" << RksvText::kassenIdInvalid;
        QTest::newRow("underscore") << "KASSE_1" << RksvText::kassenIdInvalid;
        // A valid ID is accepted, but positions already in the table stop the flow.
        QTest::newRow("good, but the table has positions") << "KASSE-1" << RksvZeroReceipts::tableNotEmpty;
    }
    void kassenIdIsCheckedAndLocked() {
        QFETCH(QString, kassenId);
        QFETCH(QString, message);
        Till t;
        // An empty card state is enough, since every row stops before booking.
        ZeroHost host(t, RksvCardState());
        host.positions = true;
        RksvZeroReceipts flow(t.dm(), host);
        host.flow = &flow;
        t.prompter().expectMessage();
        QVERIFY(!flow.run(kassenId));
        QCOMPARE(t.prompter().shown(), QStringList{message});
        // a refused id unlocks the field, a good one locks it
        QCOMPARE(host.kassenIdEnabled, QList<bool>{message != RksvZeroReceipts::tableNotEmpty});
        // Nothing was appended and nothing was booked.
        QVERIFY(host.appended.isEmpty() && host.modesWhileBooking.isEmpty());
    }

    void noChoiceOrNoBooksNothing() {
        Till t;
        ZeroHost host(t, t.readyCard());
        RksvZeroReceipts flow(t.dm(), host);
        host.flow = &flow;
        // With no chosen kind, run returns false without showing anything.
        QVERIFY(!flow.run(QStringLiteral("KASSE-1"))); // "Abbrechen"
        host.choice = RksvZeroKind::Month;
        // Declining the confirmation also ends the run, after only the question was shown.
        t.prompter().expectConfirm(false);
        QVERIFY(!flow.run(QStringLiteral("KASSE-1")));
        QCOMPARE(t.prompter().shown(), QStringList{"Wirklich einen Monatsbeleg erstellen?"});
        QVERIFY(host.appended.isEmpty() && host.modesWhileBooking.isEmpty());
        // Declining never creates the month article.
        QCOMPARE(articleRows(t, "MONATSBELEG"), 0);
    }

    // The start receipt signs as a start receipt and leaves the tax adviser's package.
    void startReceiptLeavesTheTaxAdvisersPackage() {
        Till t;
        const RksvCardState card = t.readyCard();
        ZeroHost host(t, card);
        RksvZeroReceipts flow(t.dm(), host);
        host.flow = &flow;
        host.choice = RksvZeroKind::Start;
        // One confirmation answered yes, followed by the success message.
        t.prompter().expectConfirm(true).expectMessage();
        QVERIFY(flow.run(QStringLiteral("KASSE-1")));
        const QString folder = t.folder().path() + QStringLiteral("Sicherungen/");
        // The messages break lines with a lone CR.
        QCOMPARE(
            t.prompter().shown(),
            QStringList({"Wirklich einen Startbeleg erstellen?",
                         "Startbeleg wurde erstellt!\r\rIm Ordner " + folder +
                             "\rfinden Sie die Datei Fuer_Steuerberater.cab\rDiese einfach dem Steuerberater "
                             "mailen."}));
        // No prompt was shown beyond the two that were expected.
        QVERIFY(t.prompter().unexpected().isEmpty());
        QCOMPARE(host.modesWhileBooking.size(), 1);
        // The start mode is set only during the single booking, and is cleared again once run has
        // returned.
        QVERIFY(host.modesWhileBooking[0].startReceipt && !host.modesWhileBooking[0].yearReceipt);
        QVERIFY(!flow.modes().startReceipt);

        QCOMPARE(host.appended.size(), 1);
        const ArticleRecord& article = host.appended[0];
        QCOMPARE(article.Artikel, QStringLiteral("STARTBELEG"));
        QCOMPARE(article.Name_AR, QStringLiteral("für Kassenstart"));
        // The article created for the start receipt is stored with the search term Startbeleg.
        QCOMPARE(Sql::scalar(t.db(), "select Suchbegriff from Artikelstamm where Artikel = 'STARTBELEG'")
                     .toString(),
                 QStringLiteral("Startbeleg"));
        // Tax rate index 1 and a price of 0.
        QCOMPARE(article.MWST, 1);
        QCOMPARE(article.Preis[0], 0.0);

        const QList<QVariantMap> rows = t.rowsOf({1, 20240301, 1});
        QCOMPARE(rows.size(), 1);
        // The row's chaining value comes from the Kassen-ID, so this receipt starts the chain.
        QCOMPARE(RksvTest::jwsPayload(rows[0].value("JWSSignatur").toString()).section('_', 12, 12),
                 expectedChainValue(QStringLiteral("KASSE-1")));

        const QString text = folder + "Fuer_Steuerberater.txt";
        const QString cab = folder + "Fuer_Steuerberater.cab";
        // Both files are readable and writable by the owner only.
        QCOMPARE(unixMode(text), 0600u);
        QCOMPARE(unixMode(cab), 0600u);
        QFile f(text);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Kassen-ID, decimal certificate serial and AES key, each line ending in CR LF.
        const QByteArray expected = "Kassen ID: KASSE-1\r\nSeriennummer: " + card.certSerial.toLatin1() +
                                    "\r\nAES: " + card.userKey.toLatin1() + "\r\n";
        QCOMPARE(f.readAll(), expected);

        // the cabinet holds the QR copy and the text
        QTemporaryDir out;
        // Extracts the cabinet with gcab into a temporary directory; gcab must finish within 30
        // seconds with exit code 0.
        QProcess gcab;
        gcab.start(QStandardPaths::findExecutable("gcab"), {"-x", "-C", out.path(), cab});
        QVERIFY(gcab.waitForFinished(30000));
        QCOMPARE(gcab.exitCode(), 0);
        QFile inCab(out.filePath("Fuer_Steuerberater.txt"));
        QVERIFY(inCab.open(QIODevice::ReadOnly));
        QCOMPARE(inCab.readAll(), expected);
        QFile qr(folder + "qrcode.bmp"), startQr(out.filePath("Startbeleg.bmp"));
        QVERIFY(qr.open(QIODevice::ReadOnly) && startQr.open(QIODevice::ReadOnly));
        // The start QR copy in the cabinet equals the current qrcode.bmp byte for byte.
        QCOMPARE(startQr.readAll(), qr.readAll());

        // a second start receipt is refused while the chain exists
        t.prompter().expectConfirm(true).expectMessage();
        QVERIFY(!flow.run(QStringLiteral("KASSE-1")));
        QCOMPARE(t.prompter().shown().last(), QStringLiteral("Es wurde bereits ein Startbeleg angelegt!"));
        QCOMPARE(host.modesWhileBooking.size(), 1);
    }

    void startReceiptAfterAnUnsignedReceipt() {
        Till t;
        // An unsigned receipt already in the table does not keep the start receipt from booking.
        t.insertReceipt(1, t.clock().now(), 5.0, {0.83, 0, 0, 0}, {4.17, 0, 0, 0});
        ZeroHost host(t, t.readyCard());
        RksvZeroReceipts flow(t.dm(), host);
        host.flow = &flow;
        host.choice = RksvZeroKind::Start;
        t.prompter().expectConfirm(true).expectMessage();
        QVERIFY(flow.run(QStringLiteral("KASSE-1")));
        QVERIFY(host.bookingError.isEmpty());
    }

    // Month, year, closing and re-commissioning receipts: their article, their message; the year
    // receipt keeps a copy of its QR picture.
    void laterZeroReceipts_data() {
        // Each row passes the kind as an int: 2 month, 3 year, 4 closing and 5 re-commissioning.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("artikel");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("done");
        // Two rounds show that the article is found again; the closing kind gets one round only.
        QTest::addColumn<int>("rounds"); // the closing receipt is the register's last
        QTest::newRow("month") << 2 << "MONATSBELEG"
                               << "für Monatsumsatz"
                               << "Monatsbeleg wurde erstellt." << 2;
        QTest::newRow("year") << 3 << "JAHRESBELEG"
                              << "für Jahresumsatz"
                              << "Jahresbeleg wurde erstellt!\r\rIm Ordner " << 2;
        QTest::newRow("closing") << 4 << "SCHLUSSBELEG"
                                 << "für Schlussumsatz"
                                 << "Schlussbeleg wurde erstellt." << 1;
        QTest::newRow("re-commissioning") << 5 << "NEUBELEG"
                                          << "für Wiederinbetriebnahme"
                                          << "Neubeleg wurde erstellt." << 2;
    }
    void laterZeroReceipts() {
        QFETCH(int, kind);
        QFETCH(QString, artikel);
        QFETCH(QString, name);
        QFETCH(QString, done);
        QFETCH(int, rounds);
        Till t;
        const RksvCardState card = t.readyCard();
        t.bookSigned(card, 1, 0, kNone, kNone, RksvReceiptKind::Start);
        ZeroHost host(t, card);
        RksvZeroReceipts flow(t.dm(), host);
        host.flow = &flow;
        // The int from the row is cast to the kind the host then hands back.
        host.choice = static_cast<RksvZeroKind>(kind);
        // Each round needs one confirmation and one message.
        for (int round = 0; round < rounds; ++round) {
            t.prompter().expectConfirm(true).expectMessage();
            QVERIFY(flow.run(QStringLiteral("KASSE-1")));
            QVERIFY(t.prompter().shown().last().startsWith(done));
        }
        QVERIFY(t.prompter().unexpected().isEmpty());
        // After two rounds the article exists once, since the second round reuses it.
        QCOMPARE(articleRows(t, artikel), 1); // created once, then found
        QCOMPARE(host.appended.last().Name_AR, name);
        // Row kind 3 is the year receipt; only it sets the year mode and keeps a picture copy.
        const bool year = kind == 3;
        QCOMPARE(host.modesWhileBooking.last().yearReceipt, year);
        QVERIFY(!host.modesWhileBooking.last().startReceipt);
        const QString copy = t.folder().file("Sicherungen/Jahresbeleg010320241230.bmp");
        QCOMPARE(QFile::exists(copy), year);
        if (year)
            QCOMPARE(t.prompter().shown().last(),
                     "Jahresbeleg wurde erstellt!\r\rIm Ordner " + t.folder().path() +
                         "Sicherungen/\rfinden Sie die Datei JahresbelegDatumUhrzeit.bmp");
        // Only the start receipt makes the tax adviser's cabinet.
        QVERIFY(!QFile::exists(t.folder().file("Sicherungen/Fuer_Steuerberater.cab")));
    }

    // After the closing receipt "0 Belege" makes nothing more for the register and unlocks the
    // Kassen-ID: a new register starts with a new Kassen-ID and its start receipt.
    void closingReceiptEndsTheRegistersZeroReceipts() {
        Till t;
        const RksvCardState card = t.readyCard();
        t.bookSigned(card, 1, 0, kNone, kNone, RksvReceiptKind::Start);
        ZeroHost host(t, card);
        RksvZeroReceipts flow(t.dm(), host);
        host.flow = &flow;
        host.choice = RksvZeroKind::Closing;
        t.prompter().expectConfirm(true).expectMessage();
        QVERIFY(flow.run(QStringLiteral("KASSE-1")));
        // Locked when the ID is accepted, unlocked again after the closing receipt.
        QCOMPARE(host.kassenIdEnabled, (QList<bool>{false, true}));

        // Every kind, even a new start, is refused with registerClosed and one unlock call while
        // the Kassen-ID is unchanged.
        for (const RksvZeroKind kind : {RksvZeroKind::Month, RksvZeroKind::Closing, RksvZeroKind::Start}) {
            host.choice = kind;
            host.kassenIdEnabled.clear();
            t.prompter().expectMessage();
            QVERIFY(!flow.run(QStringLiteral("KASSE-1")));
            QCOMPARE(t.prompter().shown().last(), RksvText::registerClosed);
            QCOMPARE(host.kassenIdEnabled, QList<bool>{true});
        }
        // Only the closing receipt's position was appended.
        QCOMPARE(host.appended.size(), 1);

        host.choice = RksvZeroKind::Start;
        // The host's card signs with the new Kassen-ID, matching the one passed to run.
        host.card.kassenId = QStringLiteral("KASSE-2");
        t.prompter().expectConfirm(true).expectMessage();
        QVERIFY(flow.run(QStringLiteral("KASSE-2")));
        QVERIFY(host.bookingError.isEmpty());
        QCOMPARE(host.appended.last().Artikel, QStringLiteral("STARTBELEG"));
        QVERIFY(t.prompter().unexpected().isEmpty());
    }

    // A month receipt in an empty database is refused by the signing: no success message, the
    // position stays for the user to see.
    void monthReceiptWithoutChainIsRefused() {
        // An empty database: there is no start receipt to chain from.
        Till t;
        ZeroHost host(t, t.readyCard());
        RksvZeroReceipts flow(t.dm(), host);
        host.flow = &flow;
        host.choice = RksvZeroKind::Month;
        // Only the confirmation is expected: the failed booking shows no message.
        t.prompter().expectConfirm(true);
        QVERIFY(!flow.run(QStringLiteral("KASSE-1")));
        QCOMPARE(host.bookingError, RksvText::noPreviousReceipt);
        QCOMPARE(t.prompter().shown(), QStringList{"Wirklich einen Monatsbeleg erstellen?"});
        // The month position was appended before the booking failed, and it stays.
        QCOMPARE(host.appended.size(), 1);
    }

    // The booking throws after the start mode has been set.
    void modesEndWhenTheBookingThrows() {
        Till t;
        ZeroHost host(t, t.readyCard());
        RksvZeroReceipts flow(t.dm(), host);
        host.flow = &flow;
        host.choice = RksvZeroKind::Start;
        host.bookThrows = true;
        t.prompter().expectConfirm(true);
        // The exception leaves run unchanged.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, flow.run(QStringLiteral("KASSE-1")));
        QVERIFY(host.modesWhileBooking.value(0).startReceipt);
        // Both modes are cleared again even though run ended by throwing.
        QVERIFY(!flow.modes().startReceipt && !flow.modes().yearReceipt);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRksvReceipts)
#include "tst_rksv_receipts.moc"
