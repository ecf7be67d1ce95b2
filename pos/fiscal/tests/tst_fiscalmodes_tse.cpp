// The German mode through the sale's fiscal step, the receipt's provider and the cash book's log:
// FiscalModes installed, the software TSE started by the start checks on drive E, and what reached
// the TSE read back from its archive.
#include "DbHelpers.h"
#include "Errors.h"
#include "FiscalModes.h"
#include "MainWindowSettings.h"
#include "QrScan.h"
#include "ReceiptActions.h"
#include "RksvCardChecks.h"
#include "TseArchive.h"
#include "TseFixture.h"
#include "dsfinvk/DsfinvkExport.h"
#include "kassensichv/ProcessData.h"
#include "kassensichv/TseOutage.h"
#include "kassensichv/TseQrCode.h"
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {
// Every override is empty, so the start checks can report card reading, card state and card
// settings without any window opening or any setting being saved.
struct NoCardHost : RksvStartupHost {
    void showReadingNotice(bool) override {}
    void showCardState(const RksvCardState&) override {}
    void saveCardSettings(const RksvCardState&) override {}
};

// Exports the whole TSE archive into memory: the callback appends each chunk and returns true to
// go on. A non-zero export result gives an empty list. Only ".log" entries that parse as
// FinishTransaction messages are kept, sorted by signature counter, so constLast() is the most
// recent finish the TSE signed.
QList<LogMessage> finishes(TTSESwissBit& tse) {
    QByteArray tar;
    if (tse.ExportTar([&](const char* data, qsizetype size) {
            tar.append(data, size);
            return true;
        }) != 0)
        return {};
    QList<LogMessage> out;
    for (const TarEntry& e : readTar(tar)) {
        if (!e.name.endsWith(QLatin1String(".log"))) continue;
        if (auto m = parseLogMessage(e.data); m && m->operationType == "FinishTransaction") out << *m;
    }
    std::sort(out.begin(), out.end(), [](const LogMessage& a, const LogMessage& b) {
        return a.signatureCounter < b.signatureCounter;
    });
    return out;
}

// The German mode follows this stored switch, so every test sets it before the start checks read
// it.
void switchKassenSichV(bool on) {
    saleWindowSettings().setValue(QStringLiteral("sw_kassensichv.StateOn"), on);
}

// German mode on and started on drive E through the start checks.
struct GermanTill {
    // Fixture with the database, the prompter, the host and the drive folders; the members after
    // it are built from it.
    TseFixture f;
    FiscalModes fiscal{f.dm};
    NoCardHost cardHost;
    bool started = false;
    // install() runs before the switch is set and before the start checks. With start false no TSE
    // is made, so started stays false and the till starts in outage.
    explicit GermanTill(bool start = true) {
        fiscal.install();
        switchKassenSichV(true);
        if (start) {
            // Puts the software TSE on drive E first, so the start checks find it there.
            f.makeTse();
            started = fiscal.runStartChecks(cardHost, f.host);
        }
    }
    // Each row gets ID nr*100+i and position i; for example nr 3 with two rows gives IDs 301 and
    // 302 at positions 1 and 2. The period 20230901 matches receipt().
    void insertRows(int nr, int rows = 1) {
        for (int i = 1; i <= rows; ++i)
            Sql::run(
                f.dm.db(),
                QStringLiteral("insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Periode_bv, "
                               "Barverkauf_nr, Position_X) values (:id, 1, 20230901, :nr, :pos)"),
                {{":id", nr * 100 + i}, {":nr", nr}, {":pos", i}});
    }
    // Reads the JWSSignatur column for the receipt number. recordReceipt leaves the QR text or the
    // outage text there.
    QString storedQrText(int nr) {
        return Sql::scalar(
                   f.dm.db(),
                   QStringLiteral("select JWSSignatur from BarverkaeufeGastro where Barverkauf_nr = :nr"),
                   {{":nr", nr}})
            .toString();
    }
    // Books like the booking: rows and recordReceipt in one transaction.
    void book(const FiscalReceipt& r) {
        // A failing QVERIFY returns from book before any rows are written.
        QVERIFY(FiscalStep::instance().readyForReceipt(r.cancellation));
        Transaction tx(f.dm.db());
        // The positions are inserted inside the same transaction, before recordReceipt, as in a
        // booking. If recordReceipt throws, commit is never reached.
        insertRows(r.nummer, 2);
        FiscalStep::instance().recordReceipt(r);
        tx.commit();
    }
};

// 11,90 in slot A and 7,49 in slot B.
FiscalReceipt receipt(int nr, int table, bool allSettled, int paymentType = 1) {
    // The process data lists these amounts in five slots, "11.90_7.49_0.00_0.00_0.00", with the
    // total 19.39 (11.90 + 7.49). Payment type 1 ends in ":Unbar" and 0 ends in ":Bar".
    FiscalReceipt r;
    r.periode = 20230901;
    r.nummer = nr;
    r.bookingTime = fixedNow();
    r.total = 19.39;
    r.gross = {11.90, 7.49, 0, 0};
    r.paymentType = paymentType;
    r.table = table;
    r.allSettled = allSettled;
    return r;
}

} // namespace

