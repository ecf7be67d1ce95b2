// The German mode's transactions: what orders, receipts, cancellations and cash-book entries hand to
// the software TSE, what is stored on the receipt, and the signatures checked from the TSE archive.
#include "Errors.h"
#include "TseArchive.h"
#include "TseFixture.h"
#include "kassensichv/TseOutage.h"
#include <QtTest>

namespace {
// Result of exporting the TSE's tar archive: the certificate, plus each parsed log message paired
// with the name of the tar entry it came from, so that a failing check can name the file.
struct Archive {
    QByteArray certificate;
    QList<QPair<QString, LogMessage>> messages; // file name, message
};

// Streams the whole export into one buffer through the callback, which returns true for every
// chunk. Then keeps only two kinds of entry. The certificate is taken from a name ending in
// "_X509.cer"; if there are several, the last one wins. Messages come from names ending in ".log",
// and those that parseLogMessage rejects are dropped without a word. A non-zero export code gives
// an empty Archive, so later size comparisons see zero messages.
Archive exportArchive(TTSESwissBit& tse) {
    QByteArray tar;
    const int rc = tse.ExportTar([&](const char* data, qsizetype size) {
        tar.append(data, size);
        return true;
    });
    Archive a;
    if (rc != 0) return a;
    for (const TarEntry& e : readTar(tar)) {
        if (e.name.endsWith(QLatin1String("_X509.cer"))) a.certificate = e.data;
        if (!e.name.endsWith(QLatin1String(".log"))) continue;
        if (auto m = parseLogMessage(e.data)) a.messages << qMakePair(e.name, *m);
    }
    return a;
}

// The message of that transaction and operation ("StartTransaction" / "FinishTransaction").
std::optional<QPair<QString, LogMessage>> messageOf(const Archive& a, qint64 transaction,
                                                    const char* operation) {
    // Linear scan that returns the first message matching both the transaction number and the
    // operation type, or nullopt when there is none.
    for (const auto& m : a.messages)
        if (m.second.transactionNumber == transaction && m.second.operationType == operation) return m;
    return std::nullopt;
}

// The last finished transaction of the archive.
LogMessage lastFinish(const Archive& a) {
    // Picks the FinishTransaction with the highest signature counter rather than the last one in
    // archive order. With no finish message at all, the default-constructed LogMessage is
    // returned.
    LogMessage last;
    for (const auto& m : a.messages)
        if (m.second.operationType == "FinishTransaction" &&
            m.second.signatureCounter > last.signatureCounter)
            last = m.second;
    return last;
}

// IDs are receiptNumber * 100 + position, so receipt 2 with one row gets ID 201. IDs stay unique
// across receipts only while a receipt has fewer than 100 rows. Positions run 1..rows, which
// storedColumns orders by.
void insertReceiptRows(Tdm_datenbank& dm, int receiptNumber, int rows) {
    for (int i = 1; i <= rows; ++i)
        Sql::run(
            dm.db(),
            QStringLiteral("insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Periode_bv, "
                           "Barverkauf_nr, Position_X) values (:id, 1, 20230901, :nr, :pos)"),
            {{":id", receiptNumber * 100 + i}, {":nr", receiptNumber}, {":pos", i}});
}

// Holds the receipt columns a logged receipt writes back: the start time, the end time, the QR
// text twice, and Umsatzzaehler. The last is left as a QVariant so a test can read it with toInt.
struct StoredColumns {
    QString hashTransactionItems, sig, JWSString, JWSSignatur;
    QVariant Umsatzzaehler;
};

// Returns one entry per receipt row, in position order, so the tests can check that every row of a
// receipt got the same values.
QList<StoredColumns> storedColumns(Tdm_datenbank& dm, int receiptNumber) {
    QSqlQuery q =
        Sql::run(dm.db(),
                 QStringLiteral("select hashTransactionItems, sig, JWSString, JWSSignatur, Umsatzzaehler "
                                "from BarverkaeufeGastro where Barverkauf_nr = :nr order by Position_X"),
                 {{":nr", receiptNumber}});
    QList<StoredColumns> rows;
    while (q.next())
        rows << StoredColumns{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                              q.value(3).toString(), q.value(4)};
    return rows;
}

// The table's start time as stored in its record. The tests read 0 as "not started" or "reset
// after full settlement".
qint64 tableStart(Tdm_datenbank& dm, int table) {
    return dm.ReadTableRecord(table).StartZeitUnix;
}

// A card receipt of 11.90 in slot A (19 %) and 7.49 in slot B (7 %).
TseReceipt cardReceipt(int number, int table, bool fullySettled) {
    // Slot totals as the process data shows them: 10.00 + 1.90 = 11.90 and 7.00 + 0.49 = 7.49,
    // giving 19.39. Payment type 1 appears as ":Unbar" in the QR text, while the tests that set 0
    // expect ":Bar".
    TseReceipt r;
    r.period = 20230901;
    r.receiptNumber = number;
    r.vat = {1.90, 0.49, 0, 0};
    r.net = {10.00, 7.00, 0, 0};
    r.total = 19.39;
    r.paymentType = 1;
    r.table = table;
    r.tableFullySettled = fullySettled;
    return r;
}
} // namespace

