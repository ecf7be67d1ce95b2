// The signing chain: code string, encrypted turnover counter, chaining, signatures and what is
// stored, checked against the built signing tool and verified with OpenSSL.
#include "RksvDepExport.h"
#include "RksvMessages.h"
#include "RksvTestSupport.h"
#include "Sql.h"
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace RksvTest;

namespace {
// Four zero amounts, one per tax rate, passed as both the tax and the net array of receipts that
// carry no money, such as start receipts.
const std::array<double, 4> kNone{};

// Splits a receipt code at each "_"; a code begins with "_", so field 0 is always empty and the
// code's fields start at index 1.
QStringList fieldsOf(const QString& code) {
    return code.split(QLatin1Char('_'));
}

// Counts every row of the receipt table, whatever its company, period or signature; tests compare
// it before and after a refused booking to prove that nothing was stored or everything was rolled
// back.
int fiscalRowCount(Till& t) {
    return Sql::scalar(t.db(), QStringLiteral("select count(*) from BarverkaeufeGastro")).toInt();
}

// A receipt of a failed signature device: the ES256 header, the code as payload, and as signature
// "Sicherheitseinrichtung ausgefallen"; chained to previousJws and stored on its rows.
void checkFailedDeviceReceipt(Till& t, const RksvSignature& s, int nr, const QString& previousJws) {
    // Holds for a tool failure, a timeout, a missing tool or a card that is not ready, so every
    // failed-device test shares this helper.
    QVERIFY(s.deviceFailed);
    // A JWS has three dot-separated parts: header, payload and signature, each base64url-encoded.
    const QStringList parts = s.jws.split(QLatin1Char('.'));
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts.value(0), Rksv::kJwsHeader);
    QCOMPARE(jwsPayload(s.jws), s.code);
    QCOMPARE(QByteArray::fromBase64(parts.value(2).toLatin1(), QByteArray::Base64UrlEncoding),
             QByteArray("Sicherheitseinrichtung ausgefallen"));
    // Field 12 is the chaining value, derived from the previous receipt's JWS; a failed receipt
    // must still chain like a signed one.
    QCOMPARE(fieldsOf(s.code).value(12), expectedChainValue(previousJws));
    // Reads only the first stored row of receipt (company 1, period 20240301, number nr); the
    // stored code, JWS and counter must match what the booking returned.
    const QVariantMap row = t.rowsOf({1, 20240301, nr}).value(0);
    QCOMPARE(row.value(QStringLiteral("JWSSignatur")).toString(), s.jws);
    QCOMPARE(row.value(QStringLiteral("JWSString")).toString(), s.code);
    QCOMPARE(row.value(QStringLiteral("Umsatzzaehler")).toLongLong(), s.counter);
}
} // namespace

