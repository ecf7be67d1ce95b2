// The DEP export for the tax office and the dump of the sale rows.
#include "RksvDepExport.h"
#include "RksvMessages.h"
#include "RksvTestSupport.h"
#include "Sql.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QtTest>

using namespace RksvTest;

namespace {
// Four zero amounts, passed as both the tax split and the net split of zero-value receipts.
const std::array<double, 4> kNone{};
// The booking day of every test; the default period covers just this day.
const QDate kDay(2024, 3, 1);

// Both ends default to kDay, so a call without arguments asks for a one-day export; the period
// test widens it by passing the next day as the to-day.
RksvDepPeriod dayPeriod(const QDate& from = kDay, const QDate& to = kDay) {
    RksvDepPeriod p;
    p.from = from;
    p.to = to;
    return p;
}

// A receipt row with made-up signature columns.
void insertSigned(Till& t, int nr, const QDateTime& at, const QString& cert, const QString& ca,
                  const QString& jws, int rows = 1, int zahlungsart = 0, int kassa = 1) {
    // The row has a gross of 1.0, split into 0.17 tax and 0.83 net in the first rate slot, so
    // every row made here has the same amounts.
    const RksvReceiptRef ref =
        t.insertReceipt(nr, at, 1.0, {0.17, 0, 0, 0}, {0.83, 0, 0, 0}, rows, zahlungsart, kassa);
    // The numeric argument grows with the receipt number (receipt 3 gives 300), and every row gets
    // the same code text; only cert, CA and JWS differ between test rows.
    Rksv::storeSignature(t.db(), ref, nr * 100, QStringLiteral("_R1-AT100_code"), jws, ca, cert);
}

// An unreadable or missing file gives an empty array, so a failed export shows up as failed
// comparisons later on rather than as a crash.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records of a ";"-separated text with "…" around text fields ("" inside is one quote).
QList<QStringList> parseCsv(const QString& text) {
    // A record ends only at a CR LF outside quotes, so a CR LF inside a quoted field stays in that
    // field; text after the last CR LF is never added, so the file must end in CR LF for its last
    // record to count.
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote, and the second one is skipped.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            fields << field;
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            fields << field;
            records << fields;
            fields.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Any field or fields still open at the end are dropped, as explained above.
    return records;
}
} // namespace