class TestKassenSichVFlow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected UTC texts below depend on the local time zone this sets. For example, local
    // 23:30 on 31 December must come out as 22:30Z.
    void initTestCase() { useGermanLocalTime(); }

    // Pure text builders, compared as strings. Quantities drop a leading zero and trailing zeros
    // (0.5 gives ".5", 2.50 gives "2.5", -0.5 gives "-.5"). Prices always keep two decimals. Names
    // are quoted, with inner quotes doubled. Lines are joined by "\r" alone.
    void processDataTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("quantity 1") << OrderQuantityText(1) << "1";
        QTest::newRow("quantity 0.5") << OrderQuantityText(0.5) << ".5";
        QTest::newRow("quantity 2.25") << OrderQuantityText(2.25) << "2.25";
        QTest::newRow("quantity 2.50") << OrderQuantityText(2.5) << "2.5";
        QTest::newRow("quantity 10") << OrderQuantityText(10) << "10";
        QTest::newRow("quantity -1") << OrderQuantityText(-1) << "-1";
        QTest::newRow("quantity -0.5") << OrderQuantityText(-0.5) << "-.5";
        QTest::newRow("order line") << OrderLineText({0.5, QStringLiteral("Wein \"rot\""), 4.8})
                                    << ".5;\"Wein \"\"rot\"\"\";4.80";
        QTest::newRow("two lines") << OrderProcessData(
                                          {{2, QStringLiteral("Bier"), 3.5}, {1, QStringLiteral("Brot"), 2}})
                                   << "2;\"Bier\";3.50\r1;\"Brot\";2.00";
        // Slot A gross is VAT plus net: 1.9 + 10 = 11.90. Slots B to D and the fifth field stay
        // 0.00, and the total after "^" is the amount passed in.
        QTest::newRow("card receipt 11.90")
            << ReceiptProcessData({SlotGross(1.9, 10), 0, 0, 0}, 11.9, PaymentKind(1))
            << "Beleg^11.90_0.00_0.00_0.00_0.00^11.90:Unbar";
        QTest::newRow("its cancellation")
            << ReceiptProcessData({SlotGross(-1.9, -10), 0, 0, 0}, -11.9, PaymentKind(1))
            << "Beleg^-11.90_0.00_0.00_0.00_0.00^-11.90:Unbar";
        // Slot D lands in the third amount field. The VAT 0.1049 is rounded to 0.10 before being
        // added to 1.0, giving 1.10. The fourth array element, 5, fills the fifth field, and the
        // total is 1.10 + 5.00 = 6.10.
        QTest::newRow("slot D into the fifth field, VAT rounded first")
            << ReceiptProcessData({0, 0, SlotGross(0.1049, 1.0), 5}, 6.1, PaymentKind(0))
            << "Beleg^0.00_0.00_1.10_0.00_5.00^6.10:Bar";
        // A cash-book rate picks the field: 19 goes to the first, 7 to the second, 10.7 to the
        // third and 0 to the fifth. Withdrawals are negative. The 5 % row fills no field, and its
        // -20.00 shows only in the total.
        QTest::newRow("deposit 19 %")
            << CashBookProcessData(50, 19, true) << "Beleg^50.00_0.00_0.00_0.00_0.00^50.00:Bar";
        QTest::newRow("deposit 7 %") << CashBookProcessData(10, 7, true)
                                     << "Beleg^0.00_10.00_0.00_0.00_0.00^10.00:Bar";
        QTest::newRow("withdrawal 10.7 %")
            << CashBookProcessData(10, 10.7, false) << "Beleg^0.00_0.00_-10.00_0.00_0.00^-10.00:Bar";
        QTest::newRow("withdrawal 0 %")
            << CashBookProcessData(3, 0, false) << "Beleg^0.00_0.00_0.00_0.00_-3.00^-3.00:Bar";
        QTest::newRow("withdrawal 5 %")
            << CashBookProcessData(20, 5, false) << "Beleg^0.00_0.00_0.00_0.00_0.00^-20.00:Bar";
        // A zero amount yields the same text the start messages carry, StartProcessData, instead
        // of an all-zero receipt line.
        QTest::newRow("nothing") << CashBookProcessData(0, 19, true) << StartProcessData;
        QTest::newRow("UTC time text") << TseTimeText(FixedNowUnix) << "2023-09-01T12:05:00.000Z";
        QTest::newRow("winter time text")
            << TseTimeText(QDateTime(QDate(2023, 12, 31), QTime(23, 30)).toSecsSinceEpoch())
            << "2023-12-31T22:30:00.000Z";
        // Fields are counted from 1: field 5 of "V0;K;T;D;17;40" is "17". Asking for field 7 of a
        // six-field text gives an empty string instead of failing.
        QTest::newRow("QR field 5") << QrTextField(QStringLiteral("V0;K;T;D;17;40"), 5) << "17";
        QTest::newRow("QR field beyond the last") << QrTextField(QStringLiteral("V0;K;T;D;17;40"), 7) << "";
    }
    void processDataTexts() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // Only rows of table 5 whose stamp equals the visit's and whose quantity is not 0 are
    // returned. Soup has another stamp and bread has quantity 0, so two rows remain. They come
    // back by position (Wein at 1 before Bier at 3), not in insertion order.
    void visitOrderLinesAreThisVisitsWithQuantity() {
        TseFixture f;
        KassenSichV mode(f.dm);
        const QString visit = QStringLiteral("20230901140500000");
        const struct {
            int pos;
            const char* name;
            double quantity;
            const char* stamp;
        } rows[] = {{3, "Bier", 2, "20230901140500000"},
                    {1, "Wein", 0.5, "20230901140500000"},
                    {2, "Brot", 0, "20230901140500000"},
                    {4, "Suppe", 1, "20230901120000000"}};
        for (const auto& r : rows)
            Sql::run(f.dm.db(),
                     QStringLiteral(
                         "insert into GastroPositionen (Tischnummer, Position_X, ArtikelName, Menge, Preis, "
                         "ZeitStempelString) values (5, :pos, :name, :menge, 3.5, :stamp)"),
                     {{":pos", r.pos},
                      {":name", QString::fromLatin1(r.name)},
                      {":menge", r.quantity},
                      {":stamp", QString::fromLatin1(r.stamp)}});
        const QList<OrderLine> lines = mode.visitOrderLines(5, visit);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].articleName, QStringLiteral("Wein"));
        QCOMPARE(lines[1].articleName, QStringLiteral("Bier"));
        QCOMPARE(lines[1].quantity, 2.0);
        QCOMPARE(lines[1].unitPrice, 3.5);
    }

    // Three of the five lines survive. The 0 and -1 quantities are left out, and the 0.5 keeps its
    // quoted, quote-doubled name. Closing the table also stamps its start with the fixed now.
    void ordersOnClosingLogOnlyPositiveQuantities() {
        TseFixture f;
        QVERIFY(f.startMode());
        QCOMPARE(tableStart(f.dm, 5), qint64(0));
        const QList<OrderLine> visit{{2, QStringLiteral("Schnitzel"), 12.5},
                                     {0, QStringLiteral("Brot"), 2},
                                     {-1, QStringLiteral("Bier"), 3.5},
                                     {0.5, QStringLiteral("Wein \"rot\""), 4.8},
                                     {1, QStringLiteral("Grüne Käsespätzle, Röstzwiebeln; groß"), 9.9}};
        QVERIFY(f.mode->logOrdersOnClose(5, visit));
        QCOMPARE(tableStart(f.dm, 5), FixedNowUnix); // true Unix time
        QVERIFY(f.mode->isTableStarted(5));

        const Archive a = exportArchive(*f.mode->tse());
        const LogMessage finish = lastFinish(a);
        // Both halves of the order transaction use the order process type. Only the finish carries
        // the lines; the start's process data is empty.
        QCOMPARE(finish.processType, QByteArray("Bestellung-V1"));
        // UTF-8, as the export declares the process data (TSE_PD_ENCODING): two bytes per umlaut and ß,
        // and the TSE's signature covers exactly those bytes.
        QCOMPARE(finish.processData,
                 QByteArray(
                     "2;\"Schnitzel\";12.50\r.5;\"Wein \"\"rot\"\"\";4.80\r"
                     "1;\"Gr\xc3\xbcne K\xc3\xa4sesp\xc3\xa4tzle, R\xc3\xb6stzwiebeln; gro\xc3\x9f\";9.90"));
        QVERIFY(verifyLogMessage(a.certificate, finish));
        const auto start = messageOf(a, finish.transactionNumber, "StartTransaction");
        QVERIFY(start);
        QCOMPARE(start->second.processType, QByteArray("Bestellung-V1"));
        QVERIFY(start->second.processData.isEmpty());

        // A visit with nothing above 0 still starts its table but logs nothing.
        QVERIFY(f.mode->logOrdersOnClose(6, {{0, QStringLiteral("Brot"), 2}}));
        QVERIFY(f.mode->isTableStarted(6));
        QCOMPARE(exportArchive(*f.mode->tse()).messages.size(), a.messages.size());
        QVERIFY(f.prompter.shown().isEmpty());
    }

    // With the caption not saying OK, the mode counts as not ready. Orders, moves and cash-book
    // entries then return false and start no table.
    void ordersWaitForAReadyTse() {
        TseFixture f;
        QVERIFY(f.startMode());
        const qsizetype before = exportArchive(*f.mode->tse()).messages.size();
        f.mode->state().caption = QStringLiteral("TSE NICHT OK");
        QVERIFY(!f.mode->logOrdersOnClose(5, {{1, QStringLiteral("Bier"), 3.5}}));
        QVERIFY(!f.mode->logMovedPositions(6, {{1, QStringLiteral("Bier"), 3.5}}, true));
        // Deleting still returns true, so the position may go, but nothing reaches the TSE. This
        // is checked by the unchanged message count below.
        QVERIFY(f.mode->logDeletedPosition({1, QStringLiteral("Bier"), 3.5}, true));
        QVERIFY(!f.mode->logCashBookEntry(50, 19, true));
        f.prompter.expectMessage(); // the outage's notice: the cancellation is made without TSE
        // A cancellation does not wait: it runs as an outage booking, shows one notice (expected
        // just above) and comes back failed.
        QVERIFY(f.mode->logCancellation(cardReceipt(2, 0, false)).failed());
        QVERIFY(!f.mode->isTableStarted(5));
        QVERIFY(!f.mode->isTableStarted(6));
        QCOMPARE(exportArchive(*f.mode->tse()).messages.size(), before);

        // A caption with surrounding spaces still makes the mode ready.
        f.mode->state().caption = QStringLiteral(" TSE OK ");
        QVERIFY(f.mode->ready());
    }

    // newMessages is the growth of the archive. Two means a start and a finish were written. One
    // means the start was written and its finish was refused, in which case the deletion is
    // refused too and one message is shown.
    void deletingAPosition_data() {
        QTest::addColumn<bool>("earlierVisit");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("deletable");
        QTest::addColumn<int>("newMessages");
        QTest::newRow("earlier visit: withdrawn first") << true << "" << true << 2;
        QTest::newRow("this visit: no transaction") << false << "" << true << 0;
        QTest::newRow("finish refused: stays") << true << "fail worm_transaction_finish 3" << false << 1;
    }
    void deletingAPosition() {
        QFETCH(bool, earlierVisit);
        QFETCH(QString, fault);
        QFETCH(bool, deletable);
        QFETCH(int, newMessages);
        TseFixture f;
        QVERIFY(f.startMode());
        const qsizetype before = exportArchive(*f.mode->tse()).messages.size();
        if (!fault.isEmpty()) {
            f.fault(fault);
            f.prompter.expectMessage();
        }
        QCOMPARE(f.mode->logDeletedPosition({1, QStringLiteral("Bier"), 3.5}, earlierVisit), deletable);
        const Archive a = exportArchive(*f.mode->tse());
        QCOMPARE(a.messages.size(), before + newMessages);
        // The withdrawn position is logged as an order with quantity -1, like the negative lines
        // of a cancellation.
        if (newMessages == 2) QCOMPARE(lastFinish(a).processData, QByteArray("-1;\"Bier\";3.50"));
        QVERIFY(f.prompter.unexpected().isEmpty());
        QVERIFY(f.prompter.allAnswered());
    }

    // Covers three things: a move of this visit's lines logs an order on the target; a move of
    // nothing logs no order and starts the target only when asked; a refused finish throws and
    // starts nothing.
    void movingPositions() {
        TseFixture f;
        QVERIFY(f.startMode());
        // Later than the start: the move sets the TSE clock before logging.
        f.clock.clock().set(fixedNow().addSecs(600));
        QVERIFY(f.mode->logMovedPositions(
            7, {{1, QStringLiteral("Cola"), 2.9}, {2, QStringLiteral("Bier"), 3.5}}, true));
        const Archive a = exportArchive(*f.mode->tse());
        const LogMessage finish = lastFinish(a);
        QCOMPARE(finish.processData, QByteArray("1;\"Cola\";2.90\r2;\"Bier\";3.50"));
        QVERIFY(tseTimeNear(finish.logTime, FixedNowUnix + 600));
        QCOMPARE(tableStart(f.dm, 7), FixedNowUnix + 600);

        // Positions of earlier visits only: no order, but the target is started when it had no start.
        QVERIFY(f.mode->logMovedPositions(8, {}, true));
        QCOMPARE(exportArchive(*f.mode->tse()).messages.size(), a.messages.size());
        QVERIFY(f.mode->isTableStarted(8));
        // With an empty move and the flag false, table 9 stays unstarted. The flag alone decides
        // the start when there are no lines to log.
        QVERIFY(f.mode->logMovedPositions(9, {}, false));
        QVERIFY(!f.mode->isTableStarted(9));

        // A refused finish raises, and the target stays as it was.
        f.fault(QStringLiteral("fail worm_transaction_finish 7"));
        f.prompter.expectMessage();
        try {
            f.mode->logMovedPositions(10, {{1, QStringLiteral("Cola"), 2.9}}, true);
            QFAIL("no error");
        } catch (const ETestException& e) {
            // The exception text carries the error code from the fault right after the fixed
            // message.
            QCOMPARE(e.message(), QStringLiteral("TSE-Transaktion abschließen fehlgeschlagen!7"));
        }
        QVERIFY(!f.mode->isTableStarted(10));
    }

    // Checks the QR text of a card receipt field by field. It then checks that every receipt row
    // stores the start time, the end time and the QR text. Finally it checks that the TSE archive
    // holds the signed start and finish messages the text refers to, that their signatures verify,
    // and that a one-character change breaks the signature.
    void receiptStoresItsQrTextAndTimes() {
        TseFixture f;
        QVERIFY(f.startMode());
        f.clock.clock().set(fixedNow().addSecs(-3600)); // the table was started an hour earlier
        f.mode->startTable(12);
        f.clock.clock().set(fixedNow());
        insertReceiptRows(f.dm, 1, 2);

        const TseReceiptResult r = f.mode->logReceipt(cardReceipt(1, 12, true));
        // Twelve semicolon-separated fields. Field indices here are zero-based, one lower than
        // QrTextField's.
        const QStringList qr = r.qrText.split(QLatin1Char(';'));
        QCOMPARE(qr.size(), 12);
        QCOMPARE(qr[0], QStringLiteral("V0"));
        QCOMPARE(qr[1], QStringLiteral("KASSE1"));
        QCOMPARE(qr[2], QStringLiteral("Kassenbeleg-V1"));
        QCOMPARE(qr[3], QStringLiteral("Beleg^11.90_7.49_0.00_0.00_0.00^19.39:Unbar"));
        QCOMPARE(qr[4], QString::number(r.transactionNumber));
        QCOMPARE(qr[5], QString::number(r.signatureCounter));
        // The table was started an hour before the fixed now, yet the start time is the
        // transaction's own, at 12:05 UTC.
        QVERIFY(qr[6].startsWith(QStringLiteral("2023-09-01T12:05:"))); // not the table's start (11:05)
        QVERIFY(qr[7].startsWith(QStringLiteral("2023-09-01T12:05:")) &&
                qr[7].endsWith(QStringLiteral(".000Z")));
        QCOMPARE(qr[8], QStringLiteral("ecdsa-plain-SHA384"));
        QCOMPARE(qr[9], QStringLiteral("unixTime"));
        QCOMPARE(qr[10], r.signature);
        QCOMPARE(qr[11], f.mode->state().publicKey);

        const QList<StoredColumns> rows = storedColumns(f.dm, 1);
        QCOMPARE(rows.size(), 2);
        // The columns are reused. hashTransactionItems holds the start time, sig the end time, and
        // both JWS columns hold the full QR text. Umsatzzaehler reads as 0.
        for (const StoredColumns& row : rows) {
            QCOMPARE(row.hashTransactionItems, qr[6]);
            QCOMPARE(row.sig, qr[7]);
            QCOMPARE(row.JWSString, r.qrText);
            QCOMPARE(row.JWSSignatur, r.qrText);
            QCOMPARE(row.Umsatzzaehler.toInt(), 0);
        }
        // A fully settled receipt clears the table's start back to 0.
        QCOMPARE(tableStart(f.dm, 12), qint64(0)); // fully settled: reset

        // The archive holds the two signed messages the QR text speaks of.
        const Archive a = exportArchive(*f.mode->tse());
        // The public key in the QR text is the Base64 of the certificate's public point, so a
        // reader can check the signature with the key printed on the receipt.
        QCOMPARE(QString::fromLatin1(certificatePublicPoint(a.certificate).toBase64()), qr[11]);
        const auto finish = messageOf(a, r.transactionNumber, "FinishTransaction");
        const auto start = messageOf(a, r.transactionNumber, "StartTransaction");
        QVERIFY(finish && start);
        const LogMessage& m = finish->second;
        // The finish message's tar entry name is built from its log time, signature counter,
        // transaction number and client ID, in that order.
        QCOMPARE(finish->first, QStringLiteral("Unixt_%1_Sig-%2_Log-Tra_No-%3_Finish_Client-KASSE1.log")
                                    .arg(m.logTime)
                                    .arg(r.signatureCounter)
                                    .arg(r.transactionNumber));
        QCOMPARE(m.clientId, QByteArray("KASSE1"));
        QCOMPARE(m.processType, QByteArray("Kassenbeleg-V1"));
        QCOMPARE(m.processData, qr[3].toLatin1());
        QCOMPARE(m.signatureCounter, r.signatureCounter);
        QCOMPARE(TseTimeText(m.logTime), qr[7]);
        QVERIFY(tseTimeNear(m.logTime, FixedNowUnix)); // true Unix time, not local time counted as UTC
        QCOMPARE(QString::fromLatin1(m.signatureValue.toBase64()), qr[10]);
        // The TSE serial number in the state is the upper-case hex of the message's serial bytes.
        QCOMPARE(QString::fromLatin1(m.serialNumber.toHex().toUpper()), f.mode->state().serialNumber);
        QVERIFY(m.algorithm.startsWith(ecdsaPlainSha384Oid()));
        // The start of a receipt transaction uses the other-process type with the start text. Only
        // its finish carries the receipt type and the amounts.
        QCOMPARE(start->second.processType, QByteArray("SonstigerVorgang"));
        QCOMPARE(start->second.processData, StartProcessData.toLatin1());
        QCOMPARE(TseTimeText(start->second.logTime), qr[6]);

        QVERIFY(verifyLogMessage(a.certificate, m));
        for (const auto& each : a.messages)
            QVERIFY2(verifyLogMessage(a.certificate, each.second), qPrintable(each.first));
        // Changing one amount inside the signed bytes must make verification fail. This shows
        // verification covers the signed part, not just the stored fields.
        LogMessage forged = m;
        forged.signedPart.replace("11.90", "11.80");
        QVERIFY(!verifyLogMessage(a.certificate, forged));
    }

    // The start time of the QR code (and so the export's TSE_TA_START) is the log time of the
    // receipt's StartTransaction as the TSE returned it, whether the table was opened long before or
    // never, and however far the till's clock is from the TSE's.
    void receiptStartIsTheTsesStartTransactionTime_data() {
        // Only a positive value starts table 4, with the till clock moved back by that many
        // seconds beforehand.
        QTest::addColumn<int>("tableStartedSecsAgo"); // 0: table not started
        QTest::addColumn<int>("tillClockAhead");      // seconds the till's clock runs ahead of the TSE
        QTest::newRow("table opened half an hour ago") << 1800 << 0;
        QTest::newRow("table never started") << 0 << 0;
        QTest::newRow("till clock ten minutes ahead") << 0 << 600;
        QTest::newRow("opened earlier, clock ahead") << 1800 << 600;
    }
    // Whatever the two offsets, the start message's log time stays near the fixed now the TSE was
    // set to. The returned start time, QR field 7 and the stored hashTransactionItems all equal
    // that log time as text. The end time and QR field 8 equal the finish's log time.
    void receiptStartIsTheTsesStartTransactionTime() {
        QFETCH(int, tableStartedSecsAgo);
        QFETCH(int, tillClockAhead);
        TseFixture f;
        QVERIFY(f.startMode()); // the TSE clock is set to the fixed now
        if (tableStartedSecsAgo > 0) {
            f.clock.clock().set(fixedNow().addSecs(-tableStartedSecsAgo));
            f.mode->startTable(4);
        }
        f.clock.clock().set(fixedNow().addSecs(tillClockAhead));
        insertReceiptRows(f.dm, 1, 1);
        const TseReceiptResult r = f.mode->logReceipt(cardReceipt(1, 4, true));

        const Archive a = exportArchive(*f.mode->tse());
        const auto start = messageOf(a, r.transactionNumber, "StartTransaction");
        const auto finish = messageOf(a, r.transactionNumber, "FinishTransaction");
        QVERIFY(start && finish);
        QVERIFY(tseTimeNear(start->second.logTime, FixedNowUnix));
        QCOMPARE(r.startTime, TseTimeText(start->second.logTime));
        QCOMPARE(QrTextField(r.qrText, 7), r.startTime);
        QCOMPARE(storedColumns(f.dm, 1).at(0).hashTransactionItems, r.startTime);
        QCOMPARE(r.endTime, TseTimeText(finish->second.logTime));
        QCOMPARE(QrTextField(r.qrText, 8), r.endTime);
    }

    // The first receipt leaves the table partly open, so its start, half an hour back, must
    // survive. The second settles the table fully and clears the start. Transaction numbers keep
    // increasing across the two.
    void partlySettledTableKeepsItsStart() {
        TseFixture f;
        QVERIFY(f.startMode());
        f.clock.clock().set(fixedNow().addSecs(-1800));
        f.mode->startTable(4);
        f.clock.clock().set(fixedNow());
        insertReceiptRows(f.dm, 1, 1);
        insertReceiptRows(f.dm, 2, 1);
        // A copy of the card receipt with payment type 0, whose process data must then end in
        // ":Bar" instead of ":Unbar".
        TseReceipt cash = cardReceipt(1, 4, false);
        cash.paymentType = 0;
        const TseReceiptResult first = f.mode->logReceipt(cash);
        QCOMPARE(QrTextField(first.qrText, 4), QStringLiteral("Beleg^11.90_7.49_0.00_0.00_0.00^19.39:Bar"));
        QCOMPARE(tableStart(f.dm, 4), FixedNowUnix - 1800);
        const TseReceiptResult second = f.mode->logReceipt(cardReceipt(2, 4, true));
        QCOMPARE(tableStart(f.dm, 4), qint64(0));
        QVERIFY(second.transactionNumber > first.transactionNumber);
    }

    // A receipt the TSE refuses is not lost: it is stored as made during an outage, with the cause in
    // place of the QR text and the till's time as its start and end; the outage's first receipt
    // tells the user once and is audited once, the next ones say nothing more.
    void aRefusedReceiptIsStoredAsAnOutageReceipt_data() {
        // The cause is matched only as a prefix of the outage text. When leftOpen is set, the full
        // text also names the open transaction.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("leftOpen"); // started in the TSE but not finished
        QTest::newRow("finish refused") << "fail worm_transaction_finish 3"
                                        << "Fehler worm_transaction_finish:3" << true;
        QTest::newRow("store full") << "full"
                                    << "Fehler worm_transaction_start:7" << false;
        QTest::newRow("stick pulled") << "removed"
                                      << "Fehler worm_transaction_start:2" << false;
    }
    void aRefusedReceiptIsStoredAsAnOutageReceipt() {
        QFETCH(QString, fault);
        QFETCH(QString, cause);
        QFETCH(bool, leftOpen);
        TseFixture f;
        QVERIFY(f.startMode());
        // The table is started at the fixed now, so a settled table showing 0 afterwards proves
        // the outage receipt still settled it.
        f.mode->startTable(12);
        insertReceiptRows(f.dm, 1, 2);
        f.fault(fault);
        f.prompter.expectMessage();
        const TseReceiptResult r = f.mode->logReceipt(cardReceipt(1, 12, true));
        QVERIFY(r.failed());
        QVERIFY2(r.outage.startsWith(cause), qPrintable(r.outage));
        // Only a refused finish leaves a transaction open in the TSE. A full store or a removed
        // stick fails at the start, so nothing stays open.
        QCOMPARE(f.mode->openTransactions().size(), leftOpen ? 1 : 0);
        if (leftOpen)
            QCOMPARE(r.outage, TseOutage::openTransactionCause(cause, f.mode->openTransactions().first()));
        QCOMPARE(f.prompter.shown(), QStringList{TseOutage::MsgBegins});
        // Entries after the first audit must be exactly the outage's begin, carrying the same 1
        // that outageSince reports.
        QCOMPARE(f.audits().mid(1), QStringList{TseOutage::auditBegins(1, r.outage)});
        QCOMPARE(r.qrText, QStringLiteral("TSE ausgefallen: ") + r.outage);
        // With no TSE times, both time columns hold the till's time, which is the fixed now here.
        // The QR columns hold the outage text.
        for (const StoredColumns& row : storedColumns(f.dm, 1)) {
            QCOMPARE(row.JWSSignatur, r.qrText);
            QCOMPARE(row.JWSString, r.qrText);
            QCOMPARE(row.hashTransactionItems, TseTimeText(FixedNowUnix));
            QCOMPARE(row.sig, TseTimeText(FixedNowUnix));
        }
        QCOMPARE(f.mode->outageSince(), std::optional<int>(1));
        QVERIFY(!f.mode->ready());                 // orders and cash-book entries go without TSE meanwhile
        QCOMPARE(tableStart(f.dm, 12), qint64(0)); // the receipt is booked: its table is settled

        // A second receipt during the same outage repeats the same cause. It adds no prompt and no
        // audit, so the counts stay at one and two.
        insertReceiptRows(f.dm, 2, 1);
        const TseReceiptResult second = f.mode->logReceipt(cardReceipt(2, 12, false));
        QCOMPARE(second.outage, r.outage);
        QCOMPARE(f.prompter.shown().size(), 1);
        QCOMPARE(f.audits().size(), 2);
    }

    // Before a receipt the TSE is started again by itself, without a word while it still fails; once
    // it answers, the transaction the outage left open is finished as an aborted receipt and the
    // outage's end is audited.
    void theTseIsStartedAgainWhenItAnswers() {
        // Opens an outage with a refused finish, which leaves one transaction open whose number is
        // kept for the checks after recovery.
        TseFixture f;
        QVERIFY(f.startMode());
        insertReceiptRows(f.dm, 1, 1);
        f.fault(QStringLiteral("fail worm_transaction_finish 3"));
        f.prompter.expectMessage();
        QVERIFY(f.mode->logReceipt(cardReceipt(1, 0, false)).failed());
        const qint64 open = f.mode->openTransactions().value(0, -1);
        QVERIFY(open > 0);

        // While the stick is missing, recovery fails silently: no further prompt, no audit and no
        // host events, such as a wait window.
        f.fault(QStringLiteral("removed"));
        const qsizetype audited = f.audits().size();
        f.host.events.clear();
        QVERIFY(!f.mode->recover(QStringLiteral("12345"), f.host));
        QCOMPARE(f.prompter.shown().size(), 1); // nothing more shown
        QCOMPARE(f.audits().size(), audited);   // nor audited
        QVERIFY(f.host.events.isEmpty());       // no wait window
        insertReceiptRows(f.dm, 2, 1);
        // Receipts made meanwhile take the cause from the failed self-test instead of the original
        // refused finish.
        const TseReceiptResult during = f.mode->logReceipt(cardReceipt(2, 0, false));
        QCOMPARE(during.outage, QStringLiteral("Fehler tse_runSelfTest:NO_WORM_CARD"));

        // Once the TSE answers, recovery logs three audits in order: the start, the aborted
        // transaction and the outage's end. It also empties the open list and clears outageSince.
        f.clearFaults();
        QVERIFY(f.mode->recover(QStringLiteral("12345"), f.host));
        QVERIFY(f.mode->ready());
        QVERIFY(f.mode->openTransactions().isEmpty());
        QVERIFY(!f.mode->outageSince());
        const QStringList audits = f.audits().mid(audited);
        QCOMPARE(audits, (QStringList{QStringLiteral("TSE gestartet"), TseOutage::auditAborted(open),
                                      TseOutage::auditEnds(1)}));
        const Archive a = exportArchive(*f.mode->tse());
        // The left-open transaction is closed with a signed receipt-type finish that carries the
        // abort text.
        const auto aborted = messageOf(a, open, "FinishTransaction");
        QVERIFY(aborted);
        QCOMPARE(aborted->second.processType, QByteArray("Kassenbeleg-V1"));
        QCOMPARE(aborted->second.processData, TseOutage::AbortProcessData.toLatin1());
        QVERIFY(verifyLogMessage(a.certificate, aborted->second));

        insertReceiptRows(f.dm, 3, 1);
        // The next receipt is signed normally again, with a QR text starting "V0;" and a higher
        // transaction number. No new prompt appears.
        const TseReceiptResult after = f.mode->logReceipt(cardReceipt(3, 0, false));
        QVERIFY(!after.failed());
        QVERIFY(after.qrText.startsWith(QStringLiteral("V0;")));
        QVERIFY(after.transactionNumber > open);
        QCOMPARE(f.prompter.shown().size(), 1);
    }

    void cancellationLogsNegativeAmounts() {
        TseFixture f;
        QVERIFY(f.startMode());
        f.mode->startTable(3);
        insertReceiptRows(f.dm, 2, 1);
        // The counter-booking mirrors the card receipt's slot A with negative VAT, net and total.
        // The process data keeps the minus signs, as in "-11.90".
        TseReceipt counter;
        counter.period = 20230901;
        counter.receiptNumber = 2;
        counter.vat = {-1.90, 0, 0, 0};
        counter.net = {-10.00, 0, 0, 0};
        counter.total = -11.90;
        counter.paymentType = 1;
        counter.table = 3;
        counter.tableFullySettled = true;
        const std::optional<TseReceiptResult> r = f.mode->logCancellation(counter);
        QVERIFY(r);
        QCOMPARE(r->processData, QStringLiteral("Beleg^-11.90_0.00_0.00_0.00_0.00^-11.90:Unbar"));
        const Archive a = exportArchive(*f.mode->tse());
        const auto start = messageOf(a, r->transactionNumber, "StartTransaction");
        QVERIFY(start);
        QCOMPARE(r->startTime, TseTimeText(start->second.logTime)); // the start's own log time
        QCOMPARE(QrTextField(r->qrText, 7), r->startTime);
        QCOMPARE(storedColumns(f.dm, 2).at(0).JWSSignatur, r->qrText);
        // Although the counter-booking says the table is fully settled, the start set by
        // startTable at the fixed now stays in place.
        QCOMPARE(tableStart(f.dm, 3), FixedNowUnix); // a cancellation resets no table
        QVERIFY(
            verifyLogMessage(a.certificate, messageOf(a, r->transactionNumber, "FinishTransaction")->second));
    }

    // Each row's expected data must match the matching row of the process-data table above.
    void cashBookEntries_data() {
        QTest::addColumn<double>("gross");
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("deposit");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("deposit 19 %")
            << 50.0 << 19.0 << true << QByteArray("Beleg^50.00_0.00_0.00_0.00_0.00^50.00:Bar");
        QTest::newRow("withdrawal 5 %")
            << 20.0 << 5.0 << false << QByteArray("Beleg^0.00_0.00_0.00_0.00_0.00^-20.00:Bar");
    }
    void cashBookEntries() {
        QFETCH(double, gross);
        QFETCH(double, rate);
        QFETCH(bool, deposit);
        QFETCH(QByteArray, data);
        TseFixture f;
        QVERIFY(f.startMode());
        // A cash-book entry is one transaction of the other-process type. Its start carries the
        // start text and its finish carries the amounts.
        QVERIFY(f.mode->logCashBookEntry(gross, rate, deposit));
        const Archive a = exportArchive(*f.mode->tse());
        const LogMessage finish = lastFinish(a);
        QCOMPARE(finish.processType, QByteArray("SonstigerVorgang"));
        QCOMPARE(finish.processData, data);
        const auto start = messageOf(a, finish.transactionNumber, "StartTransaction");
        QVERIFY(start);
        QCOMPARE(start->second.processType, QByteArray("SonstigerVorgang"));
        QCOMPARE(start->second.processData, StartProcessData.toLatin1());

        // With the finish refused, the entry does not fail quietly as orders do when the mode is
        // not ready: it throws after one message.
        f.fault(QStringLiteral("fail worm_transaction_finish 3"));
        f.prompter.expectMessage();
        QVERIFY_THROWS_EXCEPTION(ETestException, f.mode->logCashBookEntry(gross, rate, deposit));
    }

    void bothFiscalModesAreRefused_data() {
        QTest::addColumn<bool>("rksv");
        QTest::addColumn<bool>("kassenSichV");
        QTest::newRow("both") << true << true;
        QTest::newRow("RKSV") << true << false;
        QTest::newRow("KassenSichV") << false << true;
        QTest::newRow("none") << false << false;
    }
    // Only the combination of both modes is refused. It then shows and audits the same text,
    // compared exactly as written. Every other combination returns false and leaves both lists
    // empty.
    void bothFiscalModesAreRefused() {
        QFETCH(bool, rksv);
        QFETCH(bool, kassenSichV);
        TseFixture f;
        const bool both = rksv && kassenSichV;
        if (both) f.prompter.expectMessage();
        QCOMPARE(RefuseBothFiscalModes(rksv, kassenSichV), both);
        const QStringList text{QStringLiteral(
            "Es kann nicht RKSV und KassenSichV (Österreich und Deutschland) gemeinsam betrieben werde!")};
        QCOMPARE(f.prompter.shown(), both ? text : QStringList());
        QCOMPARE(f.audits(), both ? text : QStringList());
    }
};

// Runs the test object on a console application, without a GUI.
QTEST_GUILESS_MAIN(TestKassenSichVFlow)
#include "tst_kassensichvflow.moc"