class TestFiscalModesTse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Times derived from fixedNow, such as FixedNowUnix, are read in German local time.
    void initTestCase() { useGermanLocalTime(); }

    // A stored interval below 1000 is replaced by 3600000 ms (one hour), and 1000 is kept. With
    // the time update off, the interval is still taken as stored, but the timer is not running.
    void startChecksStartTheTseAndItsTimers_data() {
        QTest::addColumn<int>("setting");
        QTest::addColumn<bool>("timeUpdateOn");
        QTest::addColumn<int>("interval");
        QTest::newRow("below 1000 becomes an hour") << 999 << true << 3600000;
        QTest::newRow("1000 stays") << 1000 << true << 1000;
        QTest::newRow("time update off") << 7200000 << false << 7200000;
    }
    void startChecksStartTheTseAndItsTimers() {
        QFETCH(int, setting);
        QFETCH(bool, timeUpdateOn);
        QFETCH(int, interval);
        TseFixture f;
        FiscalModes fiscal(f.dm);
        switchKassenSichV(true);
        // Both time-update settings are written before the start checks, which read them when they
        // set up the timer.
        saleWindowSettings().setValue(QStringLiteral("ed_zeitaktualisieren.Value"), setting);
        saleWindowSettings().setValue(QStringLiteral("cb_zeitaktualisieren.Checked"), timeUpdateOn);
        f.makeTse();
        NoCardHost cardHost;
        QVERIFY(fiscal.runStartChecks(cardHost, f.host));
        QVERIFY(fiscal.kassenSichV()->ready());
        QVERIFY(!fiscal.tseSerialNumber().isEmpty());
        // The mode's serial number is the one the TSE reports in its state.
        QCOMPARE(fiscal.tseSerialNumber(), fiscal.kassenSichV()->state().serialNumber);
        QCOMPARE(fiscal.timeUpdateTimer().interval(), interval);
        QCOMPARE(fiscal.timeUpdateTimer().isActive(), timeUpdateOn);
        // The self test runs every 86400000 ms, which is 24 hours, whatever the time-update
        // settings are.
        QCOMPARE(fiscal.selfTestTimer().interval(), 86400000);
        QVERIFY(fiscal.selfTestTimer().isActive());
        // The start checks also fill in the export folders: "Sicherungen" for the TSE archive and
        // "Finanzpruefung" for DSFinV-K, both inside the fixture folder.
        QCOMPARE(saleWindowSettings().text(QStringLiteral("ed_tar.Text")),
                 f.folder.file(QStringLiteral("Sicherungen")));
        QCOMPARE(saleWindowSettings().text(QStringLiteral("ed_dsfinv.Text")),
                 f.folder.file(QStringLiteral("Finanzpruefung")));
        QVERIFY(fiscal.modes().kassenSichV);
    }

    // A card payment ends the process data in ":Unbar" and cash in ":Bar"; both use the same
    // receipt amounts.
    void receiptsAreLoggedAndStored_data() {
        QTest::addColumn<bool>("allSettled");
        QTest::addColumn<int>("paymentType");
        QTest::addColumn<QString>("processData");
        QTest::newRow("card, table settled")
            << true << 1 << QStringLiteral("Beleg^11.90_7.49_0.00_0.00_0.00^19.39:Unbar");
        QTest::newRow("cash, table partly settled")
            << false << 0 << QStringLiteral("Beleg^11.90_7.49_0.00_0.00_0.00^19.39:Bar");
    }
    void receiptsAreLoggedAndStored() {
        QFETCH(bool, allSettled);
        QFETCH(int, paymentType);
        QFETCH(QString, processData);
        GermanTill t;
        QVERIFY(t.started);
        // Starting the table stamps its start time with FixedNowUnix, which the booking later
        // keeps or clears.
        FiscalStep::instance().startTable(12);
        QCOMPARE(t.f.dm.ReadTableRecord(12).StartZeitUnix, FixedNowUnix);
        t.book(receipt(1, 12, allSettled, paymentType));
        // The stored QR text is split at ';': field 0 is "V0", field 2 is the process type and
        // field 3 is the process data.
        const QStringList qr = t.storedQrText(1).split(QLatin1Char(';'));
        QCOMPARE(qr.value(0), QStringLiteral("V0"));
        QCOMPARE(qr.value(2), QStringLiteral("Kassenbeleg-V1"));
        QCOMPARE(qr.value(3), processData);
        // The QR text and the TSE's last logged finish carry the same process data.
        const LogMessage last = finishes(*t.fiscal.kassenSichV()->tse()).constLast();
        QCOMPARE(QString::fromLatin1(last.processData), processData);
        // A fully settled table has its start time reset to 0. A partly settled table keeps the
        // time.
        QCOMPARE(t.f.dm.ReadTableRecord(12).StartZeitUnix, allSettled ? qint64(0) : FixedNowUnix);
    }

    void aCancellationCarriesNegativeAmounts() {
        GermanTill t;
        QVERIFY(t.started);
        // Table 0 with allSettled false; book() asks readyForReceipt with cancellation true.
        FiscalReceipt counter = receipt(2, 0, false, 1);
        counter.cancellation = true;
        counter.total = -19.39;
        counter.gross = {-11.90, -7.49, 0, 0};
        t.book(counter);
        // Every slot and the total are negated and keep two decimals, for example "-11.90".
        QCOMPARE(t.storedQrText(2).split(QLatin1Char(';')).value(3),
                 QStringLiteral("Beleg^-11.90_-7.49_0.00_0.00_0.00^-19.39:Unbar"));
    }

    // A receipt booked in training is a receipt transaction of its own kind: "Kassenbeleg-V1" with
    // "AVTraining" in place of "Beleg"; so is the counter-receipt of a training receipt.
    void trainingReceiptsAreLoggedAsTraining_data() {
        QTest::addColumn<bool>("cancellation");
        QTest::addColumn<QString>("processData");
        QTest::newRow("training sale")
            << false << QStringLiteral("AVTraining^11.90_7.49_0.00_0.00_0.00^19.39:Unbar");
        QTest::newRow("counter-receipt of a training sale")
            << true << QStringLiteral("AVTraining^-11.90_-7.49_0.00_0.00_0.00^-19.39:Unbar");
    }
    void trainingReceiptsAreLoggedAsTraining() {
        QFETCH(bool, cancellation);
        QFETCH(QString, processData);
        GermanTill t;
        QVERIFY(t.started);
        // Training and cancellation are set after receipt() builds the sale, so the cancelled case
        // flips the total from 19.39 to -19.39 and both gross slots.
        FiscalReceipt r = receipt(3, 12, true, 1);
        r.training = true;
        r.cancellation = cancellation;
        if (cancellation) {
            r.total = -r.total;
            r.gross = {-11.90, -7.49, 0, 0};
        }
        t.book(r);
        const QStringList qr = t.storedQrText(3).split(QLatin1Char(';'));
        QCOMPARE(qr.value(2), QStringLiteral("Kassenbeleg-V1"));
        QCOMPARE(qr.value(3), processData);
        const LogMessage last = finishes(*t.fiscal.kassenSichV()->tse()).constLast();
        // The TSE log carries the same process type as the QR text; only the process data's
        // leading word marks the receipt as training.
        QCOMPARE(QString::fromLatin1(last.processType), QStringLiteral("Kassenbeleg-V1"));
        QCOMPARE(QString::fromLatin1(last.processData), processData);
    }

    // Without a TSE that answers the till keeps selling: receipts and cancellations are outage
    // receipts, printed as such; orders and cash-book entries go without TSE transaction.
    void withoutAStartedTseReceiptsAreOutageReceipts() {
        // No TSE is made and no start checks run, so the fiscal step has no started TSE.
        GermanTill t(false);
        QVERIFY(!FiscalStep::instance().logsOrders());
        t.f.prompter.expectMessage();
        t.book(receipt(1, 12, true));
        QCOMPARE(t.f.prompter.shown(), QStringList{TseOutage::MsgBegins});
        const QString stored = t.storedQrText(1);
        // The outage text stands where the QR text would be and names the failing call, here
        // tse_init.
        QVERIFY2(stored.startsWith(QStringLiteral("TSE ausgefallen: Fehler tse_init:")), qPrintable(stored));
        QVERIFY(ReceiptFiscalProvider::instance().signatureDeviceFailed(stored));
        FiscalReceipt counter = receipt(2, 0, false);
        counter.cancellation = true;
        t.book(counter);
        // The cancellation during the same outage stores exactly the same outage text.
        QCOMPARE(t.storedQrText(2), stored);
        // Orders and cash-book entries are done without TSE transaction.
        FiscalStep::instance().logVisitOrders(5, {{1, QStringLiteral("Bier"), 3.5}});
        CashBookFiscal::instance().logManualEntry({});
        QCOMPARE(t.f.prompter.shown().size(), 1);
    }

    // The stick pulled in the middle of the day and put back: the receipts between are outage
    // receipts, the first after it is signed again, without anyone pressing "TSE initialisieren".
    void aPulledStickIsStartedAgainAtTheNextReceipt() {
        GermanTill t;
        QVERIFY(t.started);
        t.book(receipt(1, 12, false));
        QVERIFY(t.storedQrText(1).startsWith(QStringLiteral("V0;")));
        // Removing TSE_COMM.DAT from drive E's folder makes the software TSE unreachable, as if
        // the stick had been pulled.
        const QString comm = t.f.driveFolder(QLatin1Char('E')) + QStringLiteral("TSE_COMM.DAT");
        QVERIFY(QFile::remove(comm));
        t.f.prompter.expectMessage();
        t.book(receipt(2, 12, false));
        t.book(receipt(3, 12, false));
        // The first receipt after the removal fails when it starts the transaction. The next one
        // fails in the self test, which shows that each receipt tries to start the TSE again.
        QCOMPARE(t.storedQrText(2), QStringLiteral("TSE ausgefallen: Fehler worm_transaction_start:2"));
        QCOMPARE(t.storedQrText(3), QStringLiteral("TSE ausgefallen: Fehler tse_runSelfTest:NO_WORM_CARD"));
        QVERIFY(!FiscalStep::instance().logsOrders());
        // During the outage orders are not logged, and the sale window's caption shows the not-ok
        // state.
        QCOMPARE(t.f.host.shown.caption, TseStateNotOk); // the sale window shows the state

        // Making the TSE again puts the stick back. Receipt 4 is signed without any explicit
        // start.
        t.f.makeTse();
        t.book(receipt(4, 12, true));
        QVERIFY(t.storedQrText(4).startsWith(QStringLiteral("V0;")));
        QVERIFY(FiscalStep::instance().logsOrders());
        QCOMPARE(t.f.host.shown.caption, TseStateOk);
        // The prompter showed only the message at the outage's begin; its end is recorded in the
        // audit log only.
        QCOMPARE(t.f.prompter.shown(), QStringList{TseOutage::MsgBegins});
        const QStringList audits = t.f.audits();
        QVERIFY(
            audits.contains(TseOutage::auditBegins(2, QStringLiteral("Fehler worm_transaction_start:2"))));
        QCOMPARE(audits.last(), TseOutage::auditEnds(2));
        QCOMPARE(finishes(*t.fiscal.kassenSichV()->tse()).size(), 2); // receipts 1 and 4
    }

    void ordersReachTheTse() {
        GermanTill t;
        QVERIFY(t.started);
        QVERIFY(FiscalStep::instance().logsOrders());
        FiscalStep& step = FiscalStep::instance();
        // The item with count 0 ("Brot") reaches no finish: three calls yield only three finishes.
        // Logging a visit's orders also stamps table 5's start time.
        step.logVisitOrders(5, {{2, QStringLiteral("Schnitzel"), 12.5}, {0, QStringLiteral("Brot"), 2}});
        QCOMPARE(t.f.dm.ReadTableRecord(5).StartZeitUnix, FixedNowUnix);
        step.logCancelledOrder(5, {-1, QStringLiteral("Bier"), 3.5});
        step.logMovedOrders(6, {{1, QStringLiteral("Wein"), 4.8}});
        step.startTable(6);
        QCOMPARE(t.f.dm.ReadTableRecord(6).StartZeitUnix, FixedNowUnix);
        step.resetTable(5);
        QCOMPARE(t.f.dm.ReadTableRecord(5).StartZeitUnix, qint64(0));

        const QList<LogMessage> f = finishes(*t.fiscal.kassenSichV()->tse());
        QCOMPARE(f.size(), 3);
        // Order process data is count;"name";price with two decimals, so 12.5 becomes 12.50 and a
        // cancelled order's count is -1.
        QCOMPARE(f[0].processData, QByteArray("2;\"Schnitzel\";12.50"));
        QCOMPARE(f[1].processData, QByteArray("-1;\"Bier\";3.50"));
        QCOMPARE(f[2].processData, QByteArray("1;\"Wein\";4.80"));
        for (const LogMessage& m : f)
            QCOMPARE(m.processType, QByteArray("Bestellung-V1"));

        // A finish the TSE refuses reaches the sale, which keeps the position or rolls the move back.
        t.f.fault(QStringLiteral("fail worm_transaction_finish 3"));
        t.f.prompter.expectMessage();
        QVERIFY_THROWS_EXCEPTION(PosError, step.logCancelledOrder(5, {-1, QStringLiteral("Bier"), 3.5}));
    }

    // "ZAÄ" after signing: the signed receipt stays as the TSE logged it, a counter-receipt and a new
    // receipt with the new payment type are logged; every receipt's payment in the DSFinV-K export
    // agrees with the process data its TSE transaction signed.
    void aPaymentTypeChangeIsLoggedAsCancellationAndNewReceipt() {
        GermanTill t;
        QVERIFY(t.started);
        // Receipt 1: 10,00 at 19 % paid in cash, as a booking writes and logs it.
        Sql::run(
            t.f.dm.db(),
            QStringLiteral("insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Periode_bv, "
                           "Barverkauf_nr, Position_X, Erfassung, Kassa, Tischnummer, Artikel, ArtikelName, "
                           "Menge, Preis, MwStProzent, BarBetrag, Barbetrag2, MWSTABetrag, NettoABetrag, "
                           "Zahlungsart, Status, Hinweis) values (101, 1, 20230901, 1, 1, :t, 1, 12, 'A1', "
                           "'Helles', 1, 10, 19, 10, 10, 1.6, 8.4, 0, 0, '')"),
            {{":t", fixedNow()}});
        // The rows are inserted by hand and recordReceipt runs in its own transaction, because
        // book() would add different rows for this receipt.
        QVERIFY(FiscalStep::instance().readyForReceipt(false));
        {
            Transaction tx(t.f.dm.db());
            FiscalReceipt r;
            r.periode = 20230901;
            r.nummer = 1;
            r.bookingTime = fixedNow();
            r.total = 10;
            r.gross = {10, 0, 0, 0};
            r.paymentType = 0;
            FiscalStep::instance().recordReceipt(r);
            tx.commit();
        }
        const QString signedBefore = t.storedQrText(1);

        ReceiptActions actions(t.f.dm, FiscalStep::instance());
        // The counter-receipt takes number 2 and the replacement takes number 3, which
        // SetPaymentType returns.
        const std::optional<int> replacement = actions.SetPaymentType({1, 20230901, 1}, 1);
        QCOMPARE(replacement, std::optional<int>(3));
        QCOMPARE(t.storedQrText(1), signedBefore); // the signed receipt is as it was signed
        // QrTextField's position 4 is the process data that split(';').value(3) gave above. The
        // counter-receipt keeps the original cash payment and the replacement is a card payment.
        QCOMPARE(QrTextField(t.storedQrText(2), 4),
                 QStringLiteral("Beleg^-10.00_0.00_0.00_0.00_0.00^-10.00:Bar"));
        QCOMPARE(QrTextField(t.storedQrText(3), 4),
                 QStringLiteral("Beleg^10.00_0.00_0.00_0.00_0.00^10.00:Unbar"));
        auto column = [&](const char* name, int nr) {
            return Sql::scalar(t.f.dm.db(),
                               QStringLiteral("select %1 from BarverkaeufeGastro where Barverkauf_nr = :nr")
                                   .arg(QLatin1String(name)),
                               {{":nr", nr}});
        };
        // The counter-receipt repeats cash with -10 in Barbetrag2, and the replacement is card
        // with no cash amount.
        QCOMPARE(column("Zahlungsart", 1).toInt(), 0);
        QCOMPARE(column("Zahlungsart", 2).toInt(), 0);
        QCOMPARE(column("Zahlungsart", 3).toInt(), 1);
        QCOMPARE(column("Barbetrag2", 2).toDouble(), -10.0);
        QCOMPARE(column("Barbetrag2", 3).toDouble(), 0.0);
        QCOMPARE(column("Hinweis", 2).toString(), QStringLiteral("Storno von Barverkauf Nr. 1"));
        QCOMPARE(column("Hinweis", 3).toString(), QStringLiteral("Ersatz für Barverkauf Nr. 1"));
        QVERIFY(t.f.audits().last().startsWith(
            QStringLiteral("Zahlungsart Barverkauf Nr. 1: BARZAHLUNG > EC-CARD")));

        // The day closed and exported: the payment of every receipt is the one its transaction signed.
        DailyClosing(t.f.dm).CloseRegister(1, 1, CashFigures{}, QString(), fixedNow().addSecs(3600));
        const QString folder = t.f.folder.file(QStringLiteral("Finanzpruefung"));
        QDir().mkpath(folder);
        DsfinvkExportSettings settings =
            FiscalModes::dsfinvkExportSettings(folder, fixedNow().date(), fixedNow().date(), 1);
        t.f.prompter.expectMessage();
        QVERIFY(DsfinvkExport::Run(t.f.dm.db(), settings, nullptr));
        // Skips the header line and blank lines and splits each remaining line at ';'.
        auto rows = [&](const char* file) {
            QFile f(QDir(folder).filePath(QLatin1String(file)));
            f.open(QIODevice::ReadOnly);
            QList<QStringList> out;
            for (const QByteArray& line : f.readAll().split('\n').mid(1))
                if (!line.trimmed().isEmpty())
                    out << QString::fromLatin1(line.trimmed()).split(QLatin1Char(';'));
            return out;
        };
        QHash<QString, QString> paymentOf; // BON_ID -> ZAHLART_TYP
        for (const QStringList& row : rows("datapayment.csv"))
            paymentOf.insert(row.value(3), row.value(4));
        QHash<qint64, QByteArray> signedData; // transaction -> finish process data
        for (const LogMessage& m : finishes(*t.fiscal.kassenSichV()->tse()))
            signedData.insert(m.transactionNumber, m.processData);
        // One TSE row for each of receipts 1, 2 and 3. Column 5 holds the transaction number and
        // column 3 the BON_ID that joins the row to its payment.
        const QList<QStringList> tse = rows("transactions_tse.csv");
        QCOMPARE(tse.size(), 3);
        for (const QStringList& row : tse) {
            const QByteArray data = signedData.value(row.value(5).toLongLong());
            QVERIFY2(!data.isEmpty(), qPrintable(row.join(QLatin1Char(';'))));
            const bool cash = paymentOf.value(row.value(3)) == QLatin1String("Bar");
            // Each exported payment must match the suffix its signed process data ends with.
            QVERIFY2(data.endsWith(cash ? QByteArray(":Bar") : QByteArray(":Unbar")),
                     qPrintable(row.value(3) + QLatin1Char(' ') + QString::fromLatin1(data)));
        }
        // The replacement receipt's payment is exported as ECKARTE.
        QCOMPARE(paymentOf.value(QStringLiteral("3")), QStringLiteral("ECKARTE"));
    }

    void manualCashBookEntries_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QByteArray>("data");
        // A 19 % amount lands in slot 1 and a 7 % amount in slot 2. A withdrawal's amount is
        // already signed negative.
        QTest::newRow("deposit 19 %") << int(CashEntryKind::Deposit) << 19.0 << 50.0
                                      << QByteArray("Beleg^50.00_0.00_0.00_0.00_0.00^50.00:Bar");
        QTest::newRow("withdrawal 7 %") << int(CashEntryKind::Withdrawal) << 7.0 << -20.0
                                        << QByteArray("Beleg^0.00_-20.00_0.00_0.00_0.00^-20.00:Bar");
    }
    void manualCashBookEntries() {
        QFETCH(int, kind);
        QFETCH(double, rate);
        QFETCH(double, amount);
        QFETCH(QByteArray, data);
        GermanTill t;
        QVERIFY(t.started);
        // The Kassenbuch row has to exist, because the logged TSE data is written onto it by its
        // ID.
        Sql::run(t.f.dm.db(), QStringLiteral("insert into Kassenbuch (Firma, ID_Kassenbuch) values (1, 7)"));
        ManualCashLog entry;
        entry.id = 7;
        entry.kind = CashEntryKind(kind);
        entry.rate = rate;
        entry.signedAmount = amount;
        CashBookFiscal::instance().logManualEntry(entry);
        const LogMessage last = finishes(*t.fiscal.kassenSichV()->tse()).constLast();
        QCOMPARE(last.processType, QByteArray("SonstigerVorgang"));
        QCOMPARE(last.processData, data);
        // What the TSE signed is kept on the entry's row for the DSFinV-K export.
        const QString record =
            Sql::scalar(t.f.dm.db(),
                        QStringLiteral("select TSEDaten from Kassenbuch where ID_Kassenbuch = 7"))
                .toString();
        // TSEDaten holds fields in QR-text layout: 3 is the process type, 4 the process data, 5
        // the transaction number, 6 the signature counter and 8 the log time as TseTimeText
        // formats it.
        QCOMPARE(QrTextField(record, 3), QStringLiteral("SonstigerVorgang"));
        QCOMPARE(QrTextField(record, 4), QString::fromLatin1(data));
        QCOMPARE(QrTextField(record, 5).toLongLong(), qint64(last.transactionNumber));
        QCOMPARE(QrTextField(record, 6).toLongLong(), qint64(last.signatureCounter));
        QCOMPARE(QrTextField(record, 8), TseTimeText(last.logTime));
    }

    // Indices 0 to 3 map to the QR error-correction levels L, M, Q and H. The out-of-range indices
    // -1 and 4 both give M.
    void levelLetters_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("letter");
        QTest::newRow("-1") << -1 << "M";
        QTest::newRow("0") << 0 << "L";
        QTest::newRow("1") << 1 << "M";
        QTest::newRow("2") << 2 << "Q";
        QTest::newRow("3") << 3 << "H";
        QTest::newRow("4") << 4 << "M";
    }
    void levelLetters() {
        QFETCH(int, index);
        QFETCH(QString, letter);
        QCOMPARE(TseQr::levelLetter(index), letter);
    }

    void theReceiptsQrCodeReadsAsItsStoredText() {
        GermanTill t;
        QVERIFY(t.started);
        // qrPicture runs the programs found under these names in the fixture folder, so the real
        // ones are linked in.
        QFile::link(QStringLiteral(ZV_QRCODE), t.f.folder.file(QStringLiteral("qrcode")));
        QFile::link(QStringLiteral(ZV_VEXAPICCMD), t.f.folder.file(QStringLiteral("vexapiccmd")));
        t.book(receipt(1, 12, true));
        const QString text = t.storedQrText(1);
        const QImage picture = ReceiptFiscalProvider::instance().qrPicture({1, 20230901, 1}, text);
        QVERIFY(!picture.isNull());
        const QString read = scanned(picture);
        // scanned() returns a null string when no scanner is available, and the test is then
        // skipped instead of failing.
        if (read.isNull()) QSKIP("zbarimg is not installed");
        QCOMPARE(read, text);
    }

    void aFailingQrProgramStopsThePrintout() {
        GermanTill t;
        QVERIFY(t.started);
        const QString fake = t.f.folder.file(QStringLiteral("qrcode"));
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 1\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::link(QStringLiteral(ZV_VEXAPICCMD), t.f.folder.file(QStringLiteral("vexapiccmd")));
        try {
            ReceiptFiscalProvider::instance().qrPicture({1, 20230901, 1}, QStringLiteral("V0;KASSE1"));
            QFAIL("a receipt printed without its QR code");
        } catch (const PosError& e) {
            // The error message ends with the program's exit status, here 1.
            QVERIFY2(e.message().startsWith(QStringLiteral("Fehler bei QRCodebild erzeugen! 1")),
                     qPrintable(e.message()));
        }
    }
};

// No QApplication or widget is needed here, so the GUI-less test main is enough.
QTEST_GUILESS_MAIN(TestFiscalModesTse)
#include "tst_fiscalmodes_tse.moc"
