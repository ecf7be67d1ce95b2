// The Austrian mode through the sale's fiscal step: the till books as the booking does (readiness,
// then the receipt's rows and recordReceipt inside one transaction) with FiscalModes installed, and
// the stored receipts are checked with OpenSSL, not with the signing tool.
#include "DbHelpers.h"
#include "FiscalModes.h"
#include "MainWindowSettings.h"
#include "QrScan.h"
#include "ReportPrinter.h"
#include "RksvCardChecks.h"
#include "RksvDepExport.h"
#include "RksvMessages.h"
#include "RksvTestSupport.h"
#include "RksvZeroReceipts.h"
#include "Sql.h"
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>

using namespace RksvTest;

namespace {
constexpr std::array<double, 4> kNone{};
const int kPeriod = 20240301;

QStringList fieldsOf(const QString& code) {
    return code.split(QLatin1Char('_'));
}

void switchRksv(bool on) {
    saleWindowSettings().setValue(QStringLiteral("sw_rksv2017.StateOn"), on);
}

// A receipt as the booking hands it to the fiscal step.
FiscalReceipt receiptOf(int nr, const QDateTime& at, double total, std::array<double, 4> vat,
                        std::array<double, 4> net, bool cancellation = false, bool training = false) {
    FiscalReceipt r;
    r.periode = kPeriod;
    r.nummer = nr;
    r.bookingTime = at;
    r.total = total;
    for (int i = 0; i < 4; ++i)
        r.gross[i] = RoundToCents(vat[i]) + net[i];
    r.cancellation = cancellation;
    r.training = training;
    return r;
}

// Books like the booking: false when the step refused before anything was numbered; whatever
// recordReceipt throws leaves the transaction uncommitted (rolled back).
bool bookThroughStep(Till& t, int nr, double total, std::array<double, 4> vat, std::array<double, 4> net,
                     bool cancellation = false, bool askReady = true, bool training = false) {
    if (askReady && !FiscalStep::instance().readyForReceipt(cancellation)) return false;
    Transaction tx(t.db());
    const QDateTime at = t.clock().now();
    t.insertReceipt(nr, at, total, vat, net);
    FiscalStep::instance().recordReceipt(receiptOf(nr, at, total, vat, net, cancellation, training));
    tx.commit();
    return true;
}

QVariantMap firstRow(Till& t, int nr) {
    return t.rowsOf({1, kPeriod, nr}).value(0);
}

// The signed code (JWS) stored on receipt nr.
QString signedCodeOf(Till& t, int nr) {
    return firstRow(t, nr).value(QStringLiteral("JWSSignatur")).toString();
}

// The groups of the DEP of every receipt signed today.
QJsonArray todaysDepGroups(Till& t) {
    RksvDepPeriod period;
    period.from = period.to = t.clock().now().date();
    return QJsonDocument::fromJson(*RksvDep::buildExport(t.db(), period))
        .object()
        .value(QStringLiteral("Belege-Gruppe"))
        .toArray();
}

int signedRowCount(Till& t) {
    return Sql::scalar(t.db(),
                       QStringLiteral("select count(*) from BarverkaeufeGastro where JWSSignatur <> 'A'"))
        .toInt();
}

QStringList audits(Till& t) {
    QStringList out;
    QSqlQuery q = Sql::run(t.db(), QStringLiteral("select Aufzeichnung from Protokoll order by rowid"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// A start receipt as "0 Belege" books it: kind Start while its modes are set.
QString bookStartReceipt(Till& t, FiscalModes& fiscal, int nr = 1) {
    RksvZeroReceiptModes start;
    start.startReceipt = true;
    fiscal.setZeroReceiptModes(&start);
    const bool booked = bookThroughStep(t, nr, 0, kNone, kNone);
    fiscal.setZeroReceiptModes(nullptr);
    if (!booked) return {};
    return signedCodeOf(t, nr);
}

// A zero receipt of a special article ("SCHLUSSBELEG") booked through the step; "STARTBELEG" and
// "JAHRESBELEG" book in the modes "0 Belege" sets for them.
bool bookZeroReceipt(Till& t, int nr, const QString& artikel) {
    RksvZeroReceiptModes modes;
    modes.startReceipt = artikel == QLatin1String("STARTBELEG");
    modes.yearReceipt = artikel == QLatin1String("JAHRESBELEG");
    FiscalModes::installed()->setZeroReceiptModes(&modes);
    const auto off = qScopeGuard([] { FiscalModes::installed()->setZeroReceiptModes(nullptr); });
    if (!FiscalStep::instance().readyForReceipt(false)) return false;
    Transaction tx(t.db());
    Row row;
    row.id = t.nextId();
    row.periode = kPeriod;
    row.barverkaufNr = nr;
    row.erfassung = t.clock().now();
    row.artikel = artikel;
    t.insertRow(row);
    FiscalStep::instance().recordReceipt(receiptOf(nr, row.erfassung, 0, kNone, kNone));
    tx.commit();
    return true;
}

// The receipt as it prints, from the delivered template.
QString printed(Till& t, int nr) {
    t.folder().copyReportTemplates(QStringLiteral(ZV_REPORTS_DIR));
    return ReportPrinter(t.db(), ReceiptSettings()).receiptDocument({1, kPeriod, nr})->plainText();
}

void useKassenId(const QString& kassenId) {
    saleWindowSettings().setValue(QStringLiteral("ed_kassenID.Text"), kassenId);
}

} // namespace

class TestFiscalModesRksv : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void receiptsAreChainedSignedAndStoredThroughTheStep() {
        Till t;
        FiscalModes fiscal(t.dm());
        fiscal.install();
        switchRksv(true);
        const RksvCardState card = t.readyCard();
        fiscal.setCard(card);

        // The start receipt chains from the Kassen-ID.
        const QString startJws = bookStartReceipt(t, fiscal);
        QVERIFY(verifyJws(startJws, card.certificateText));
        QCOMPARE(fieldsOf(jwsPayload(startJws)).value(12), expectedChainValue(QStringLiteral("KASSE-1")));

        // A sale of 12,50 in two slots chains from it; its counter decrypts to 1250.
        QVERIFY(bookThroughStep(t, 2, 12.5, {1.67, 0.23, 0, 0}, {8.33, 2.27, 0, 0}));
        const QVariantMap sale = firstRow(t, 2);
        const QString saleJws = sale.value(QStringLiteral("JWSSignatur")).toString();
        QVERIFY(verifyJws(saleJws, card.certificateText));
        const QStringList f = fieldsOf(sale.value(QStringLiteral("JWSString")).toString());
        QCOMPARE(jwsPayload(saleJws), sale.value(QStringLiteral("JWSString")).toString());
        QCOMPARE(f.value(3), QStringLiteral("20240301-2"));
        QCOMPARE(f.value(5), QStringLiteral("10,00"));
        QCOMPARE(f.value(6), QStringLiteral("2,50"));
        QCOMPARE(f.value(9), QStringLiteral("0,00"));
        QCOMPARE(decryptCounter(card.userKey, QStringLiteral("KASSE-1"), QStringLiteral("20240301-2"),
                                f.value(10)),
                 std::optional<qint64>(1250));
        QCOMPARE(f.value(12), expectedChainValue(startJws));
        QCOMPARE(sale.value(QStringLiteral("Umsatzzaehler")).toLongLong(), qint64(1250));

        // Its cancellation lowers the counter by 1250 and carries the cancellation mark.
        QVERIFY(bookThroughStep(t, 3, -12.5, {-1.67, -0.23, 0, 0}, {-8.33, -2.27, 0, 0}, true));
        const QVariantMap counter = firstRow(t, 3);
        const QString counterJws = counter.value(QStringLiteral("JWSSignatur")).toString();
        QVERIFY(verifyJws(counterJws, card.certificateText));
        const QStringList c = fieldsOf(jwsPayload(counterJws));
        QCOMPARE(c.value(5), QStringLiteral("-10,00"));
        QCOMPARE(c.value(10), QStringLiteral("U1RP"));
        QCOMPARE(c.value(12), expectedChainValue(saleJws));
        QCOMPARE(counter.value(QStringLiteral("Umsatzzaehler")).toLongLong(), qint64(0));
        QVERIFY(t.prompter().shown().isEmpty());
    }

    // A training receipt stands in the chain like any receipt, signed over its amounts, with "TRA"
    // ("VFJB") in place of the encrypted counter; the counter stays as it was, so the next sale
    // counts on from the last real one. The counter-receipt of a training receipt is one as well.
    void trainingReceiptsAreChainedButNeverCounted_data() {
        QTest::addColumn<bool>("cancellation");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("amountA");
        QTest::newRow("training sale of 0,29") << false << 0.29 << QStringLiteral("0,29");
        QTest::newRow("counter-receipt of a training sale") << true << -0.29 << QStringLiteral("-0,29");
    }
    void trainingReceiptsAreChainedButNeverCounted() {
        QFETCH(bool, cancellation);
        QFETCH(double, total);
        QFETCH(QString, amountA);
        Till t;
        FiscalModes fiscal(t.dm());
        fiscal.install();
        switchRksv(true);
        const RksvCardState card = t.readyCard();
        fiscal.setCard(card);
        auto jwsOf = [&](int nr) { return signedCodeOf(t, nr); };
        QVERIFY(!bookStartReceipt(t, fiscal).isEmpty());
        QVERIFY(bookThroughStep(t, 2, 12.5, {2.08, 0, 0, 0}, {10.42, 0, 0, 0}));

        const double vat = total < 0 ? -0.05 : 0.05;
        QVERIFY(
            bookThroughStep(t, 3, total, {vat, 0, 0, 0}, {total - vat, 0, 0, 0}, cancellation, true, true));
        const QString training = jwsOf(3);
        QVERIFY(verifyJws(training, card.certificateText));
        const QStringList f = fieldsOf(jwsPayload(training));
        QCOMPARE(f.value(5), amountA);
        QCOMPARE(f.value(10), Rksv::kTrainingTurnover);
        QCOMPARE(QString::fromLatin1(QByteArray::fromBase64(f.value(10).toLatin1())), QStringLiteral("TRA"));
        QCOMPARE(f.value(12), expectedChainValue(jwsOf(2)));
        QCOMPARE(firstRow(t, 3).value(QStringLiteral("Umsatzzaehler")).toLongLong(), qint64(1250));

        // The next sale chains from the training receipt and counts from 1250.
        QVERIFY(bookThroughStep(t, 4, 1.0, {0.17, 0, 0, 0}, {0.83, 0, 0, 0}));
        const QStringList next = fieldsOf(jwsPayload(jwsOf(4)));
        QVERIFY(verifyJws(jwsOf(4), card.certificateText));
        QCOMPARE(next.value(12), expectedChainValue(training));
        QCOMPARE(decryptCounter(card.userKey, QStringLiteral("KASSE-1"), next.value(3), next.value(10)),
                 std::optional<qint64>(1350));
        QCOMPARE(firstRow(t, 4).value(QStringLiteral("Umsatzzaehler")).toLongLong(), qint64(1350));

        // The DEP keeps the training receipt in its place in the chain.
        const QJsonArray groups = todaysDepGroups(t);
        QCOMPARE(groups.size(), 1);
        QJsonArray all;
        for (int nr = 1; nr <= 4; ++nr)
            all.append(jwsOf(nr));
        QCOMPARE(groups[0].toObject().value(QStringLiteral("Belege-kompakt")).toArray(), all);
        QVERIFY(t.prompter().shown().isEmpty());
    }

    void failuresRollTheBookingBack_data() {
        QTest::addColumn<bool>("withStart");
        QTest::addColumn<QString>("faults");
        QTest::addColumn<bool>("askReady");
        QTest::addColumn<QString>("message");
        QTest::newRow("no previous receipt") << false << "" << true << RksvText::noPreviousReceipt;
        QTest::newRow("previous receipt not read first")
            << true << "" << false
            << QStringLiteral(
                   "Signierung fehlgeschlagen: vorheriger Beleg wurde vor der Buchung nicht gelesen!");
    }
    void failuresRollTheBookingBack() {
        QFETCH(bool, withStart);
        QFETCH(QString, faults);
        QFETCH(bool, askReady);
        QFETCH(QString, message);
        Till t;
        FiscalModes fiscal(t.dm());
        fiscal.install();
        switchRksv(true);
        fiscal.setCard(t.readyCard());
        if (withStart) QVERIFY(!bookStartReceipt(t, fiscal).isEmpty());
        const int signedBefore = signedRowCount(t);

        Till::setFaults(faults);
        try {
            bookThroughStep(t, 2, 12.5, {2.08, 0, 0, 0}, {10.42, 0, 0, 0}, false, askReady);
            QFAIL("a receipt was booked although it could not be signed");
        } catch (const PosError& e) {
            QCOMPARE(e.message(), message);
        }
        QVERIFY(t.rowsOf({1, kPeriod, 2}).isEmpty());
        QCOMPARE(signedRowCount(t), signedBefore);

        // The previous receipt read for the failed booking is not used again: a booking must ask first.
        Till::setFaults(QString());
        QVERIFY_THROWS_EXCEPTION(
            PosError, bookThroughStep(t, 2, 12.5, {2.08, 0, 0, 0}, {10.42, 0, 0, 0}, false, false));
    }

    // A failed signature device stops no sale. The receipts of the outage, a cancellation among them,
    // are stored with the failed device's JWS, chained, counted and printed with the notice, under
    // the card's certificate; the outage's start goes to the audit log. The first receipt the device
    // signs again brings the collective receipt, signed by the device, and the chain runs on from it.
    void anOutageKeepsSellingAndTheCollectiveReceiptFollows_data() {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<bool>("notReadySinceStart"); // the start checks failed: a restart without card
        QTest::addColumn<bool>("endsWithCancellation");
        QTest::addColumn<QString>("cause");
        QTest::newRow("card not initialised")
            << "signjws=1" << false << false << RksvText::signNotInitialised;
        QTest::newRow("signing fails") << "signjws=2" << false << false << RksvText::signFailure;
        QTest::newRow("no signature")
            << "signjws=nofile" << false << false
            << QStringLiteral("Fehler beim Signieren! Ergebnisdatei ATrustSignJWS.txt fehlt.");
        QTest::newRow("signing exits 3") << "signjws=3" << false << false
                                         << QStringLiteral("Fehler beim Signieren Fehlerkode: 3");
        QTest::newRow("card not ready since the start") << "" << true << false << RksvText::readerNotReady;
        QTest::newRow("ended by a cancellation")
            << "signjws=1" << false << true << RksvText::signNotInitialised;
    }
    void anOutageKeepsSellingAndTheCollectiveReceiptFollows() {
        QFETCH(QString, faults);
        QFETCH(bool, notReadySinceStart);
        QFETCH(bool, endsWithCancellation);
        QFETCH(QString, cause);
        Till t;
        FiscalModes fiscal(t.dm());
        fiscal.install();
        switchRksv(true);
        const RksvCardState card = t.readyCard();
        fiscal.setCard(card);
        const QString start = bookStartReceipt(t, fiscal);
        QVERIFY(bookThroughStep(t, 2, 10.0, {1.67, 0, 0, 0}, {8.33, 0, 0, 0}));
        const QString certificate = firstRow(t, 1).value(QStringLiteral("Signaturzertifikat")).toString();
        auto jwsOf = [&](int nr) { return signedCodeOf(t, nr); };
        const QString notice = QStringLiteral("Sicherheitseinrichtung\nausgefallen !!!");

        // The outage
        if (notReadySinceStart) {
            RksvCardState out = card;
            out.readerState = 0;
            out.certificateText = out.authoritiesText = QStringLiteral("A");
            fiscal.setCard(out);
        }
        Till::setFaults(faults);
        QVERIFY(bookThroughStep(t, 3, 0.29, {0.05, 0, 0, 0}, {0.24, 0, 0, 0}));
        QVERIFY(bookThroughStep(t, 4, -0.29, {-0.05, 0, 0, 0}, {-0.24, 0, 0, 0}, true));
        QVERIFY(bookThroughStep(t, 5, 12.5, {2.08, 0, 0, 0}, {10.42, 0, 0, 0}));
        const QList<qint64> counters{1000, 1029, 1000, 2250};
        for (int nr = 3; nr <= 5; ++nr) {
            const QVariantMap row = firstRow(t, nr);
            const QString jws = jwsOf(nr);
            QVERIFY2(Rksv::isFailedDeviceJws(jws), qPrintable(jws));
            QCOMPARE(jwsPayload(jws), row.value(QStringLiteral("JWSString")).toString());
            const QStringList f = fieldsOf(jwsPayload(jws));
            QCOMPARE(f.value(12), expectedChainValue(jwsOf(nr - 1)));
            QCOMPARE(row.value(QStringLiteral("Umsatzzaehler")).toLongLong(), counters[nr - 2]);
            if (nr != 4)
                QCOMPARE(decryptCounter(card.userKey, QStringLiteral("KASSE-1"), f.value(3), f.value(10)),
                         std::optional<qint64>(counters[nr - 2]));
            QCOMPARE(row.value(QStringLiteral("Signaturzertifikat")).toString(), certificate);
        }
        QVERIFY(printed(t, 5).contains(notice));
        const QStringList begun = audits(t).filter(QStringLiteral("Sicherheitseinrichtung ausgefallen"));
        QCOMPARE(begun, QStringList{RksvText::outageBegins.arg(QStringLiteral("20240301-3"), cause)});
        QVERIFY(t.prompter().shown().isEmpty());

        // The device is back (after a restart with the card, or at once)
        Till::setFaults(QString());
        fiscal.setCard(card);
        if (endsWithCancellation)
            QVERIFY(bookThroughStep(t, 6, -12.5, {-2.08, 0, 0, 0}, {-10.42, 0, 0, 0}, true));
        else
            QVERIFY(bookThroughStep(t, 6, 1.0, {0.17, 0, 0, 0}, {0.83, 0, 0, 0}));
        const qint64 counter = endsWithCancellation ? 1000 : 2350;
        QVERIFY(verifyJws(jwsOf(6), card.certificateText));
        QCOMPARE(fieldsOf(jwsPayload(jwsOf(6))).value(12), expectedChainValue(jwsOf(5)));
        QVERIFY(!printed(t, 6).contains(notice));
        QVERIFY(printed(t, 5).contains(notice)); // a reprint of an outage receipt keeps it

        const QList<QVariantMap> collective = t.rowsOf({1, kPeriod, 7});
        QCOMPARE(collective.size(), 1);
        QCOMPARE(collective[0].value(QStringLiteral("Artikel")).toString(), QStringLiteral("NEUBELEG"));
        QCOMPARE(collective[0].value(QStringLiteral("BarBetrag")).toDouble(), 0.0);
        QCOMPARE(collective[0].value(QStringLiteral("Umsatzzaehler")).toLongLong(), counter);
        const QString collectiveJws = jwsOf(7);
        QVERIFY(verifyJws(collectiveJws, card.certificateText));
        const QStringList c = fieldsOf(jwsPayload(collectiveJws));
        QCOMPARE(c.mid(5, 5), QStringList(5, QStringLiteral("0,00")));
        QCOMPARE(decryptCounter(card.userKey, QStringLiteral("KASSE-1"), c.value(3), c.value(10)),
                 std::optional<qint64>(counter));
        QCOMPARE(c.value(12), expectedChainValue(jwsOf(6)));
        QCOMPARE(audits(t).last(),
                 RksvText::outageEnds.arg(QStringLiteral("20240301-6"), QStringLiteral("20240301-7")));

        // The chain runs on from the collective receipt; no second one follows.
        QVERIFY(bookThroughStep(t, 8, 2.0, {0.33, 0, 0, 0}, {1.67, 0, 0, 0}));
        QCOMPARE(fieldsOf(jwsPayload(jwsOf(8))).value(12), expectedChainValue(collectiveJws));
        QVERIFY(t.rowsOf({1, kPeriod, 9}).isEmpty());

        // The DEP holds every receipt in one group of the card's certificate, in the chain's order.
        const QJsonArray groups = todaysDepGroups(t);
        QCOMPARE(groups.size(), 1);
        QJsonArray all;
        for (int nr = 1; nr <= 8; ++nr)
            all.append(jwsOf(nr));
        QCOMPARE(groups[0].toObject().value(QStringLiteral("Belege-kompakt")).toArray(), all);
        QCOMPARE(all[0].toString(), start);
        QVERIFY(t.prompter().shown().isEmpty());
    }

    // In an outage the month and the closing receipt are made with the failed device's JWS; the start
    // and the year receipt must be signed by the device: refused, nothing stored.
    void zeroReceiptsInAnOutage_data() {
        QTest::addColumn<QString>("artikel");
        QTest::addColumn<bool>("made");
        QTest::newRow("month receipt") << "MONATSBELEG" << true;
        QTest::newRow("closing receipt") << "SCHLUSSBELEG" << true;
        QTest::newRow("year receipt") << "JAHRESBELEG" << false;
    }
    void zeroReceiptsInAnOutage() {
        QFETCH(QString, artikel);
        QFETCH(bool, made);
        Till t;
        FiscalModes fiscal(t.dm());
        fiscal.install();
        switchRksv(true);
        fiscal.setCard(t.readyCard());
        QVERIFY(!bookStartReceipt(t, fiscal).isEmpty());
        Till::setFaults(QStringLiteral("signjws=2"));
        if (made) {
            QVERIFY(bookZeroReceipt(t, 2, artikel));
            QVERIFY(Rksv::isFailedDeviceJws(signedCodeOf(t, 2)));
        } else {
            try {
                bookZeroReceipt(t, 2, artikel);
                QFAIL("a zero receipt that must be signed was made by a failed device");
            } catch (const PosError& e) {
                QCOMPARE(e.message(), RksvText::mustBeSigned + RksvText::signFailure);
            }
            QVERIFY(t.rowsOf({1, kPeriod, 2}).isEmpty());
        }
    }

    // After its closing receipt a register books and signs nothing more, neither a sale nor a
    // cancellation, until a new register (a new Kassen-ID with its own start receipt) is started.
    void theClosingReceiptTakesTheRegisterOutOfService_data() {
        QTest::addColumn<bool>("cancellation");
        QTest::newRow("sale") << false;
        QTest::newRow("cancellation") << true;
    }
    void theClosingReceiptTakesTheRegisterOutOfService() {
        QFETCH(bool, cancellation);
        Till t;
        FiscalModes fiscal(t.dm());
        fiscal.install();
        switchRksv(true);
        fiscal.setCard(t.readyCard());
        QVERIFY(!bookStartReceipt(t, fiscal).isEmpty());
        QVERIFY(bookThroughStep(t, 2, 12.5, {2.08, 0, 0, 0}, {10.42, 0, 0, 0}));
        QVERIFY(bookZeroReceipt(t, 3, QStringLiteral("SCHLUSSBELEG")));
        const QString closingJws = signedCodeOf(t, 3);
        QVERIFY(verifyJws(closingJws, fiscal.card().certificateText));
        const int signedBefore = signedRowCount(t);

        t.prompter().expectMessage();
        QVERIFY(!bookThroughStep(t, 4, cancellation ? -12.5 : 12.5, {}, {}, cancellation));
        QCOMPARE(t.prompter().shown(), QStringList{RksvText::registerClosed});
        QCOMPARE(audits(t).last(), RksvText::registerClosedAudit);
        QVERIFY(t.rowsOf({1, kPeriod, 4}).isEmpty());
        QCOMPARE(signedRowCount(t), signedBefore);
        // Nor does a month receipt of the closed register follow it.
        t.prompter().expectMessage();
        QVERIFY(!bookZeroReceipt(t, 4, QStringLiteral("MONATSBELEG")));

        // A new register: its own chain from its start receipt, with the signatures as before.
        useKassenId(QStringLiteral("KASSE-2"));
        const QString start = bookStartReceipt(t, fiscal, 4);
        QCOMPARE(fieldsOf(jwsPayload(start)).value(12), expectedChainValue(QStringLiteral("KASSE-2")));
        QVERIFY(bookThroughStep(t, 5, cancellation ? -12.5 : 12.5, {}, {}, cancellation));
        const QString next = signedCodeOf(t, 5);
        QVERIFY(verifyJws(next, fiscal.card().certificateText));
        QCOMPARE(fieldsOf(jwsPayload(next)).value(12), expectedChainValue(start));
        QCOMPARE(t.prompter().shown().size(), 2);

        // The closed register stays closed.
        useKassenId(QStringLiteral("KASSE-1"));
        t.prompter().expectMessage();
        QVERIFY(!bookThroughStep(t, 6, 1.0, {}, {}));
        QCOMPARE(t.prompter().shown().last(), RksvText::registerClosed);
    }

    // A new card signs with its certificate (a new group in the DEP) and keeps the register's key;
    // a new register after the closing receipt takes a key of its own: every counter decrypts with
    // the one key of its register.
    void aNewCardKeepsTheKeyANewRegisterHasItsOwn_data() {
        QTest::addColumn<bool>("ownKey");
        QTest::newRow("the closed register's key") << false;
        QTest::newRow("a key of its own") << true;
    }
    void aNewCardKeepsTheKeyANewRegisterHasItsOwn() {
        QFETCH(bool, ownKey);
        Till t;
        FiscalModes fiscal(t.dm());
        fiscal.install();
        switchRksv(true);
        fiscal.setCard(t.readyCard());
        const QString firstKey = fiscal.card().userKey;
        const QString firstCert = fiscal.card().certificateText;
        QVERIFY(bookZeroReceipt(t, 1, QStringLiteral("STARTBELEG")));
        QVERIFY(bookThroughStep(t, 2, 12.5, {2.08, 0, 0, 0}, {10.42, 0, 0, 0}));

        // "neue Karte", then the next start with the new card in the reader
        t.prompter().expectMessage();
        RksvNewCard(fiscal.card(), t.dm());
        FiscalModes::storeCardSettings(fiscal.card());
        t.useCard(QStringLiteral("zweite"));
        RksvCardState second = fiscal.card();
        RecordingStartupHost host;
        QCOMPARE(RunRksvCardChecks(true, second, t.tool(), host, t.dm()), RksvStartResult::Ready);
        fiscal.setCard(second);
        QCOMPARE(fiscal.card().userKey, firstKey);
        QVERIFY(fiscal.card().certificateText != firstCert);
        QVERIFY(bookThroughStep(t, 3, 0.29, {0.05, 0, 0, 0}, {0.24, 0, 0, 0}));
        QVERIFY(bookZeroReceipt(t, 4, QStringLiteral("SCHLUSSBELEG")));

        // the next register
        useKassenId(QStringLiteral("KASSE-2"));
        const QString own = QString::fromLatin1(QByteArray(32, '\x5a').toBase64());
        if (ownKey) saleWindowSettings().setValue(QStringLiteral("ed_benutzerschluessel.Text"), own);
        QVERIFY(bookZeroReceipt(t, 5, QStringLiteral("STARTBELEG")));
        const QString secondKey = fiscal.card().userKey;
        if (ownKey) {
            QCOMPARE(secondKey, own);
        } else {
            QVERIFY(secondKey != firstKey);
            QCOMPARE(QByteArray::fromBase64(secondKey.toLatin1()).size(), 32);
            QVERIFY(audits(t).contains(QStringLiteral("Neuer AES-Schlüssel für die neue Kasse KASSE-2")));
        }
        // the new key is in the settings file before anything is encrypted with it
        WindowSettings::reload();
        QCOMPARE(saleWindowSettings().text(QStringLiteral("ed_benutzerschluessel.Text")), secondKey);
        QVERIFY(bookThroughStep(t, 6, 1.0, {0.17, 0, 0, 0}, {0.83, 0, 0, 0}));

        // The DEP: one group per certificate; each counter decrypts with its register's key.
        const QJsonArray groups = todaysDepGroups(t);
        QCOMPARE(groups.size(), 2);
        const QList<qint64> totals{0, 1250, 1279, 1279, 0, 100};
        QStringList receipts;
        for (const QJsonValue& g : groups) {
            const QString cert = g.toObject().value(QStringLiteral("Signaturzertifikat")).toString();
            for (const QJsonValue& v : g.toObject().value(QStringLiteral("Belege-kompakt")).toArray()) {
                QVERIFY(verifyJws(v.toString(), cert));
                receipts << v.toString();
            }
        }
        QCOMPARE(receipts.size(), 6);
        QCOMPARE(groups[0].toObject().value(QStringLiteral("Belege-kompakt")).toArray().size(), 2);
        for (int n = 0; n < receipts.size(); ++n) {
            const QStringList f = fieldsOf(jwsPayload(receipts[n]));
            QCOMPARE(decryptCounter(n < 4 ? firstKey : secondKey, f.value(2), f.value(3), f.value(10)),
                     std::optional<qint64>(totals[n]));
        }
    }

    void withTheModeOffNothingIsSigned() {
        Till t;
        FiscalModes fiscal(t.dm());
        fiscal.install();
        switchRksv(false);
        fiscal.setCard(t.readyCard());
        QVERIFY(bookThroughStep(t, 1, 12.5, {2.08, 0, 0, 0}, {10.42, 0, 0, 0}));
        QCOMPARE(signedCodeOf(t, 1), QStringLiteral("A"));
        const FiscalPrintModes m = ReceiptFiscalProvider::instance().modes();
        QVERIFY(!m.rksv);
        QVERIFY(!m.kassenSichV);
        QVERIFY(t.prompter().shown().isEmpty());
    }

    void theReceiptsQrCodeReadsAsItsSignedCode() {
        Till t;
        FiscalModes fiscal(t.dm());
        fiscal.install();
        switchRksv(true);
        const RksvCardState card = t.readyCard();
        fiscal.setCard(card);
        QVERIFY(!bookStartReceipt(t, fiscal).isEmpty());
        QVERIFY(bookThroughStep(t, 2, 12.5, {2.08, 0, 0, 0}, {10.42, 0, 0, 0}));
        const QString jws = signedCodeOf(t, 2);

        const FiscalPrintModes m = ReceiptFiscalProvider::instance().modes();
        QVERIFY(m.rksv);
        QVERIFY(m.rksvCardReady);
        const QImage picture = ReceiptFiscalProvider::instance().qrPicture({1, kPeriod, 2}, jws);
        QVERIFY(!picture.isNull());
        const QString text = scanned(picture);
        if (text.isNull()) QSKIP("zbarimg is not installed");
        QCOMPARE(text, qrTextOf(jws));
    }

    // No program the till starts for an Austrian booking (the signing tool signing,
    // the receipt's QR picture, the cancellation) is given the register's AES key or the turnover
    // counter, on its command line or in its environment: every local user can read both.
    void noProgramIsGivenTheKeyOrTheCounter() {
        Till t;
        FiscalModes fiscal(t.dm());
        fiscal.install();
        switchRksv(true);
        const RksvCardState card = t.readyCard();
        fiscal.setCard(card);
        // A stand-in that writes down what it was given, then runs the tool.
        const QString tool = t.folder().file(QStringLiteral("ATrustRegistrierkasseExe"));
        const QString calls = t.folder().file(QStringLiteral("aufrufe.txt"));
        QVERIFY(QFile::remove(tool));
        QFile script(tool);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(
            QStringLiteral("#!/bin/sh\n"
                           "{ echo '--- Aufruf'; printf '%s\\n' \"$@\"; echo '--- Umgebung'; env; } >> '%1'\n"
                           "exec '%2' \"$@\"\n")
                .arg(calls, QStringLiteral(ZV_SIGNING_TOOL))
                .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QVERIFY(!bookStartReceipt(t, fiscal).isEmpty());
        QVERIFY(bookThroughStep(t, 2, 1234.57, {205.76, 0, 0, 0}, {1028.81, 0, 0, 0}));
        const QString jws = signedCodeOf(t, 2);
        QCOMPARE(firstRow(t, 2).value(QStringLiteral("Umsatzzaehler")).toLongLong(), qint64(123457));
        QVERIFY(!ReceiptFiscalProvider::instance().qrPicture({1, kPeriod, 2}, jws).isNull());
        QVERIFY(bookThroughStep(t, 3, -1234.57, {-205.76, 0, 0, 0}, {-1028.81, 0, 0, 0}, true));

        QFile file(calls);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString given = QString::fromUtf8(file.readAll());
        QVERIFY(given.count(QStringLiteral("--- Aufruf")) >= 4); // sign three times, the picture
        // one run a receipt: the till chains the receipts itself
        QCOMPARE(given.count(QStringLiteral("\n--signjws\n")), 3);
        QVERIFY(!given.contains(QStringLiteral("--hash_sig_voriger_beleg")));
        const QByteArray rawKey = QByteArray::fromBase64(card.userKey.toLatin1());
        QCOMPARE(rawKey.size(), 32);
        QVERIFY2(!given.contains(card.userKey), "a program was given the register's key");
        QVERIFY2(!given.contains(QString::fromLatin1(rawKey.toHex()), Qt::CaseInsensitive),
                 "a program was given the register's key");
        QVERIFY2(!given.contains(QStringLiteral("123457")), "a program was given the turnover counter");
        QVERIFY(!given.contains(QStringLiteral("--umsatz")));
    }

    void startChecksFillTheCardAndAFailureSkipsTheTse_data() {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<bool>("ready");
        QTest::newRow("card ready") << "" << true;
        QTest::newRow("no card") << "check_card=2" << false;
    }
    void startChecksFillTheCardAndAFailureSkipsTheTse() {
        QFETCH(QString, faults);
        QFETCH(bool, ready);
        Till t;
        FiscalModes fiscal(t.dm());
        switchRksv(true);
        // With a failing card German mode is on as well: its start must not follow the failed check.
        saleWindowSettings().setValue(QStringLiteral("sw_kassensichv.StateOn"), !ready);
        saleWindowSettings().setValue(QStringLiteral("ed_kassenID.Text"), QStringLiteral("KASSE-1"));
        Till::setFaults(faults);
        if (!ready) t.prompter().expectMessage();
        RecordingStartupHost host;
        struct NoTseHost : TseStartHost {
            int calls = 0;
            void showWait(const QString&) override { ++calls; }
            void closeWait() override {}
            void showState(const TseState&) override {}
            void saveSettings() override {}
        } tseHost;
        const bool started = fiscal.runStartChecks(host, tseHost);
        QCOMPARE(fiscal.card().ready(), ready);
        QCOMPARE(fiscal.card().kassenId, QStringLiteral("KASSE-1"));
        if (ready) {
            QVERIFY(!fiscal.card().userKey.isEmpty());
            QVERIFY(!fiscal.card().certSerialHex.isEmpty());
            QVERIFY(started);
            QCOMPARE(host.notice.value(host.notice.size() - 1), false);
        } else {
            QVERIFY(!started);
            QCOMPARE(host.notice.value(host.notice.size() - 1), true);
            QVERIFY(fiscal.kassenSichV() == nullptr);
            QCOMPARE(tseHost.calls, 0);
        }
    }
};

QTEST_MAIN(TestFiscalModesRksv)
#include "tst_fiscalmodes_rksv.moc"