class TestRksvDep : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The exact layout; groups follow the booking order, each group's last receipt has no comma,
    // and the texts are valid JSON strings whatever they hold.
    void layoutAndEscaping() {
        // Receipts 1 and 2 share certificate and CA, so they form the first group, and receipt 3
        // starts a second one. The certificate text holds a quote, a backslash and a CR LF to test
        // escaping.
        Till t;
        const QDateTime at(kDay, QTime(10, 0));
        insertSigned(t, 1, at, "CERT\"B\\1\r\nzweite Zeile", "CA-B", "jws1", 2);
        insertSigned(t, 2, at.addSecs(60), "CERT\"B\\1\r\nzweite Zeile", "CA-B", "jws2");
        insertSigned(t, 3, at.addSecs(120), "CERT-A für", "CA-A", "jws3");
        // The result must hold a value even though the texts are unusual.
        const auto text = RksvDep::buildExport(t.db(), dayPeriod());
        QVERIFY(text);
        const QByteArray expected = "{ \"Belege-Gruppe\": [\r\n"
                                    "     {\r\n"
                                    "      \"Signaturzertifikat\":\"CERT\\\"B\\\\1zweite Zeile\",\r\n"
                                    "      \"Zertifizierungsstellen\":[\"CA-B\"],\r\n"
                                    "      \"Belege-kompakt\":[\r\n"
                                    "                       \"jws1\",\r\n"
                                    "                       \"jws2\"\r\n"
                                    "                       ]\r\n"
                                    "      },\r\n"
                                    "     {\r\n"
                                    "      \"Signaturzertifikat\":\"CERT-A f\\u00fcr\",\r\n"
                                    "      \"Zertifizierungsstellen\":[\"CA-A\"],\r\n"
                                    "      \"Belege-kompakt\":[\r\n"
                                    "                       \"jws3\"\r\n"
                                    "                       ]\r\n"
                                    "      }\r\n"
                                    "                   ]\r\n"
                                    "}\r\n";
        QCOMPARE(*text, expected);
        QJsonParseError error;
        // Parsing the bytes back shows the escaping gives valid JSON and that the certificate
        // returns without its CR LF.
        const QJsonDocument doc = QJsonDocument::fromJson(*text, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.object()
                     .value("Belege-Gruppe")
                     .toArray()
                     .at(0)
                     .toObject()
                     .value("Signaturzertifikat")
                     .toString(),
                 QStringLiteral("CERT\"B\\1zweite Zeile"));
    }

    // The period of the closings list: from the start of the from-day to the start of the day
    // after the to-day; the register range; every payment type; only signed receipts.
    void periodRegistersAndPaymentTypes() {
        // Receipt 1 is one second before the start and is left out; receipt 2 at 00:00 of the
        // from-day is in. Receipt 3 on register 2 and unsigned receipt 5 are left out, while
        // receipt 4 with payment type 5 is in. Receipt 6 at 23:59:59 of the to-day is in, and
        // receipt 7 at the start of the day after is out.
        Till t;
        const QString c = QStringLiteral("CERT");
        insertSigned(t, 1, QDateTime(kDay.addDays(-1), QTime(23, 59, 59)), c, "CA", "before");
        insertSigned(t, 2, QDateTime(kDay, QTime(0, 0)), c, "CA", "first-moment");
        insertSigned(t, 3, QDateTime(kDay, QTime(12, 0)), c, "CA", "other-register", 1, 0, 2);
        insertSigned(t, 4, QDateTime(kDay, QTime(13, 0)), c, "CA", "paid-otherwise", 1, 5);
        t.insertReceipt(5, QDateTime(kDay, QTime(14, 0)), 3.0, {0.5, 0, 0, 0}, {2.5, 0, 0, 0}); // unsigned
        insertSigned(t, 6, QDateTime(kDay.addDays(1), QTime(23, 59, 59)), c, "CA", "last-moment");
        insertSigned(t, 7, QDateTime(kDay.addDays(2), QTime(0, 0)), c, "CA", "after");
        const auto text = RksvDep::buildExport(t.db(), dayPeriod(kDay, kDay.addDays(1)));
        QVERIFY(text);
        const QJsonArray groups = QJsonDocument::fromJson(*text).object().value("Belege-Gruppe").toArray();
        // All kept receipts share one certificate and CA, so there is exactly one group.
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups[0].toObject().value("Belege-kompakt").toArray(),
                 QJsonArray({"first-moment", "paid-otherwise", "last-moment"}));
    }

    // The only receipt on the day is unsigned; the signed one lies on the next day, outside the
    // one-day period.
    void unsignedPeriodExportsNothing() {
        Till t;
        t.insertReceipt(1, QDateTime(kDay, QTime(10, 0)), 3.0, {0.5, 0, 0, 0}, {2.5, 0, 0, 0}, 2);
        insertSigned(t, 2, QDateTime(kDay.addDays(1), QTime(10, 0)), "CERT", "CA", "next-day");
        // Registers the one message this export is expected to show.
        t.prompter().expectMessage();
        QCOMPARE(RksvDep::exportForTaxOffice(t.db(), dayPeriod()), QString());
        QCOMPARE(t.prompter().shown(), QStringList{"keine Daten für Export!"});
        // Nothing is written when there is no data.
        QVERIFY(!QFile::exists(RksvDep::exportPath(dayPeriod())));
    }

    // Receipts signed with two cards: two groups in booking order, each signature verifies with its
    // group's certificate, each chaining value matches its predecessor and every encrypted counter
    // decrypts with the one key of the register to the running total: a new card keeps the key.
    void twoCardsGiveTwoVerifiableGroups() {
        Till t;
        // The ready card's key is kept so every counter can be decrypted with it later, including
        // those signed after the card change.
        RksvCardState card = t.readyCard();
        const QString firstKey = card.userKey;
        // A start receipt with zero amounts; its counter decrypts to 0.
        t.bookSigned(card, 1, 0, kNone, kNone, RksvReceiptKind::Start);
        t.clock().set(QDateTime(kDay, QTime(13, 0)));
        // 23.0 raises the running total to 2300, in hundredths.
        t.bookSigned(card, 2, 23.0, {2.0, 1.0, 0, 0}, {10.0, 10.0, 0, 0}, RksvReceiptKind::Normal, 2);

        // a new card in the reader: "neue Karte", restart
        t.prompter().expectMessage();
        // The message of "neue Karte" is the one expected above.
        RksvNewCard(card, t.dm());
        t.useCard(QStringLiteral("zweite"));
        RecordingStartupHost host;
        // The checks refill the card fields from the second card, but the register key stays the
        // same.
        QCOMPARE(RunRksvCardChecks(true, card, t.tool(), host, t.dm()), RksvStartResult::Ready);
        QCOMPARE(card.userKey, firstKey);
        t.clock().set(QDateTime(kDay, QTime(14, 0)));
        // 12.5 brings the total to 2300 + 1250 = 3550.
        t.bookSigned(card, 3, 12.5, {2.083, 0, 0, 0}, {10.42, 0, 0, 0});
        // The cancellation takes 1250 off again, back to 2300.
        t.bookSigned(card, 4, -12.5, {-2.083, 0, 0, 0}, {-10.42, 0, 0, 0}, RksvReceiptKind::Cancellation);
        t.bookSigned(card, 5, 0, kNone, kNone); // month receipt

        t.prompter().expectMessage();
        const QString path = RksvDep::exportForTaxOffice(t.db(), dayPeriod());
        // The file name carries the from-date and to-date of the period and lies in the
        // Sicherungen folder.
        QCOMPARE(path, t.folder().file("Sicherungen/DEPExport01.03.2024-01.03.2024.json"));
        QCOMPARE(t.prompter().shown().last(),
                 "Exportdatei DEPExport befindet sich im Ordner " + t.folder().path() + "Sicherungen!");
        const QJsonArray groups =
            QJsonDocument::fromJson(fileBytes(path)).object().value("Belege-Gruppe").toArray();
        QCOMPARE(groups.size(), 2);

        // Running totals in hundredths, one per receipt in booking order: 0, 2300, 3550, 2300,
        // 2300.
        const QList<qint64> totals{0, 2300, 3550, 2300, 2300};
        // The first receipt chains from the Kassen-ID; each later one chains from the JWS before
        // it, across the group boundary.
        QString previous = QStringLiteral("KASSE-1");
        int n = 0;
        for (int g = 0; g < 2; ++g) {
            const QJsonObject group = groups[g].toObject();
            const QString cert = group.value("Signaturzertifikat").toString();
            const QJsonArray receipts = group.value("Belege-kompakt").toArray();
            QCOMPARE(receipts.size(), g == 0 ? 2 : 3);
            for (const QJsonValue& v : receipts) {
                const QString jws = v.toString();
                QVERIFY2(verifyJws(jws, cert), qPrintable(QString::number(n)));
                // The payload's "_"-separated fields: index 12 holds the chaining value, and
                // indices 3 and 10 go into counter decryption.
                const QStringList f = jwsPayload(jws).split('_');
                QCOMPARE(f.value(12), expectedChainValue(previous));
                // A counter field equal to U1RP is not decrypted.
                if (f.value(10) != QLatin1String("U1RP"))
                    QCOMPARE(decryptCounter(firstKey, "KASSE-1", f.value(3), f.value(10)),
                             std::optional<qint64>(totals[n]));
                previous = jws;
                ++n;
            }
        }
        // Two receipts in the first group and three in the second.
        QCOMPARE(n, 5);
        QVERIFY(groups[0].toObject().value("Signaturzertifikat") !=
                groups[1].toObject().value("Signaturzertifikat"));
    }

    // Every sale row, newest first; a ";" or a quote in a text cannot shift a column.
    void saleRowDump() {
        Till t;
        // An empty table gives an empty path and writes no file.
        QCOMPARE(RksvDep::dumpSaleRows(t.db()), QString()); // nothing to dump
        QVERIFY(!QFile::exists(RksvDep::saleRowDumpPath()));

        const QString name =
            QStringLiteral("Grüner \"Veltliner\"; Kärnten, 0,25 l Glas vom Faß!!"); // 50 characters
        // The length is checked so the text is known to reach the dump whole.
        QCOMPARE(name.size(), 50);
        Row a;
        a.id = 1;
        a.barverkaufNr = 1;
        a.erfassung = QDateTime(kDay, QTime(9, 5, 7));
        a.total = 1234.5;
        a.hinweis = name;
        t.insertRow(a);
        // A copy of a that differs only in id, number, total and a text holding a CR LF.
        Row b = a;
        b.id = 2;
        b.barverkaufNr = 2;
        b.total = -0.5;
        b.hinweis = QStringLiteral("zwei\r\nZeilen");
        t.insertRow(b);

        const QString path = RksvDep::dumpSaleRows(t.db());
        // The dump has a fixed name in the Sicherungen folder.
        QCOMPARE(path, t.folder().file("Sicherungen/DEP_131.csv"));
        const QByteArray bytes = fileBytes(path);
        // ü is the single byte 0xFC, not UTF-8.
        QVERIFY(bytes.contains("Gr\xfcner")); // Windows-1252
        QStringDecoder cp1252("Windows-1252");
        const QList<QStringList> records = parseCsv(cp1252(bytes));
        // One header and two rows: the CR LF inside b's quoted Hinweis does not split its record.
        QCOMPARE(records.size(), 3);
        const QStringList header = records[0];
        QVERIFY(header.contains("ID_Barverkaufspositionen") && header.contains("JWSSignatur"));
        // Equal field counts show that the ";" in a's name did not add a column.
        for (const QStringList& r : records)
            QCOMPARE(r.size(), header.size());
        // Looks up a field by its header name; row 1 is the first data record after the header.
        const auto col = [&](int row, const char* column) { return records[row][header.indexOf(column)]; };
        QCOMPARE(col(1, "ID_Barverkaufspositionen"), QStringLiteral("2")); // newest first
        QCOMPARE(col(1, "Hinweis"), QStringLiteral("zwei\r\nZeilen"));
        // Decimal comma, and a negative value keeps its sign.
        QCOMPARE(col(1, "BarBetrag"), QStringLiteral("-0,5"));
        QCOMPARE(col(2, "Hinweis"), name);
        // A dot groups the thousands: 1234.5 is written 1.234,5.
        QCOMPARE(col(2, "BarBetrag"), QStringLiteral("1.234,5"));
        QCOMPARE(col(2, "Erfassung"), QStringLiteral("01.03.2024 09:05:07"));
        QCOMPARE(col(2, "Menge"), QStringLiteral("1"));
        QCOMPARE(col(2, "MWSTBBetrag"), QStringLiteral("0")); // zero values are written
        QCOMPARE(col(2, "Tagesabrechnung"), QString());       // no value: empty
        QCOMPARE(col(2, "JWSSignatur"), QStringLiteral("A"));
        // text fields are quoted, numbers and dates are not
        QVERIFY(bytes.contains(";\"A\";"));
        QVERIFY(bytes.contains(";1.234,5;"));
        // The last record ends in CR LF, which parseCsv needs in order to count it.
        QVERIFY(bytes.endsWith("\r\n"));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRksvDep)
#include "tst_rksv_dep.moc"