class TestRksvChain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void amountTexts_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        // Amounts use a decimal comma and always two decimals.
        QTest::newRow("comma decimals") << 12.5 << "12,50";
        QTest::newRow("zero") << 0.0 << "0,00";
        QTest::newRow("negative") << -12.5 << "-12,50";
        QTest::newRow("no thousands separator") << 1234567.891 << "1234567,89";
        // 0.125 is exact in binary, so this is a true tie: half a cent rounds to the even 12, not
        // up to 13.
        QTest::newRow("rounds half to even") << 0.125 << "0,12";
        // -0.001 rounds to zero cents and must print without a minus sign.
        QTest::newRow("no negative zero") << -0.001 << "0,00";
    }
    void amountTexts() {
        QFETCH(double, amount);
        QFETCH(QString, text);
        // the system's locale plays no part
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(Rksv::amountText(amount), text);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Austria));
        QCOMPARE(Rksv::amountText(amount), text);
        // Resets the default locale to C so that later tests do not run under German.
        QLocale::setDefault(QLocale::c());
    }

    void certSerialPadding_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("inCode");
        // Serials shorter than eight digits get leading zeros up to eight; case is kept as given,
        // as the lower-case rows show.
        QTest::newRow("four digits padded to eight") << "1A2B"
                                                     << "00001A2B";
        QTest::newRow("blanks trimmed first") << " 1a2b "
                                              << "00001a2b";
        QTest::newRow("seven digits") << "abcdef1"
                                      << "0abcdef1";
        QTest::newRow("eight unchanged") << "12345678"
                                         << "12345678";
        // Serials longer than eight digits are neither padded nor cut.
        QTest::newRow("twelve unchanged") << "0123456789AB"
                                          << "0123456789AB";
    }
    void certSerialPadding() {
        QFETCH(QString, serial);
        QFETCH(QString, inCode);
        Till t;
        // Builds the request by hand and calls signReceipt directly, so only the code is checked
        // and nothing is stored in the database.
        RksvSignRequest q;
        q.cardReady = true;
        q.userKey = t.readyCard().userKey;
        q.kind = RksvReceiptKind::Start;
        q.certSerialHex = serial;
        q.bookingTime = t.clock().now();
        q.receiptNumber = QStringLiteral("20240301-1");
        q.kassenId = QStringLiteral("KASSE-1");
        q.zda = QStringLiteral("AT100");
        const TSignJWS s = Rksv::signReceipt(t.tool(), q);
        QVERIFY(s.ok);
        // Field 11 of the code holds the certificate serial.
        QCOMPARE(fieldsOf(s.code).value(11), inCode);
    }

    void turnoverCounter_data() {
        QTest::addColumn<qint64>("previous");
        QTest::addColumn<double>("total");
        QTest::addColumn<qint64>("counter");
        // The counter is kept in cents: 5000 plus 12,50 (1250 cents) gives 6250.
        QTest::newRow("sale") << qint64(5000) << 12.5 << qint64(6250);
        // A negative total, as a cancellation has, lowers the counter: 5000 - 1250 = 3750.
        QTest::newRow("cancellation lowers it") << qint64(5000) << -12.5 << qint64(3750);
        // 0,125 is 12.5 cents; half to even rounds it to 12, matching the amount text.
        QTest::newRow("cents rounded half to even") << qint64(0) << 0.125 << qint64(12);
        QTest::newRow("zero receipt") << qint64(777) << 0.0 << qint64(777);
        // 2147483000 + 10000 = 2147493000 exceeds the largest 32-bit signed value (2147483647), so
        // the counter must be 64-bit.
        QTest::newRow("beyond 32 bits") << qint64(2147483000) << 100.0 << qint64(2147493000);
        // amounts that a double holds only nearly
        QTest::newRow("0 + 0,29") << qint64(0) << 0.29 << qint64(29);
        QTest::newRow("0 + 4,10") << qint64(0) << 4.10 << qint64(410);
        QTest::newRow("1000,00 - 4,10") << qint64(100000) << -4.10 << qint64(99590);
        QTest::newRow("0,29 cancelled") << qint64(29) << -0.29 << qint64(0);
        // 0.1 + 0.2 is not exactly 0.3 in double, yet the counter must grow by exactly 30 cents.
        QTest::newRow("0,1 + 0,2 summed in double") << qint64(0) << 0.1 + 0.2 << qint64(30);
        QTest::newRow("10,00 at 20 % from net and VAT") << qint64(0) << 8.33 + 1.67 << qint64(1000);
        // The product in double is slightly off 3,45; the counter must still grow by 345 cents.
        QTest::newRow("1,15 times 3") << qint64(0) << 1.15 * 3 << qint64(345);
    }
    void turnoverCounter() {
        QFETCH(qint64, previous);
        QFETCH(double, total);
        QFETCH(qint64, counter);
        QCOMPARE(Rksv::newTurnoverCounter(previous, total), counter);
    }

    // A receipt that is not a start receipt needs a signed receipt to chain to.
    void chainRefusedWithoutSignedPrevious_data() {
        QTest::addColumn<bool>("unsignedRow");
        QTest::newRow("empty table") << false;
        QTest::newRow("last row booked while the mode was off") << true;
    }
    void chainRefusedWithoutSignedPrevious() {
        QFETCH(bool, unsignedRow);
        Till t;
        const RksvCardState card = t.readyCard();
        // Inserts receipt 1 directly, with no JWS, as if booked while signing was off; the chain
        // then has a row, but no signed one to follow.
        if (unsignedRow) t.insertReceipt(1, t.clock().now(), 5.0, {0.83, 0, 0, 0}, {4.17, 0, 0, 0});
        const int before = fiscalRowCount(t);
        try {
            // An ordinary receipt (default kind) is refused because there is no signed
            // predecessor.
            t.bookSigned(card, 2, 12.5, {2.08, 0, 0, 0}, {10.42, 0, 0, 0});
            QFAIL("a receipt without a signed predecessor was signed");
        } catch (const PosError& e) {
            QCOMPARE(e.message(), RksvText::noPreviousReceipt);
        }
        // The refusal throws after the booking has started, so the receipt rows must have been
        // rolled back, leaving the count as it was.
        QCOMPARE(fiscalRowCount(t), before); // rolled back

        // the start receipt is accepted and chains from the Kassen-ID
        const RksvSignature start = t.bookSigned(card, 2, 0, kNone, kNone, RksvReceiptKind::Start);
        const QStringList f = fieldsOf(start.code);
        // A start receipt has no previous JWS, so its chaining value is taken from the Kassen-ID
        // itself.
        QCOMPARE(f.value(12), expectedChainValue(QStringLiteral("KASSE-1")));
        // The turnover field decrypts, with the card's key, Kassen-ID and receipt number, to a
        // counter of 0.
        QCOMPARE(decryptCounter(card.userKey, QStringLiteral("KASSE-1"), QStringLiteral("20240301-2"),
                                f.value(10)),
                 std::optional<qint64>(0));
        // Fields 5 to 9 are the amounts per tax rate; all are zero on a start receipt.
        for (int i = 5; i <= 9; ++i)
            QCOMPARE(f.value(i), QStringLiteral("0,00"));
        QVERIFY(verifyJws(start.jws, card.certificateText));
    }

    // Start receipt, a receipt with two rates on three rows, a receipt of 12,50 and its
    // cancellation: each code as RKSV prescribes it, signed, chained and stored on every row.
    // Two registers sharing the database keep a chain each: a receipt of Kassen-ID K1 chains to K1's
    // last receipt, never to K2's that came after it. Rows without an Austrian code still count.
    void eachKassenIdChainsToItsOwnLastReceipt_data() {
        // Rows are inserted oldest first with ascending IDs and receipt numbers, so a higher index
        // means a newer receipt.
        QTest::addColumn<QStringList>("rows"); // oldest first: a Kassen-ID, or "-" for a row without code
        QTest::addColumn<QString>("kassenId");
        QTest::addColumn<int>("expected"); // index of the row found, -1 none
        QTest::newRow("own last before another's") << QStringList{"K1", "K2"} << "K1" << 0;
        QTest::newRow("the other one's") << QStringList{"K1", "K2"} << "K2" << 1;
        // An empty Kassen-ID means no filter: the newest row of any register is taken.
        QTest::newRow("no Kassen-ID: the newest") << QStringList{"K1", "K2"} << "" << 1;
        // The row holding "A" as its code has no Kassen-ID field, yet it is still taken as K1's
        // last receipt.
        QTest::newRow("a row without code") << QStringList{"K1", "-"} << "K1" << 1;
        // Only K2 rows exist, so K1 has no previous receipt and found must be false.
        QTest::newRow("a new register") << QStringList{"K2", "K2"} << "K1" << -1;
        QTest::newRow("empty database") << QStringList{} << "K1" << -1;
        QStringList many{"K1"};
        for (int i = 0; i < 120; ++i)
            many << "K2";
        // K1's only receipt sits behind 120 newer K2 rows; the search must still reach it.
        QTest::newRow("behind many of the other's") << many << "K1" << 0;
    }
    void eachKassenIdChainsToItsOwnLastReceipt() {
        QFETCH(QStringList, rows);
        QFETCH(QString, kassenId);
        QFETCH(int, expected);
        Till t;
        for (int i = 0; i < rows.size(); ++i) {
            // Builds a code whose field 2 is the Kassen-ID and field 3 a receipt number; the other
            // fields are fixed filler with zero amounts.
            const QString code =
                rows[i] == QLatin1String("-")
                    ? QStringLiteral("A")
                    : QStringLiteral("_R1-AT100_%1_2024-%2_2024-03-01T18:00:00_0,00_0,00_0,00_0,00_0,"
                                     "00_AAAA_1a2b_AAAA")
                          .arg(rows[i])
                          .arg(i);
            Sql::run(t.db(),
                     QStringLiteral(
                         "insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Periode_bv, "
                         "Barverkauf_nr, Position_X, JWSString, JWSSignatur) values (:pid, 1, 20240301, "
                         ":pnr, 1, :pcode, :pjws)"),
                     {{":pid", i + 1},
                      {":pnr", i + 1},
                      {":pcode", code},
                      {":pjws", QStringLiteral("jws%1").arg(i)}});
        }
        // The expected row is identified by its JWS, "jws" followed by the row's index.
        const TVorherigerBeleg previous = t.dm().ReadPreviousReceiptSignature(kassenId);
        QCOMPARE(previous.found, expected >= 0);
        if (expected >= 0) QCOMPARE(previous.JWSSignatur, QStringLiteral("jws%1").arg(expected));
    }

    void receiptsFormAVerifiableChain() {
        Till t;
        const RksvCardState card = t.readyCard();
        // The start receipt comes first, so the following sale has a signed predecessor to chain
        // to.
        const RksvSignature start = t.bookSigned(card, 1, 0, kNone, kNone, RksvReceiptKind::Start);

        t.clock().set(QDateTime(QDate(2024, 3, 1), QTime(18, 5, 9)));
        // Receipt 2 has three rows (last argument) and two rates: gross per rate is net plus tax,
        // 10 + 2 = 12,00 and 10 + 1 = 11,00, while the counter grows by the total 23,00 to 2300
        // cents.
        const RksvSignature sale =
            t.bookSigned(card, 2, 23.0, {2.0, 1.0, 0, 0}, {10.0, 10.0, 0, 0}, RksvReceiptKind::Normal, 3);
        QStringList f = fieldsOf(sale.code);
        QCOMPARE(f.size(), 13);
        // Field 1 is "R1-" followed by the ZDA, then the Kassen-ID, the receipt number (period,
        // dash, number) and the booking time set on the clock, in seconds.
        QCOMPARE(f.mid(0, 5), QStringList({"", "R1-AT100", "KASSE-1", "20240301-2", "2024-03-01T18:05:09"}));
        QCOMPARE(f.mid(5, 5), QStringList({"12,00", "11,00", "0,00", "0,00", "0,00"}));
        QCOMPARE(sale.counter, qint64(2300));
        // Decrypting field 10 gives back the counter after this receipt, 2300, not the previous
        // value.
        QCOMPARE(decryptCounter(card.userKey, "KASSE-1", "20240301-2", f[10]), std::optional<qint64>(2300));
        QCOMPARE(f[11], card.certSerialHex); // the card's serial has 16 digits: never padded
        QCOMPARE(f[12], expectedChainValue(start.jws));
        // The JWS payload is the code itself, and the header is the fixed ES256 header.
        QCOMPARE(jwsPayload(sale.jws), sale.code);
        QVERIFY(sale.jws.startsWith(Rksv::kJwsHeader + QLatin1Char('.')));
        QVERIFY(verifyJws(sale.jws, card.certificateText));

        // Every row of the receipt must carry the same code, JWS and counter, not just the first
        // row.
        const QList<QVariantMap> rows = t.rowsOf({1, 20240301, 2});
        QCOMPARE(rows.size(), 3);
        for (const QVariantMap& r : rows) {
            QCOMPARE(r.value("JWSString").toString(), sale.code);
            QCOMPARE(r.value("JWSSignatur").toString(), sale.jws);
            QCOMPARE(r.value("Umsatzzaehler").toLongLong(), qint64(2300));
            const QString cert = r.value("Signaturzertifikat").toString();
            // The stored certificate ends with CRLF; it is compared trimmed, because the card's
            // text may not have that ending.
            QVERIFY(cert.endsWith("\r\n"));
            QCOMPARE(cert.trimmed(), card.certificateText.trimmed());
            QCOMPARE(r.value("Zertifizierungsstellen").toString().trimmed(), card.authoritiesText.trimmed());
        }

        // The counter uses the total 12,50, not the sum of tax and net (12,503): 2300 + 1250 =
        // 3550.
        const RksvSignature twelveFifty = t.bookSigned(card, 3, 12.5, {2.083, 0, 0, 0}, {10.42, 0, 0, 0});
        QCOMPARE(twelveFifty.counter, qint64(3550));
        // The cancellation has two rows and a negative total, so its counter falls back by 1250
        // cents.
        const RksvSignature storno = t.bookSigned(card, 4, -12.5, {-2.083, 0, 0, 0}, {-10.42, 0, 0, 0},
                                                  RksvReceiptKind::Cancellation, 2);
        f = fieldsOf(storno.code);
        QCOMPARE(storno.counter, twelveFifty.counter - 1250);
        QCOMPARE(f.value(5), QStringLiteral("-12,50"));
        // The normal-rate field is negative, but the fields of rates with no amount stay "0,00".
        QCOMPARE(f.value(9), QStringLiteral("0,00"));
        // A cancellation's field 10 is this fixed text instead of the encrypted counter that is
        // decrypted on other receipts.
        QCOMPARE(f.value(10), QStringLiteral("U1RP"));
        QCOMPARE(f.value(12), expectedChainValue(twelveFifty.jws));
        QVERIFY(verifyJws(storno.jws, card.certificateText));
        // After the cancellation the stored counter is 3550 - 1250 = 2300 again.
        for (const QVariantMap& r : t.rowsOf({1, 20240301, 4}))
            QCOMPARE(r.value("Umsatzzaehler").toLongLong(), qint64(2300));
    }

    // A counter-receipt of a receipt from a past closing belongs to the open day (that closing never
    // changes): it is signed and chained like any cancellation.
    void cancellationOfAPastClosingIsSigned() {
        Till t;
        const RksvCardState card = t.readyCard();
        t.bookSigned(card, 1, 0, kNone, kNone, RksvReceiptKind::Start);
        const RksvSignature sale =
            t.bookSigned(card, 2, 12.5, {2.083, 0, 0, 0}, {10.42, 0, 0, 0}, RksvReceiptKind::Normal, 2);
        const QDateTime closing(QDate(2024, 3, 1), QTime(23, 0));
        // The update has no condition, so every row existing at this point, start and sale alike,
        // becomes closed with closing number 1.
        Sql::run(t.db(),
                 QStringLiteral("update BarverkaeufeGastro set Status = 1, Tagesabrechnung = :pt, "
                                "TagesabrechnungNummer = 1"),
                 {{":pt", closing}});

        // The cancellation is made days after the closing, so its time and export day differ from
        // the sale's.
        t.clock().set(QDateTime(QDate(2024, 3, 4), QTime(9, 15)));
        const QDateTime now = t.clock().now();
        // Reading the previous signature, inserting the counter-receipt and signing it all run in
        // one transaction, committed only after storing succeeds.
        Transaction tx(t.db());
        // The previous receipt is read before the counter-receipt is inserted; otherwise the new
        // unsigned rows themselves could be found as the predecessor.
        const TVorherigerBeleg previous = t.dm().ReadPreviousReceiptSignature();
        // The counter-receipt refers to two rows, as the original sale did.
        const RksvReceiptRef counter =
            t.insertReceipt(3, now, -12.5, {-2.083, 0, 0, 0}, {-10.42, 0, 0, 0}, 2);
        const RksvSignature storno =
            Rksv::signAndStoreCancellation(t.db(), t.tool(), card, previous, counter, now);
        tx.commit();

        const QStringList f = fieldsOf(storno.code);
        QCOMPARE(f.value(4), QStringLiteral("2024-03-04T09:15:00"));
        QCOMPARE(f.value(5), QStringLiteral("-12,50"));
        QCOMPARE(f.value(10), QStringLiteral("U1RP"));
        QCOMPARE(f.value(12), expectedChainValue(sale.jws));
        // The sale raised the counter to 1250 and the cancellation takes 1250 off, leaving 0.
        QCOMPARE(storno.counter, qint64(0));
        QVERIFY(verifyJws(storno.jws, card.certificateText));
        for (const QVariantMap& r : t.rowsOf(counter)) {
            QCOMPARE(r.value("JWSSignatur").toString(), storno.jws);
            // The counter-receipt's rows stay open (Status 0), although the receipt it cancels is
            // closed.
            QCOMPARE(r.value("Status").toInt(), 0);
        }
        // and the tax office finds it on the day it was made
        RksvDepPeriod day;
        // An export of only the cancellation's day must contain its JWS, so it is found under the
        // open day, not the closing's.
        day.from = day.to = now.date();
        const auto dep = RksvDep::buildExport(t.db(), day);
        QVERIFY(dep && dep->contains(storno.jws.toLatin1()));
    }

    // Any failure of the card or the tool makes the receipt one of a failed signature device: it is
    // stored, chained and counted, the cause is reported, and the next receipt the device signs
    // chains to it.
    void toolFailuresSignAsAFailedDevice_data() {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<QString>("message");
        // Common prefix of the messages for a missing, empty or unreadable result file from
        // signing.
        const QString sign = QStringLiteral("Fehler beim Signieren! Ergebnisdatei ATrustSignJWS.txt ");
        // Each fault string tells the test tool how the signing option should fail: an exit code
        // or a bad result file.
        QTest::newRow("signjws exit 1") << "signjws=1"
                                        << "a.sign Client nicht initialisiert!";
        QTest::newRow("signjws exit 2") << "signjws=2"
                                        << "Fehler beim Signieren!";
        QTest::newRow("signjws exit 9") << "signjws=9"
                                        << "Fehler beim Signieren Fehlerkode: 9";
        QTest::newRow("signjws no file") << "signjws=nofile" << sign + "fehlt.";
        QTest::newRow("signjws empty file") << "signjws=empty" << sign + "ist leer.";
        QTest::newRow("signjws garbage") << "signjws=garbage" << sign + "ist ungültig.";
    }
    void toolFailuresSignAsAFailedDevice() {
        QFETCH(QString, faults);
        QFETCH(QString, message);
        Till t;
        const RksvCardState card = t.readyCard();
        // A start receipt signed before the faults are switched on gives the failed receipt a
        // signed predecessor.
        const RksvSignature start = t.bookSigned(card, 1, 0, kNone, kNone, RksvReceiptKind::Start);

        // Faults are set statically on Till, not on this instance, so they are cleared explicitly
        // before the next booking.
        Till::setFaults(faults);
        const RksvSignature failed = t.bookSigned(card, 2, 12.5, {2.08, 0, 0, 0}, {10.42, 0, 0, 0});
        QCOMPARE(failed.failure, message);
        checkFailedDeviceReceipt(t, failed, 2, start.jws);
        // The failed receipt still counts: 0 + 1250 cents.
        QCOMPARE(failed.counter, qint64(1250));
        QCOMPARE(decryptCounter(card.userKey, QStringLiteral("KASSE-1"), QStringLiteral("20240301-2"),
                                fieldsOf(failed.code).value(10)),
                 std::optional<qint64>(1250));
        // The failed receipt stores the same certificate as the start receipt, since the failing
        // tool gave none.
        QCOMPARE(t.rowsOf({1, 20240301, 2}).value(0).value(QStringLiteral("Signaturzertifikat")).toString(),
                 t.rowsOf({1, 20240301, 1}).value(0).value(QStringLiteral("Signaturzertifikat")).toString());

        Till::setFaults(QString());
        // 1250 + 29 cents = 1279: the counter keeps running across the failed receipt.
        const RksvSignature next = t.bookSigned(card, 3, 0.29, {0.05, 0, 0, 0}, {0.24, 0, 0, 0});
        QVERIFY(!next.deviceFailed);
        QVERIFY(verifyJws(next.jws, card.certificateText));
        // The first receipt signed again chains to the failed receipt's JWS, not to the start
        // receipt.
        QCOMPARE(fieldsOf(next.code).value(12), expectedChainValue(failed.jws));
        QCOMPARE(next.counter, qint64(1279));
    }

    // The till encrypts the turnover counter and chains the receipt itself: the tool's encryption
    // and chaining options are never called, so their faults change nothing, the field decrypts to
    // the counter and the chaining value is the previous receipt's.
    void turnoverCounterIsEncryptedWithoutTheTool_data() {
        QTest::addColumn<QString>("faults");
        // Faults of the tool's chaining, encryption and decryption options; none of these options
        // may be used by the booking.
        QTest::newRow("chain exit 2") << "hash_sig_voriger_beleg=2";
        QTest::newRow("chain empty") << "hash_sig_voriger_beleg=empty";
        QTest::newRow("chain garbage") << "hash_sig_voriger_beleg=garbage";
        QTest::newRow("encrypt exit 4") << "aes_encrypt=4";
        QTest::newRow("encrypt garbage") << "aes_encrypt=garbage";
        QTest::newRow("decrypt exit 3") << "aes_decrypt=3";
        QTest::newRow("decrypt garbage") << "aes_decrypt=garbage";
    }
    void turnoverCounterIsEncryptedWithoutTheTool() {
        QFETCH(QString, faults);
        Till t;
        const RksvCardState card = t.readyCard();
        const RksvSignature start = t.bookSigned(card, 1, 0, kNone, kNone, RksvReceiptKind::Start);
        Till::setFaults(faults);
        const RksvSignature sale = t.bookSigned(card, 2, 12.5, {2.08, 0, 0, 0}, {10.42, 0, 0, 0});
        Till::setFaults(QString());
        // The receipt is signed normally, so only the signing option of the tool was used.
        QVERIFY(!sale.deviceFailed);
        QCOMPARE(fieldsOf(sale.code).value(12), expectedChainValue(start.jws));
        QCOMPARE(sale.counter, qint64(1250));
        QCOMPARE(decryptCounter(card.userKey, QStringLiteral("KASSE-1"), QStringLiteral("20240301-2"),
                                fieldsOf(sale.code).value(10)),
                 std::optional<qint64>(1250));
        QVERIFY(verifyJws(sale.jws, card.certificateText));
    }

    // A register key that is no AES-256 key stops the booking before anything is signed or stored.
    void unusableKeyStoresNothing_data() {
        QTest::addColumn<QString>("key");
        // Each key fails as an AES-256 key: empty, not base64, or decoding to 16 or 33 bytes
        // instead of 32.
        QTest::newRow("empty") << "";
        QTest::newRow("not base64") << "kein Schlüssel";
        QTest::newRow("16 bytes") << QString::fromLatin1(QByteArray(16, 'k').toBase64());
        QTest::newRow("33 bytes") << QString::fromLatin1(QByteArray(33, 'k').toBase64());
    }
    void unusableKeyStoresNothing() {
        QFETCH(QString, key);
        Till t;
        RksvCardState card = t.readyCard();
        // The start receipt is booked with the good key, so a refusal below comes from the key,
        // not from a missing predecessor.
        t.bookSigned(card, 1, 0, kNone, kNone, RksvReceiptKind::Start);
        const int before = fiscalRowCount(t);
        card.userKey = key;
        try {
            t.bookSigned(card, 2, 12.5, {2.08, 0, 0, 0}, {10.42, 0, 0, 0});
            QFAIL("signed with an unusable key");
        } catch (const PosError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Fehler bei aes_encrypt: der AES-Schlüssel der Kasse ist ungültig"));
        }
        // Refusal happens before storing, so the row count is unchanged.
        QCOMPARE(fiscalRowCount(t), before);
        // a start receipt encrypts its counter of 0 as well
        QVERIFY_THROWS_EXCEPTION(PosError, t.bookSigned(card, 2, 0, kNone, kNone, RksvReceiptKind::Start));
    }

    // A hanging tool is stopped after its time; the receipt is one of a failed device.
    void hangingToolIsStoppedAndReported() {
        Till t;
        const RksvCardState card = t.readyCard();
        const RksvSignature start = t.bookSigned(card, 1, 0, kNone, kNone, RksvReceiptKind::Start);
        // The tool sleeps 30 s on signing, while its timeout is set to 500 ms.
        Till::setFaults(QStringLiteral("signjws=sleep:30000"));
        t.tool().setTimeoutMs(500);
        QElapsedTimer timer;
        timer.start();
        const RksvSignature s = t.bookSigned(card, 2, 1.0, {0.17, 0, 0, 0}, {0.83, 0, 0, 0});
        // A stopped tool reports error code -1, the same code as a missing tool.
        QCOMPARE(s.failure, QStringLiteral("Fehler beim Signieren Fehlerkode: -1"));
        // Well under the 30 s sleep, which proves the tool was stopped instead of awaited.
        QVERIFY(timer.elapsed() < 15000);
        checkFailedDeviceReceipt(t, s, 2, start.jws);
    }

    void missingToolSignsAsAFailedDevice() {
        Till t;
        const RksvCardState card = t.readyCard();
        const RksvSignature start = t.bookSigned(card, 1, 0, kNone, kNone, RksvReceiptKind::Start);
        // Removes the tool's executable and replaces the tool object with a default one, so
        // starting it fails.
        QFile::remove(t.folder().file("ATrustRegistrierkasseExe"));
        t.tool() = SigningTool();
        const RksvSignature s = t.bookSigned(card, 2, 1.0, {0.17, 0, 0, 0}, {0.83, 0, 0, 0});
        QCOMPARE(s.failure, QStringLiteral("Fehler beim Signieren Fehlerkode: -1"));
        checkFailedDeviceReceipt(t, s, 2, start.jws);
        // The failed receipt still counts its 1,00 as 100 cents.
        QCOMPARE(s.counter, qint64(100));
    }

    // Card not ready (the start checks failed): the tool is not asked at all, so whatever else of it
    // fails, the receipt is made as one of a failed device, under the certificate of the chain.
    void cardNotReadySignsAsAFailedDevice_data() {
        QTest::addColumn<QString>("faults");
        QTest::newRow("no other fault") << "";
        // Faults on signing and other options; they must have no effect, since the tool is not
        // started at all.
        QTest::newRow("every option fails") << "hash_sig_voriger_beleg=1 signjws=1 base64url_encode=1";
    }
    void cardNotReadySignsAsAFailedDevice() {
        QFETCH(QString, faults);
        Till t;
        RksvCardState card = t.readyCard();
        const RksvSignature start = t.bookSigned(card, 1, 0, kNone, kNone, RksvReceiptKind::Start);
        // A reader state of 0 marks the card as not ready.
        card.readerState = 0;
        // If the booking took the certificate from this card state, the rows would store "A".
        card.certificateText = card.authoritiesText = QStringLiteral("A"); // not read at this start
        Till::setFaults(faults);
        const RksvSignature s = t.bookSigned(card, 2, 12.5, {2.08, 0, 0, 0}, {10.42, 0, 0, 0});
        QCOMPARE(s.failure, RksvText::readerNotReady);
        checkFailedDeviceReceipt(t, s, 2, start.jws);
        const QVariantMap first = t.rowsOf({1, 20240301, 1}).value(0);
        const QVariantMap row = t.rowsOf({1, 20240301, 2}).value(0);
        // Both certificate columns must be copied from the start receipt's row, the certificate of
        // the chain.
        for (const char* column : {"Signaturzertifikat", "Zertifizierungsstellen"}) {
            QVERIFY(row.value(QLatin1String(column)).toString() != QLatin1String("A"));
            QCOMPARE(row.value(QLatin1String(column)), first.value(QLatin1String(column)));
        }
    }

    // A start receipt must be signed by the device: a failed device makes none.
    void startReceiptNeedsAWorkingDevice_data() {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("cause");
        // Each case pairs a fault with the cause appended to the refusal message.
        QTest::newRow("card not ready") << "" << false << RksvText::readerNotReady;
        QTest::newRow("card refuses to sign") << "signjws=2" << true << RksvText::signFailure;
    }
    void startReceiptNeedsAWorkingDevice() {
        QFETCH(QString, faults);
        QFETCH(bool, ready);
        QFETCH(QString, cause);
        Till t;
        RksvCardState card = t.readyCard();
        // Reader state 1 means ready, so the second case fails only through the signing fault.
        card.readerState = ready ? 1 : 0;
        const int before = fiscalRowCount(t);
        Till::setFaults(faults);
        try {
            t.bookSigned(card, 1, 0, kNone, kNone, RksvReceiptKind::Start);
            QFAIL("a start receipt of a failed device was made");
        } catch (const PosError& e) {
            // The message is the fixed refusal text followed by the cause.
            QCOMPARE(e.message(), RksvText::mustBeSigned + cause);
        }
        // No start receipt of a failed device is stored.
        QCOMPARE(fiscalRowCount(t), before);
    }

    // Fields of the code are separated by "_": a Kassen-ID holding one would make the code unreadable.
    void kassenIdWithBlankOrUnderscoreIsRefused_data() {
        QTest::addColumn<QString>("kassenId");
        QTest::addColumn<QString>("message");
        QTest::newRow("underscore") << "KASSE_1" << RksvText::kassenIdInvalid;
        QTest::newRow("blank") << "KASSE 1" << RksvText::kassenIdInvalid;
        // A Kassen-ID of blanks only is reported as missing, not as invalid.
        QTest::newRow("empty") << "  " << RksvText::kassenIdMissing;
    }
    void kassenIdWithBlankOrUnderscoreIsRefused() {
        QFETCH(QString, kassenId);
        QFETCH(QString, message);
        Till t;
        RksvCardState card = t.readyCard();
        card.kassenId = kassenId;
        try {
            t.bookSigned(card, 1, 0, kNone, kNone, RksvReceiptKind::Start);
            QFAIL("signed with an unusable Kassen-ID");
        } catch (const PosError& e) {
            QCOMPARE(e.message(), message);
        }
        // Nothing was booked before, so the table must still be empty.
        QCOMPARE(fiscalRowCount(t), 0);
    }

    // The official test vectors: the till's encryption gives the published turnover fields, and
    // the Kassen-ID's chaining value, the till's and the tool's, is the published one.
    void turnoverVectors() {
        // TEST_DATA_DIR is a compile-time path to the test data folder.
        QFile file(QStringLiteral(TEST_DATA_DIR "/turnover-vectors.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject v = QJsonDocument::fromJson(file.readAll()).object();
        const QString kassenId = v.value("kassen_id").toString();
        const QString key = v.value("base64AesKey").toString();
        Till t;
        // The till's own chaining value and the value computed through the tool must both equal
        // the vectors' first-receipt value.
        QCOMPARE(Rksv::chainValueOf(kassenId), v.value("chain_first_receipt").toString());
        QCOMPARE(Rksv::chainValue(t.tool(), kassenId), v.value("chain_first_receipt").toString());
        const QJsonArray receipts = v.value("receipts").toArray();
        // Guards against a truncated or empty vector file that would make the loop prove nothing.
        QVERIFY(receipts.size() > 50);
        for (const QJsonValue& value : receipts) {
            const QJsonObject r = value.toObject();
            const QString nr = r.value("belegnummer").toString();
            const qint64 turnover = r.value("turnover_after_cents").toInteger();
            const QString expected = r.value("recomputed_8").toString();
            // Encryption depends on the key, counter, Kassen-ID and receipt number; it must give
            // the published field, and decrypting it must give the counter back.
            QCOMPARE(Rksv::encryptTurnoverCounter(key, turnover, kassenId, nr), expected);
            QCOMPARE(decryptCounter(key, kassenId, nr, expected), std::optional<qint64>(turnover));
            const QString type = r.value("type").toString();
            // Training and cancellation receipts are left out of comparing the vectors' field 10
            // with the encrypted counter.
            if (type != QLatin1String("TRAINING_BELEG") && type != QLatin1String("STORNO_BELEG"))
                QCOMPARE(r.value("field10_open_8byte").toString(), expected);
        }
    }

    // The counters of the vectors follow from their receipts' amounts, each taken as the double a
    // till holds (505,01 and the like are not exact in binary): sales and the vectors' cancellations
    // add their amount, training receipts add nothing.
    void turnoverCountersOfTheVectors() {
        QFile file(QStringLiteral(TEST_DATA_DIR "/turnover-vectors.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray receipts =
            QJsonDocument::fromJson(file.readAll()).object().value("receipts").toArray();
        // Starts from 0 and runs the whole sequence, so one wrong step makes every later counter
        // differ.
        qint64 counter = 0;
        int counted = 0;
        for (const QJsonValue& value : receipts) {
            const QJsonObject r = value.toObject();
            const QString type = r.value("type").toString();
            const double amount =
                type == QLatin1String("TRAINING_BELEG") ? 0.0 : r.value("amount_cents").toInteger() / 100.0;
            counter = Rksv::newTurnoverCounter(counter, amount);
            QCOMPARE(counter, r.value("turnover_after_cents").toInteger());
            if (amount != 0) ++counted;
        }
        // Ensures enough receipts had a non-zero amount for the check to test the summing.
        QVERIFY(counted > 30);
    }
};

// Runs the test class without a GUI application.
QTEST_GUILESS_MAIN(TestRksvChain)
#include "tst_rksv_chain.moc"
