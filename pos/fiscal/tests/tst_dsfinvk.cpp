// The DSFinV-K export over receipts written and closed the way booking and the daily closing write
// them: the files read back as the auditor's import reads them (Windows-1252, ";", CR LF, quoted
// texts), their index.xml checked against its DTD and against the files' header lines.
#include "CashBook.h"
#include "ClosingFixture.h"
#include "DbHelpers.h"
#include "DsfinvkCashMovements.h"
#include "DsfinvkExport.h"
#include "DsfinvkFormat.h"
#include "DsfinvkLayout.h"
#include "FiscalStep.h"
#include "MainWindowSettings.h"
#include "ReceiptActions.h"
#include "WindowSettings.h"
#include "kassensichv/ProcessData.h"
#include "kassensichv/TseOutage.h"
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtTest>
#include <functional>

namespace {
using Rows = QList<QStringList>;

const QString Location = DailyClosing::LocationText(
    QStringLiteral("Gasthof Zur Post"), QStringLiteral("Hauptstr. 1"), QStringLiteral("80331"),
    QStringLiteral("80331 München"), QStringLiteral("DE129273398"), QStringLiteral("KASSE1"),
    QStringLiteral("143/123/45678"));

// A file as the import reads it: records split at CR LF outside quotes, fields at ";" outside
// quotes, quotes removed and doubled quotes made single. endsWithBreak tells whether every
// record, the last included, ends with CR LF.
struct CsvFile {
    QStringList header;
    Rows rows;
    bool endsWithBreak = false;
    bool cleanBreaks = true; // no CR or LF outside quotes but as CR LF
};

// Decodes the bytes as Windows-1252, then walks the text one character at a time, with a flag that
// says whether it is inside quotes. Example: the bytes `a;"b""c"` followed by CR LF give one
// record ["a", "b\"c"] with endsWithBreak true. An empty input gives no header, no rows and
// endsWithBreak true.
CsvFile parseCsv(const QByteArray& bytes) {
    // Windows-1252 is how the import reads the files, so a byte written in another encoding shows
    // up as different characters here and the text comparisons fail.
    const QString text = QStringDecoder("Windows-1252").decode(bytes);
    CsvFile out;
    Rows records;
    QStringList fields;
    QString field;
    // quoted is true between an opening and a closing quote. inRecord is true once any character
    // of the current record has been read, so a last record without CR LF is still kept.
    bool quoted = false, inRecord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A doubled quote inside quotes stands for one quote character, so the second one is
            // skipped. For example `"18"" Pizza"` reads as `18" Pizza`.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                // Inside quotes, ";", CR and LF are text of the field; they do not split anything.
                field += c;
            }
            continue;
        }
        // Any character outside quotes starts a record, the opening quote included.
        inRecord = true;
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            fields << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            fields << field;
            records << fields;
            fields.clear();
            field.clear();
            inRecord = false;
            ++i;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            out.cleanBreaks = false;
        } else {
            field += c;
        }
    }
    // A file whose last record lacks CR LF keeps that record. The missing break shows only in
    // endsWithBreak.
    out.endsWithBreak = !inRecord;
    if (inRecord) records << (fields << field);
    // The first record is the header, so a file that holds only a header gives empty rows.
    if (!records.isEmpty()) out.header = records.takeFirst();
    out.rows = records;
    return out;
}

// A ClosingFixture set up for an export of 1 to 10 March 2024, with group 91 and three articles.
// Tests book receipts, call close(), then run() the export and read its files back through csv()
// or rows().
struct DsfinvkFixture : ClosingFixture {
    // Counts the messages the export shows. expectMessage() announces each one, shown() lists them
    // in order, and unexpected() holds the messages that were not announced.
    ScriptedPrompter prompter;
    // The folder the export writes to and that bytes(), csv() and exists() read from.
    QString exportDir = folder.file(QStringLiteral("Finanzpruefung"));
    DsfinvkExportSettings settings;

    DsfinvkFixture() {
        settings.kassenSichVOn = true;
        settings.folder = exportDir;
        settings.from = QDate(2024, 3, 1);
        settings.to = QDate(2024, 3, 10);
        // The blanks around the client ID and the TSE serial are there on purpose. The exported
        // rows show "KASSE1" and "8e2f00aa" trimmed.
        settings.clientId = QStringLiteral(" KASSE1 ");
        settings.tseSerial = QStringLiteral(" 8e2f00aa ");
        settings.tseAlgorithm = QStringLiteral("ecdsa-plain-SHA384");
        // The CR LF inside the public key is dropped on export: tse.csv holds "BHhWQk0=".
        settings.tsePublicKey = QStringLiteral("BHhW\r\nQk0=");
        settings.tseCertificate = QStringLiteral("MIIB");
        // Every line booked on A1 to A3 exports 91 and "Getränke" as its group fields, and "Stk"
        // or "l" as its unit.
        addGroup(91, QStringLiteral("Getränke"));
        addArticle(QStringLiteral("A1"), QStringLiteral("Helles 0,5"), 91, QStringLiteral("Stk"));
        addArticle(QStringLiteral("A2"), QStringLiteral("Apfelschorle"), 91, QStringLiteral("l"));
        addArticle(QStringLiteral("A3"), QStringLiteral("Brezn"), 91, QStringLiteral("Stk"));
    }

    // Runs the export expecting exactly one message, and returns it.
    QString run() {
        // Announces exactly one message. Tests that expect more messages, such as rollback
        // notices, announce the extra ones before calling run(). An empty string comes back if
        // nothing was shown.
        prompter.expectMessage();
        // With no progress object; progressFollowsEachFile passes one itself.
        DsfinvkExport::Run(dm.db(), settings, nullptr);
        return prompter.shown().isEmpty() ? QString() : prompter.shown().last();
    }
    // Closes the open receipts of a register at the given time with the location text.
    void close(int kassa, const QDateTime& at, const QString& location = Location) {
        // Every call closes the open receipts of the register at the given time. In these tests
        // the closings are numbered 1, 2, … in the order they are made, and that number becomes
        // Z_NR.
        DailyClosing(dm).CloseRegister(1, kassa, CashFigures{}, location, at);
    }
    void setFiscal(int nr, const QString& qrText, const QString& start = QString(),
                   const QString& end = QString()) {
        // Writes the QR text, TSE start time and TSE end time into the receipt's columns. The
        // start and end show up in transactions.csv, and the QR text decides the fields of
        // transactions_tse.csv.
        Sql::run(dm.db(),
                 QStringLiteral(
                     "update BarverkaeufeGastro set JWSString = :q, hashTransactionItems = :s, sig = :e "
                     "where Barverkauf_nr = :nr"),
                 {{":q", qrText}, {":s", start}, {":e", end}, {":nr", nr}});
    }
    // A deposit or withdrawal the staff enter at a time, as the cash-book page saves it.
    int addCashEntry(CashEntryKind kind, const QString& reason, double amount, double rate,
                     const QDateTime& at) {
        // Each entry gets the next number Q-1, Q-2, … from entries. That number shows as the last
        // field of its transactions.csv row. The returned id becomes its BON_ID, as in "KB"
        // followed by the id.
        const int id = CashBook(dm).AddManualEntry(
            1, 20240101, ManualCashEntry{kind, QStringLiteral("Q-%1").arg(++entries), reason, rate, amount},
            at);
        return id;
    }
    // Starts at 0, so the first entry of a test is Q-1.
    int entries = 0;
    // A missing or unreadable file gives an empty array, the same as an empty file. guards relies
    // on that when it checks a stale file that was created empty.
    QByteArray bytes(const QString& file) const {
        QFile f(QDir(exportDir).filePath(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    CsvFile csv(const QString& file) const { return parseCsv(bytes(file)); }
    Rows rows(const QString& file) const { return csv(file).rows; }
    bool exists(const QString& file) const { return QDir(exportDir).exists(file); }

    // Receipt 1: three lines on slots A and B, cash; receipt 2: a cancellation of -3, card.
    void bookTwoReceipts(int kassa = 1) {
        Receipt r;
        r.kassa = kassa;
        r.nummer = 1;
        r.amounts.gross = 10.7;
        r.amounts.vat = {1.2, 0.21, 0, 0};
        r.amounts.net = {6.3, 2.99, 0, 0};
        // The A2 price of 2.349 comes out as 2.350 in lines.csv, because prices are rounded to
        // cents before they are written with three decimals.
        r.lines = {Line{QStringLiteral("A1"), 1.5, 4.2, 0, 19}, Line{QStringLiteral("A2"), 1, 2.349, 0, 7},
                   Line{QStringLiteral("A3"), 1, 1.5, 0, 19}};
        addReceipt(r);
        Receipt c;
        c.kassa = kassa;
        c.nummer = 2;
        c.zahlungsart = 1;
        // One minute later than receipt 1, so the two receipts are exported in booking order.
        c.erfassung = r.erfassung.addSecs(60);
        c.amounts = slotA(-3, -0.48);
        c.lines = {Line{QStringLiteral("A3"), -2, 1.5, 0, 19}};
        addReceipt(c);
    }
};

// A plain split is enough here because header lines hold no quoted names.
QStringList fieldsOf(const QString& header) {
    return header.split(QLatin1Char(';'));
}

// Drops the first `from` fields of each row before joining. With 3, for example, the client ID,
// closing time and Z_NR are left out.
QStringList joined(const Rows& rows, int from = 0) {
    QStringList out;
    for (const QStringList& r : rows)
        out << r.mid(from).join(QLatin1Char(';'));
    return out;
}

// What an auditor reconciles per closing (Z_NR): the payments of the closing (payment.csv), its
// business cases, its receipts and its recorded total agree; so do its cash (cash_per_currency.csv),
// its cash payments and its recorded cash total. And no key is there twice. Receipts booked in
// training (BON_TYP "AVTraining") are exported one by one but are in no closing's sums.
void checkClosingsAgree(const DsfinvkFixture& f) {
    // Collects every key that appears more than once, across all files checked.
    QStringList twice;
    // Holds the BON_IDs (column 3) of receipts whose BON_TYP (column 5) is "AVTraining".
    QSet<QString> training;
    for (const QStringList& row : f.rows(QStringLiteral("transactions.csv")))
        if (row.value(5) == QLatin1String("AVTraining")) training.insert(row.value(3));
    // Builds the key of each row from its first keyColumns fields, noting any key already seen. It
    // then adds the amountColumn value per Z_NR (column 2), for the rows that `take` accepts, or
    // for every row if `take` is empty.
    auto sums = [&](const QString& file, int amountColumn, int keyColumns,
                    const std::function<bool(const QStringList&)>& take = {}) {
        QMap<QString, double> sum;
        QSet<QString> keys;
        for (const QStringList& row : f.rows(file)) {
            const QString key = row.mid(0, keyColumns).join(QLatin1Char('|'));
            if (keys.contains(key)) twice << file + QStringLiteral(": ") + key;
            keys.insert(key);
            // Only these two files carry a BON_ID in column 3. Training rows are skipped after
            // their key has been checked for duplicates, so they still count there.
            const bool perReceipt =
                file == QLatin1String("transactions.csv") || file == QLatin1String("datapayment.csv");
            if (perReceipt && training.contains(row.value(3))) continue;
            if (!take || take(row)) sum[row.at(2)] += row.at(amountColumn).toDouble();
        }
        // Rounding to cents makes exact comparison possible: a sum such as 10.70 + -3.00 can come
        // out a little below 7.70 as a double.
        for (double& v : sum)
            v = RoundToCents(v);
        return sum;
    };
    // In payment.csv the key is the three closing fields plus the two payment-type fields, and the
    // amount is column 5.
    const QMap<QString, double> payments = sums(QStringLiteral("payment.csv"), 5, 5);
    // Only cash payments, the rows whose type is "Bar", count toward the closing's cash.
    const QMap<QString, double> cash = sums(QStringLiteral("payment.csv"), 5, 5, [](const QStringList& r) {
        return r.at(3) == QLatin1String("Bar");
    });
    // The key runs through the VAT key (column 6), so a business case appears at most once per
    // rate. Column 7 is its gross amount.
    const QMap<QString, double> cases = sums(QStringLiteral("businesscases.csv"), 7, 7);
    const QMap<QString, double> receipts = sums(QStringLiteral("transactions.csv"), 13, 4);
    const QMap<QString, double> paid = sums(QStringLiteral("datapayment.csv"), 8, 6);
    const QMap<QString, double> perCurrency = sums(QStringLiteral("cash_per_currency.csv"), 4, 4);
    // cashpointclosing.csv has one row per closing: column 14 holds the closing's total and column
    // 15 its cash.
    const QMap<QString, double> recorded = sums(QStringLiteral("cashpointclosing.csv"), 14, 3);
    const QMap<QString, double> recordedCash = sums(QStringLiteral("cashpointclosing.csv"), 15, 3);
    // These files are read only to find duplicate keys; their sums are not used.
    sums(QStringLiteral("lines.csv"), 17, 5);
    sums(QStringLiteral("transactions_vat.csv"), 5, 5);
    sums(QStringLiteral("references.csv"), 3, 6);
    sums(QStringLiteral("vat.csv"), 4, 4);
    QVERIFY2(twice.isEmpty(), qPrintable(twice.join(QLatin1Char('\n'))));
    // Without at least one recorded closing the loop below would check nothing.
    QVERIFY(!recorded.isEmpty());
    for (auto it = recorded.cbegin(); it != recorded.cend(); ++it) {
        const QString& z = it.key();
        // value() gives 0 for a closing missing from a file, so a closing absent from any of these
        // files fails unless its total is 0.
        QCOMPARE(payments.value(z), it.value());
        QCOMPARE(cases.value(z), it.value());
        QCOMPARE(receipts.value(z), it.value());
        QCOMPARE(paid.value(z), it.value());
        QCOMPARE(perCurrency.value(z), recordedCash.value(z));
        QCOMPARE(cash.value(z), recordedCash.value(z));
    }
}
} // namespace

// Each private slot is one test, and QtTest runs them in the order they are declared. A slot
// ending in _data supplies the rows for the slot of the same name without it.
class TestDsfinvk : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formats_data();
    void formats();
    void items_data();
    void items();
    void periodWithoutClosingsGivesHeadersOnly();
    void guards_data();
    void guards();
    void receiptOfThreeLinesAndACancellation();
    void linesOutliveTheirArticle_data();
    void linesOutliveTheirArticle();
    void tseFields_data();
    void tseFields();
    void registerFilterOnlyForThePerRegisterFiles();
    void closingAddress_data();
    void closingAddress();
    void cashMovementBusinessCases_data();
    void cashMovementBusinessCases();
    void cashMovementsArePaidInCashInTheirClosing();
    void cashMovementsTheTseSignedHaveTheirTseRows();
    void counterReceiptsReferToTheReceiptTheyCancel();
    void cancellingAClosedDaysReceiptLeavesThatClosingAsItWas();
    void paymentFilterOfTheClosingsPageIsIgnored();
    void trainingReceiptsAreExportedOutsideTheClosingsSums();
    void vatRates();
    void progressFollowsEachFile();
    void tseMasterData();
    void hostileArticleNames();
    void failingRecordLeavesTheExportIncomplete_data();
    void failingRecordLeavesTheExportIncomplete();
    void everyRowHasItsHeadersFieldsAndIndexDescribesThem();
    void everyFileHasTheTaxonomysColumnsInItsOrder();
    void indexXmlIsValidAgainstTheDtd();
};

// Amounts print with a fixed number of decimals. A negative value that rounds to zero prints
// without a minus sign, so -0.001 gives "0.00". Quantity3 rounds to cents first, so 2.349 gives
// "2.350". Text is put in quotes only when it holds ";", a quote or a line break, and quotes
// inside it are doubled. A character outside Windows-1252 becomes one "?", even an emoji that
// takes two UTF-16 units. A letter followed by a combining mark is first joined into one
// character, "ü".
void TestDsfinvk::formats_data() {
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("expected");
    QTest::newRow("amount") << Dsfinvk::Amount(12.5) << "12.50";
    QTest::newRow("amount negative") << Dsfinvk::Amount(-3) << "-3.00";
    QTest::newRow("amount tiny negative") << Dsfinvk::Amount(-0.001) << "0.00";
    QTest::newRow("amount5") << Dsfinvk::Amount5(8.4) << "8.40000";
    QTest::newRow("amount5 negative") << Dsfinvk::Amount5(-0.48) << "-0.48000";
    QTest::newRow("amount5 tiny negative") << Dsfinvk::Amount5(-0.000001) << "0.00000";
    QTest::newRow("quantity3") << Dsfinvk::Quantity3(1.5) << "1.500";
    QTest::newRow("quantity3 rounds to cents") << Dsfinvk::Quantity3(2.349) << "2.350";
    QTest::newRow("quantity3 negative") << Dsfinvk::Quantity3(-2) << "-2.000";
    QTest::newRow("text plain") << Dsfinvk::TextField(QStringLiteral("Weißbier €")) << "Weißbier €";
    QTest::newRow("text separator") << Dsfinvk::TextField(QStringLiteral("a;b")) << "\"a;b\"";
    QTest::newRow("text quote") << Dsfinvk::TextField(QStringLiteral("18\" Pizza")) << "\"18\"\" Pizza\"";
    QTest::newRow("text line break") << Dsfinvk::TextField(QStringLiteral("a\r\nb")) << "\"a\r\nb\"";
    QTest::newRow("text outside 1252") << Dsfinvk::TextField(QStringLiteral("Tee 🍵 中")) << "Tee ? ?";
    QTest::newRow("text combining mark") << Dsfinvk::TextField(QStringLiteral("Mu\u0308sli")) << "Müsli";
}

void TestDsfinvk::formats() {
    QFETCH(QString, got);
    QFETCH(QString, expected);
    QCOMPARE(got, expected);
}

// Each row gives the exact list that at(0) … at(count − 1) must return for the text. Surrounding
// blanks are trimmed, as in " b " giving "b".
void TestDsfinvk::items_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("trailing separator adds none") << "a; b ;" << QStringList{"a", "b", ""};
    QTest::newRow("last item without separator") << "a;b" << QStringList{"a", "b", ""};
    QTest::newRow("empty item between") << "a;;c" << QStringList{"a", "", "c", ""};
    QTest::newRow("empty text") << "" << QStringList{""};
}

void TestDsfinvk::items() {
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    const Dsfinvk::Items got(text);
    QCOMPARE(got.count(), items.size());
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(got.at(i), items.at(i));
    // Reading one item past the end raises ETestException rather than giving an empty string.
    QVERIFY_THROWS_EXCEPTION(ETestException, got.at(items.size()));
}

// lines.csv and lines_vat.csv are left over from an earlier run. After the export, lines.csv is
// rewritten and lines_vat.csv is gone. The only closing is at 00:00 on 11 March, one day after
// settings.to, so each of the 19 files holds just its header followed by CR LF.
void TestDsfinvk::periodWithoutClosingsGivesHeadersOnly() {
    DsfinvkFixture f;
    // Files of an earlier export, among them one this export no longer writes.
    for (const QString& stale : {QStringLiteral("lines.csv"), QStringLiteral("lines_vat.csv")}) {
        QFile old(QDir(f.exportDir).filePath(stale));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old;data\r\n");
    }
    // Closed receipts outside the period: the day after the last day.
    f.bookTwoReceipts();
    f.close(1, QDateTime(QDate(2024, 3, 11), QTime(0, 0)));

    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);
    QVERIFY(f.prompter.unexpected().isEmpty());
    QVERIFY(!f.exists(QStringLiteral("lines_vat.csv")));
    QCOMPARE(Dsfinvk::Files().size(), 19);
    for (const Dsfinvk::FileLayout& file : Dsfinvk::Files())
        QCOMPARE(f.bytes(file.file), file.header.toLatin1() + "\r\n");
    QVERIFY(f.exists(Dsfinvk::IndexFileName));
    QVERIFY(f.exists(Dsfinvk::DtdFileName));
}

// An open receipt on the booking register stops the export with a message. One on register 2 does
// not. Quotes around the folder path are removed. A missing or empty folder raises an error
// instead of showing a message. /proc stands for a folder that cannot be written to.
void TestDsfinvk::guards_data() {
    QTest::addColumn<bool>("kassenSichV");
    QTest::addColumn<int>("openOnRegister"); // 0: no open receipt
    QTest::addColumn<QString>("folder");     // "<export>" stands for the export folder
    QTest::addColumn<QString>("message");    // shown through the prompter
    QTest::addColumn<QString>("error");      // raised as ETestException
    QTest::newRow("KassenSichV off") << false << 0 << "<export>" << DsfinvkExport::MsgKassenSichVOff << "";
    QTest::newRow("open receipt of the booking register")
        << true << 1 << "<export>" << DsfinvkExport::MsgOpenReceipts << "";
    QTest::newRow("open receipt of another register")
        << true << 2 << "<export>" << DsfinvkExport::MsgDone + "<export>"
        << "";
    QTest::newRow("folder in quotes") << true << 0 << "\"<export>\"" << DsfinvkExport::MsgDone + "<export>"
                                      << "";
    QTest::newRow("missing folder") << true << 0 << "<export>/fehlt"
                                    << "" << DsfinvkExport::MsgNoFolder;
    QTest::newRow("empty folder") << true << 0 << ""
                                  << "" << DsfinvkExport::MsgNoFolder;
    QTest::newRow("read-only folder") << true << 0 << "/proc"
                                      << "" << DsfinvkExport::MsgReadOnlyFolder;
}

// A stale empty lines.csv shows afterwards whether the export wrote to the folder. Only a run that
// ends with MsgDone leaves lines.csv with content and an index file behind. Every other outcome
// leaves the folder as it was.
void TestDsfinvk::guards() {
    QFETCH(bool, kassenSichV);
    QFETCH(int, openOnRegister);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    QFETCH(QString, error);
    DsfinvkFixture f;
    f.settings.kassenSichVOn = kassenSichV;
    f.settings.folder = QString(folder).replace(QStringLiteral("<export>"), f.exportDir);
    message.replace(QStringLiteral("<export>"), f.exportDir);
    // A stale file shows whether the folder was touched.
    QFile stale(QDir(f.exportDir).filePath(QStringLiteral("lines.csv")));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    // The open receipt lies long before the period.
    ClosingFixture::Receipt open;
    open.kassa = openOnRegister;
    open.erfassung = QDateTime(QDate(2023, 1, 2), QTime(12, 0));
    if (openOnRegister) f.addReceipt(open);

    if (!error.isEmpty()) {
        // Error rows must raise their message as ETestException and show nothing through the
        // prompter.
        try {
            DsfinvkExport::Run(f.dm.db(), f.settings, nullptr);
            QFAIL("no error raised");
        } catch (const ETestException& e) {
            QCOMPARE(e.message(), error);
        }
        QVERIFY(f.prompter.shown().isEmpty());
    } else {
        QCOMPARE(f.run(), message);
    }
    const bool written = message.startsWith(DsfinvkExport::MsgDone);
    QCOMPARE(f.bytes(QStringLiteral("lines.csv")).isEmpty(), !written);
    QCOMPARE(f.exists(Dsfinvk::IndexFileName), written);
}

void TestDsfinvk::receiptOfThreeLinesAndACancellation() {
    DsfinvkFixture f;
    f.bookTwoReceipts();
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 5, 9)));
    f.setFiscal(1, QStringLiteral("A"), QStringLiteral("2024-03-10T18:00:01.000Z"),
                QStringLiteral("2024-03-10T18:00:02.000Z"));
    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);

    const QString z = QStringLiteral("KASSE1;2024-03-10T23:05:09;1;");
    // This lambda hides the namespace-level joined and keeps every field of each row.
    auto joined = [](const Rows& rows) {
        QStringList out;
        for (const QStringList& r : rows)
            out << r.join(QLatin1Char(';'));
        return out;
    };
    QCOMPARE(joined(f.rows(QStringLiteral("lines.csv"))),
             (QStringList{z + "1;1;;Helles 0,5;1;Umsatz;;0;;0;A1;;91;Getränke;1.500;;Stk;4.200",
                          z + "1;2;;Apfelschorle;1;Umsatz;;0;;0;A2;;91;Getränke;1.000;;l;2.350",
                          z + "1;3;;Brezn;1;Umsatz;;0;;0;A3;;91;Getränke;1.000;;Stk;1.500",
                          z + "2;1;;Brezn;1;Umsatz;;0;;0;A3;;91;Getränke;-2.000;;Stk;1.500"}));
    QCOMPARE(
        joined(f.rows(QStringLiteral("transactions.csv"))),
        (QStringList{z + "1;1;Beleg;;1;0;2024-03-10T18:00:01.000Z;2024-03-10T18:00:02.000Z;;;10.70;;;;;;;;;",
                     z + "2;2;Beleg;;1;0;;;;;-3.00;;;;;;;;;"}));
    QCOMPARE(joined(f.rows(QStringLiteral("transactions_vat.csv"))),
             (QStringList{z + "1;1;7.50000;6.30000;1.20000", z + "1;2;3.20000;2.99000;0.21000",
                          z + "2;1;-3.00000;-2.52000;-0.48000"}));
    QCOMPARE(joined(f.rows(QStringLiteral("datapayment.csv"))),
             (QStringList{z + "1;Bar;Bar;EUR;10.70;10.70", z + "2;ECKARTE;ECKARTE;EUR;-3.00;-3.00"}));
    // Receipt 2 has no QR text and still gets its TSE row, as the "booked without TSE" case of
    // tseFields shows.
    QCOMPARE(f.rows(QStringLiteral("transactions_tse.csv")).size(), 2);
    QCOMPARE(
        joined(f.rows(QStringLiteral("cashpointclosing.csv"))),
        (QStringList{z + "2024-03-10;2.0;1;2;Gasthof Zur Post;Hauptstr. 1;80331;München;DE;143/123/45678;"
                         "DE129273398;7.70;10.70"}));
    QCOMPARE(joined(f.rows(QStringLiteral("location.csv"))),
             (QStringList{z + "Gasthof Zur Post;Hauptstr. 1;80331;München;DE;DE129273398"}));
    QCOMPARE(joined(f.rows(QStringLiteral("cashregister.csv"))),
             (QStringList{z + "Velmora;KASSE;KASSE1;Velmora;VELMORA 01.09.2023;EUR;"}));
    QCOMPARE(
        joined(f.rows(QStringLiteral("businesscases.csv"))),
        (QStringList{z + "Umsatz;;;1;4.50000;3.78000;0.72000", z + "Umsatz;;;2;3.20000;2.99000;0.21000"}));
    QCOMPARE(joined(f.rows(QStringLiteral("payment.csv"))),
             (QStringList{z + "Bar;Bar;10.70", z + "ECKARTE;ECKARTE;-3.00"}));
    // The cash of the closing: the card receipt is no cash.
    QCOMPARE(joined(f.rows(QStringLiteral("cash_per_currency.csv"))), (QStringList{z + "EUR;10.70"}));
}

// Every booked line is exported under the text it was booked with (a line of an older release
// without one: the article's name, else its number), whatever became of its article; a line whose
// article or group no longer exists leaves the group fields (and, without article, the unit) empty.
void TestDsfinvk::linesOutliveTheirArticle_data() {
    // Receipts are booked first. If booked is set, the A2 lines get that text; then the register
    // is closed. The change to the article or group comes after the closing, so the export has to
    // take each line's data from the line itself, not from the master data at closing time. The
    // row checked is receipt 1's second line, A2.
    QTest::addColumn<QString>("booked"); // the line's own text; empty: none
    QTest::addColumn<QString>("change"); // "renamed", "article deleted", "group deleted" or ""
    QTest::addColumn<QString>("fields"); // ARTIKELTEXT … EINHEIT of the line
    QTest::newRow("own text, article renamed") << "Apfelschorle 0,4l"
                                               << "renamed"
                                               << "Apfelschorle 0,4l;1;Umsatz;;0;;0;A2;;91;Getränke;1.000;;l";
    QTest::newRow("own text, article deleted") << "Apfelschorle 0,4l"
                                               << "article deleted"
                                               << "Apfelschorle 0,4l;1;Umsatz;;0;;0;A2;;;;1.000;;";
    QTest::newRow("own text, group deleted") << "Apfelschorle 0,4l"
                                             << "group deleted"
                                             << "Apfelschorle 0,4l;1;Umsatz;;0;;0;A2;;;;1.000;;l";
    QTest::newRow("no own text, article renamed") << ""
                                                  << "renamed"
                                                  << "Schorle;1;Umsatz;;0;;0;A2;;91;Getränke;1.000;;l";
    QTest::newRow("no own text, article deleted") << ""
                                                  << "article deleted"
                                                  << "A2;1;Umsatz;;0;;0;A2;;;;1.000;;";
}

void TestDsfinvk::linesOutliveTheirArticle() {
    QFETCH(QString, booked);
    QFETCH(QString, change);
    QFETCH(QString, fields);
    DsfinvkFixture f;
    f.bookTwoReceipts();
    if (!booked.isEmpty())
        Sql::run(f.dm.db(),
                 QStringLiteral("update BarverkaeufeGastro set ArtikelName = :n where Artikel = 'A2'"),
                 {{":n", booked}});
    // The register is closed before the article or group is changed, so the change can affect only
    // the export, not the closing.
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 5, 9)));
    if (change == QLatin1String("renamed"))
        Sql::run(f.dm.db(),
                 QStringLiteral("update Artikelstamm set Name_AR = 'Schorle' where Artikel = 'A2'"));
    if (change == QLatin1String("article deleted"))
        Sql::run(f.dm.db(), QStringLiteral("delete from Artikelstamm where Artikel = 'A2'"));
    if (change == QLatin1String("group deleted"))
        Sql::run(f.dm.db(), QStringLiteral("delete from Artikelgruppen where Artikelgruppe = 91"));
    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);
    const CsvFile lines = f.csv(QStringLiteral("lines.csv"));
    QCOMPARE(lines.rows.size(), 4);
    const QStringList& row = lines.rows.at(1);
    QCOMPARE(row.size(), lines.header.size());
    // Fields 6 to 19 run from the line's text through its unit. Field 20, the price, is the same
    // in every case.
    QCOMPARE(row.mid(6, 14).join(QLatin1Char(';')), fields);
    QCOMPARE(row.at(20), QStringLiteral("2.350"));
}

// QrText builds a QR text from the values given. The two numbers and the signature come back in
// transactions_tse.csv, and the process type comes back as "Kassenbeleg-V1". Text that cannot be
// read as such a QR text gives empty TSE fields and "ohne TSE" as the error note. An outage code
// is exported as it is, cut to 200 characters.
void TestDsfinvk::tseFields_data() {
    QTest::addColumn<QString>("qrText");
    QTest::addColumn<QStringList>("fields"); // TSE_ID … TSE_TA_VORGANGSDATEN
    const QString qr = QrText(
        {QStringLiteral("KASSE1"), ReceiptProcessData({10.7, 0, 0, 0}, 10.7, QStringLiteral("Bar")), 17, 42,
         QStringLiteral("2024-03-10T18:00:01.000Z"), QStringLiteral("2024-03-10T18:00:02.000Z"),
         QStringLiteral("ecdsa-plain-SHA384"), QStringLiteral("MEUCIQD+sig/=="), QStringLiteral("BHhWQk0=")});
    QTest::newRow("signed receipt") << qr
                                    << QStringList{"1",
                                                   "17",
                                                   "2024-03-10T18:00:01.000Z",
                                                   "2024-03-10T18:00:02.000Z",
                                                   "Kassenbeleg-V1",
                                                   "42",
                                                   "MEUCIQD+sig/==",
                                                   "",
                                                   ""};
    QTest::newRow("surrounding blanks") << "  " + qr + "  "
                                        << QStringList{"1",
                                                       "17",
                                                       "2024-03-10T18:00:01.000Z",
                                                       "2024-03-10T18:00:02.000Z",
                                                       "Kassenbeleg-V1",
                                                       "42",
                                                       "MEUCIQD+sig/==",
                                                       "",
                                                       ""};
    // Nine fields, all empty except the eighth, the error note.
    const QStringList without{"", "", "", "", "", "", "", "ohne TSE", ""};
    QTest::newRow("booked without TSE") << "A" << without;
    QTest::newRow("empty") << "" << without;
    // Twenty ";" characters look like the right number of separators but hold no values.
    QTest::newRow("twenty characters") << QString(20, QLatin1Char(';')) << without;
    // Made while the TSE failed: no TSE values, the outage with its cause as the TSE's error note.
    const QString outage = TseOutage::code(QStringLiteral("Fehler worm_transaction_start:2"));
    QTest::newRow("TSE outage") << outage << QStringList{"", "", "", "", "", "", "", outage, ""};
    const QString longCause = TseOutage::Mark + QStringLiteral(": ") + QString(250, QLatin1Char('x'));
    QTest::newRow("TSE outage, long cause")
        << longCause << QStringList{"", "", "", "", "", "", "", longCause.left(200), ""};
}

// Only receipt 1 gets the QR text, so row 0 is checked and its first four fields must name closing
// 1 and receipt 1.
void TestDsfinvk::tseFields() {
    QFETCH(QString, qrText);
    QFETCH(QStringList, fields);
    DsfinvkFixture f;
    f.bookTwoReceipts();
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 0)));
    f.setFiscal(1, qrText);
    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);
    const QStringList row = f.rows(QStringLiteral("transactions_tse.csv")).value(0);
    QCOMPARE(row.mid(0, 4), (QStringList{"KASSE1", "2024-03-10T23:00:00", "1", "1"}));
    QCOMPARE(row.mid(4), fields);
}

// Closing 1 is register 1's, on 9 March, with receipts 1 and 2. Closing 2 is register 2's, on 10
// March, with receipt 3. The table lists the Z_NR of every row in each file. Files with
// per-receipt or per-payment rows hold both closings; cashpointclosing, location, cashregister and
// tse hold closing 1 only.
void TestDsfinvk::registerFilterOnlyForThePerRegisterFiles() {
    DsfinvkFixture f;
    f.bookTwoReceipts(1);
    f.close(1, QDateTime(QDate(2024, 3, 9), QTime(23, 0)));
    ClosingFixture::Receipt other;
    other.kassa = 2;
    other.nummer = 3;
    other.amounts = ClosingFixture::slotA(5, 0.8);
    other.erfassung = QDateTime(QDate(2024, 3, 10), QTime(12, 0));
    f.addReceipt(other);
    f.close(2, QDateTime(QDate(2024, 3, 10), QTime(22, 0)));
    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);

    // Z_NR of each row: closing 1 is register 1's, closing 2 register 2's.
    struct Case {
        QString file;
        QStringList closings;
    };
    // vat.csv lists closing 1 twice because its lines use two rates. cash_per_currency lists each
    // closing once, since both closings took cash.
    const QList<Case> cases{{"lines.csv", {"1", "1", "1", "1", "2"}},
                            {"transactions.csv", {"1", "1", "2"}},
                            {"transactions_tse.csv", {"1", "1", "2"}},
                            {"businesscases.csv", {"1", "1", "2"}},
                            {"payment.csv", {"1", "1", "2"}},
                            {"cash_per_currency.csv", {"1", "2"}},
                            {"cashpointclosing.csv", {"1"}},
                            {"location.csv", {"1"}},
                            {"cashregister.csv", {"1"}},
                            {"tse.csv", {"1"}},
                            {"vat.csv", {"1", "1"}}};
    for (const Case& c : cases) {
        QStringList closings;
        for (const QStringList& row : f.rows(c.file))
            closings << row.value(2);
        // The failure message names the file and the Z_NRs actually found.
        QVERIFY2(closings == c.closings, qPrintable(c.file + ": " + closings.join(',')));
    }
}

// Name, street, postcode, town, country, tax number and VAT ID each in their own field, also for
// closings kept before the postcode and the tax number were (the place then holds both).
void TestDsfinvk::closingAddress_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("closing"); // NAME … USTID of cashpointclosing.csv
    QTest::addColumn<QString>("place");   // LOC_NAME … LOC_USTID of location.csv
    QTest::newRow("as a closing keeps it")
        << Location << "Gasthof Zur Post;Hauptstr. 1;80331;München;DE;143/123/45678;DE129273398"
        << "Gasthof Zur Post;Hauptstr. 1;80331;München;DE;DE129273398";
    QTest::newRow("kept before postcode and tax number")
        << "Gasthof Zur Post;Hauptstr. 1;;80331 München;DE;DE129273398;KASSE1;"
        << "Gasthof Zur Post;Hauptstr. 1;80331;München;DE;;DE129273398"
        << "Gasthof Zur Post;Hauptstr. 1;80331;München;DE;DE129273398";
    QTest::newRow("place without postcode") << "Gasthof;Gasse 2;;Passau;DE;;KASSE1;"
                                            << "Gasthof;Gasse 2;;Passau;DE;;"
                                            << "Gasthof;Gasse 2;;Passau;DE;";
}

// In every case, cashregister.csv also carries "KASSE1" in field 5.
void TestDsfinvk::closingAddress() {
    QFETCH(QString, location);
    QFETCH(QString, closing);
    QFETCH(QString, place);
    DsfinvkFixture f;
    f.bookTwoReceipts();
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 0)), location);
    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);
    QCOMPARE(f.rows(QStringLiteral("cashpointclosing.csv")).value(0).mid(7, 7).join(QLatin1Char(';')),
             closing);
    QCOMPARE(f.rows(QStringLiteral("location.csv")).value(0).mid(3).join(QLatin1Char(';')), place);
    QCOMPARE(f.rows(QStringLiteral("cashregister.csv")).value(0).value(5), QStringLiteral("KASSE1"));
}

// Known reasons, matched after trimming and regardless of letter case, become the GV_TYP with an
// empty GV_NAME. Any other reason becomes "Einzahlung" or "Auszahlung" according to direction,
// with the reason as GV_NAME, and no reason counts as "Auszahlung" when money goes out. Only
// TrinkgeldAG keeps its VAT under key 1: 11.90 at 19% gives 10.00 net and 1.90 VAT. Every other
// movement gets key 5 with net equal to gross and no VAT, whatever rate or contained VAT was
// entered. Money that goes out is negative.
void TestDsfinvk::cashMovementBusinessCases_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("containedVat");
    QTest::addColumn<QString>("fields"); // GV_TYP;GV_NAME;UST_SCHLUESSEL;brutto;netto;USt
    QTest::newRow("private deposit") << "Privateinlage" << 100.0 << 0.0 << 0.0 << 0.0
                                     << "Privateinlage;;5;100.00;100.00;0.00";
    QTest::newRow("private withdrawal, other case of letters")
        << " privatentnahme " << 0.0 << 50.0 << 0.0 << 0.0 << "Privatentnahme;;5;-50.00;-50.00;0.00";
    QTest::newRow("tip paid out to staff")
        << "TrinkgeldAN" << 0.0 << 20.0 << 0.0 << 0.0 << "TrinkgeldAN;;5;-20.00;-20.00;0.00";
    QTest::newRow("tip to the employer carries VAT")
        << "TrinkgeldAG" << 11.9 << 0.0 << 19.0 << 1.9 << "TrinkgeldAG;;1;11.90;10.00;1.90";
    QTest::newRow("money transit never carries VAT")
        << "Geldtransit" << 50.0 << 0.0 << 19.0 << 7.98 << "Geldtransit;;5;50.00;50.00;0.00";
    QTest::newRow("withdrawal: input tax is no turnover")
        << "Auszahlung" << 0.0 << 11.9 << 19.0 << 1.9 << "Auszahlung;;5;-11.90;-11.90;0.00";
    QTest::newRow("own deposit reason")
        << "Kaffeekasse" << 0.29 << 0.0 << 0.0 << 0.0 << "Einzahlung;Kaffeekasse;5;0.29;0.29;0.00";
    QTest::newRow("own withdrawal reason") << "Zitronen vom Markt" << 0.0 << 0.29 << 7.0 << 0.02
                                           << "Auszahlung;Zitronen vom Markt;5;-0.29;-0.29;0.00";
    QTest::newRow("deposit at a rate without key")
        << "Einzahlung" << 11.6 << 0.0 << 16.0 << 1.6 << "Einzahlung;;5;11.60;11.60;0.00";
    QTest::newRow("no reason") << "" << 0.0 << 5.0 << 0.0 << 0.0 << "Auszahlung;;5;-5.00;-5.00;0.00";
}

// The BON_ID is "KB" followed by the first argument, so 7 gives "KB7".
void TestDsfinvk::cashMovementBusinessCases() {
    QFETCH(QString, reason);
    QFETCH(double, in);
    QFETCH(double, out);
    QFETCH(double, rate);
    QFETCH(double, containedVat);
    QFETCH(QString, fields);
    const Dsfinvk::CashMovement m =
        Dsfinvk::MovementOf(7, 3, reason, QStringLiteral("Q-1"), in, out, rate, containedVat);
    QCOMPARE(QStringList({m.gvTyp, m.gvName, m.vatKey, Dsfinvk::Amount(m.gross), Dsfinvk::Amount(m.net),
                          Dsfinvk::Amount(m.vat)})
                 .join(QLatin1Char(';')),
             fields);
    QCOMPARE(m.bonId(), QStringLiteral("KB7"));
}

// Deposits and withdrawals the staff enter belong to the closing that follows them: each is a receipt
// of its own there (lines, transactions, VAT, cash payment), a business case of the closing, and part
// of its payments and of its cash. Sale entries of the cash book are the receipts themselves.
void TestDsfinvk::cashMovementsArePaidInCashInTheirClosing() {
    DsfinvkFixture f;
    f.bookTwoReceipts(); // 10.70 cash, -3.00 card
    f.addCashEntry(CashEntryKind::Deposit, QStringLiteral("Privateinlage"), 100, 0,
                   QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
    f.addCashEntry(CashEntryKind::Withdrawal, QStringLiteral("Zitronen"), 11.9, 19,
                   QDateTime(QDate(2024, 3, 10), QTime(13, 0)));
    f.addCashEntry(CashEntryKind::Deposit, QStringLiteral("TrinkgeldAG"), 2.38, 19,
                   QDateTime(QDate(2024, 3, 10), QTime(14, 0)));
    CashBook(f.dm).AddCashBookSale(1, 20240101, 1, CashBook::SaleReason, ClosingFixture::slotA(10.7, 1.71),
                                   QDateTime(QDate(2024, 3, 10), QTime(19, 0)), 0);
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 5, 9)));
    // The closing's second day: a card receipt and a withdrawal to the bank.
    f.addCashEntry(CashEntryKind::Withdrawal, QStringLiteral("Geldtransit"), 50, 0,
                   QDateTime(QDate(2024, 3, 10), QTime(23, 10)));
    ClosingFixture::Receipt card;
    card.nummer = 3;
    card.zahlungsart = 1;
    card.erfassung = QDateTime(QDate(2024, 3, 10), QTime(23, 12));
    card.amounts = ClosingFixture::slotA(5, 0.8);
    f.addReceipt(card);
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 20)));
    // Entered after the last closing: not part of any exported closing.
    f.addCashEntry(CashEntryKind::Deposit, QStringLiteral("Privateinlage"), 7, 0,
                   QDateTime(QDate(2024, 3, 10), QTime(23, 25)));
    // The archive keeps old entries in a table of their own; they are exported all the same.
    Sql::run(f.dm.db(), QStringLiteral("insert into KassenbuchVerschieben select * from Kassenbuch where "
                                       "ID_Kassenbuch = 1"));
    Sql::run(f.dm.db(), QStringLiteral("delete from Kassenbuch where ID_Kassenbuch = 1"));
    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);

    const QString z1 = QStringLiteral("KASSE1;2024-03-10T23:05:09;1;");
    const QString z2 = QStringLiteral("KASSE1;2024-03-10T23:20:00;2;");
    const QStringList transactions = joined(f.rows(QStringLiteral("transactions.csv")));
    // Entries come before the receipts in each closing. Index 5 is closing 2's KB5, after KB1 to
    // KB3 and receipts 1 and 2. That makes 7 rows in all, with receipt 3 last.
    QCOMPARE(transactions.mid(0, 3), (QStringList{z1 + "KB1;1;Beleg;;1;0;;;;;100.00;;;;;;;;;Q-1",
                                                  z1 + "KB2;2;Beleg;;1;0;;;;;-11.90;;;;;;;;;Q-2",
                                                  z1 + "KB3;3;Beleg;;1;0;;;;;2.38;;;;;;;;;Q-3"}));
    QCOMPARE(transactions.at(5), z2 + "KB5;5;Beleg;;1;0;;;;;-50.00;;;;;;;;;Q-4");
    QCOMPARE(transactions.size(), 7);
    QCOMPARE(joined(f.rows(QStringLiteral("lines.csv"))).mid(0, 3),
             (QStringList{z1 + "KB1;1;;Privateinlage;1;Privateinlage;;0;;0;;;;;1.000;;;100.000",
                          z1 + "KB2;1;;Zitronen;1;Auszahlung;Zitronen;0;;0;;;;;1.000;;;-11.900",
                          z1 + "KB3;1;;TrinkgeldAG;1;TrinkgeldAG;;0;;0;;;;;1.000;;;2.380"}));
    // Only TrinkgeldAG keeps a VAT split: 2.38 at 19% gives 2.00 net and 0.38 VAT.
    QCOMPARE(joined(f.rows(QStringLiteral("transactions_vat.csv"))).mid(0, 3),
             (QStringList{z1 + "KB1;5;100.00000;100.00000;0.00000", z1 + "KB2;5;-11.90000;-11.90000;0.00000",
                          z1 + "KB3;1;2.38000;2.00000;0.38000"}));
    QCOMPARE(joined(f.rows(QStringLiteral("datapayment.csv"))).mid(0, 3),
             (QStringList{z1 + "KB1;Bar;Bar;EUR;100.00;100.00", z1 + "KB2;Bar;Bar;EUR;-11.90;-11.90",
                          z1 + "KB3;Bar;Bar;EUR;2.38;2.38"}));
    QCOMPARE(joined(f.rows(QStringLiteral("businesscases.csv"))),
             (QStringList{
                 z1 + "Umsatz;;;1;4.50000;3.78000;0.72000", z1 + "Umsatz;;;2;3.20000;2.99000;0.21000",
                 z1 + "Privateinlage;;;5;100.00000;100.00000;0.00000",
                 z1 + "Auszahlung;Zitronen;;5;-11.90000;-11.90000;0.00000",
                 z1 + "TrinkgeldAG;;;1;2.38000;2.00000;0.38000", z2 + "Umsatz;;;1;5.00000;4.20000;0.80000",
                 z2 + "Geldtransit;;;5;-50.00000;-50.00000;0.00000"}));
    // Cash comes first; a closing without cash receipts gets a cash row for its movements.
    QCOMPARE(joined(f.rows(QStringLiteral("payment.csv"))),
             (QStringList{z1 + "Bar;Bar;101.18", z1 + "ECKARTE;ECKARTE;-3.00", z2 + "Bar;Bar;-50.00",
                          z2 + "ECKARTE;ECKARTE;5.00"}));
    QCOMPARE(joined(f.rows(QStringLiteral("cash_per_currency.csv"))),
             (QStringList{z1 + "EUR;101.18", z2 + "EUR;-50.00"}));
    QStringList totals;
    for (const QStringList& row : f.rows(QStringLiteral("cashpointclosing.csv")))
        totals << row.mid(14).join(QLatin1Char(';'));
    // Each entry holds the closing's total and its cash, in that order.
    QCOMPARE(totals, (QStringList{"98.18;101.18", "-45.00;-50.00"}));
    // The key of money without turnover is described once per closing, beside the keys of the lines.
    QStringList vat = joined(f.rows(QStringLiteral("vat.csv")));
    vat.sort();
    // Sorted, because the test fixes which rows exist, not their order. The text for key 2 ends
    // with a blank in the export.
    QCOMPARE(vat, (QStringList{z1 + "1;19.00;Allgemeiner Steuersatz", z1 + "2;7.00;Ermäßigter Steuersatz ",
                               z1 + "5;0.00;Nicht Steuerbar", z2 + "1;19.00;Allgemeiner Steuersatz",
                               z2 + "5;0.00;Nicht Steuerbar"}));
    // The TSE's record of a cash entry is not kept with it: no TSE row claims one.
    for (const QStringList& row : f.rows(QStringLiteral("transactions_tse.csv")))
        QVERIFY(!row.at(3).startsWith(QLatin1String("KB")));
    // The sums of every file agree per closing, even with entries that are not receipts.
    checkClosingsAgree(f);
}

// A deposit or withdrawal the TSE signed has its TSE row like a receipt, under its own BON_ID, in its
// closing; one that was not logged has none.
void TestDsfinvk::cashMovementsTheTseSignedHaveTheirTseRows() {
    DsfinvkFixture f;
    f.bookTwoReceipts();
    const int deposit = f.addCashEntry(CashEntryKind::Deposit, QStringLiteral("Privateinlage"), 100, 0,
                                       QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
    f.addCashEntry(CashEntryKind::Withdrawal, QStringLiteral("Geldtransit"), 11.9, 0,
                   QDateTime(QDate(2024, 3, 10), QTime(13, 0)));
    QrTextInput record{QStringLiteral("KASSE1"),
                       CashBookProcessData(100, 0, true),
                       23,
                       47,
                       QStringLiteral("2024-03-10T11:00:01.000Z"),
                       QStringLiteral("2024-03-10T11:00:02.000Z"),
                       QStringLiteral("ecdsa-plain-SHA384"),
                       QStringLiteral("MEUCIQD+kb/=="),
                       QStringLiteral("BHhWQk0=")};
    record.processType = ProcessTypeOther;
    Sql::run(f.dm.db(), QStringLiteral("update Kassenbuch set TSEDaten = :t where ID_Kassenbuch = :id"),
             {{":t", QrText(record)}, {":id", deposit}});
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 0)));
    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);
    const QStringList rows = joined(f.rows(QStringLiteral("transactions_tse.csv")));
    const QString z = QStringLiteral("KASSE1;2024-03-10T23:00:00;1;");
    QCOMPARE(rows.size(), 3); // the deposit and the two receipts
    QCOMPARE(rows.at(0), z + QStringLiteral("KB%1;1;23;2024-03-10T11:00:01.000Z;2024-03-10T11:00:02.000Z;"
                                            "SonstigerVorgang;47;MEUCIQD+kb/==;;")
                                 .arg(deposit));
    QVERIFY(rows.at(1).startsWith(z + QStringLiteral("1;")));
    QVERIFY(rows.at(2).startsWith(z + QStringLiteral("2;")));
    checkClosingsAgree(f);
}

// A counter-receipt is a receipt of its own (BON_STORNO "0": nothing was annulled without a
// counter-booking) whose note and reference name the receipt it cancels, in whichever closing that
// receipt is; other notes refer to nothing.
void TestDsfinvk::counterReceiptsReferToTheReceiptTheyCancel() {
    DsfinvkFixture f;
    f.bookTwoReceipts();
    f.close(1, QDateTime(QDate(2024, 3, 9), QTime(23, 0)));
    auto add = [&](int nummer, double gross, const QString& note) {
        ClosingFixture::Receipt r;
        r.nummer = nummer;
        r.erfassung = QDateTime(QDate(2024, 3, 10), QTime(12, nummer));
        r.amounts = ClosingFixture::slotA(gross, 0);
        f.addReceipt(r);
        // A null note leaves the column as the booking wrote it. A non-null empty note, as for
        // receipt 3, is written as an empty string.
        if (!note.isNull())
            Sql::run(f.dm.db(),
                     QStringLiteral("update BarverkaeufeGastro set Hinweis = :h where Barverkauf_nr = :n"),
                     {{":h", note}, {":n", nummer}});
    };
    add(3, 4.0, QString(""));
    add(4, -4.0, QStringLiteral("Storno von Barverkauf Nr. 3"));  // same closing
    add(5, -10.7, QStringLiteral("Storno von Barverkauf Nr. 1")); // of the closing before
    add(6, 1.0, QStringLiteral("Hausgast"));                      // a note, no cancellation
    add(7, -2.0, QStringLiteral("Storno von Barverkauf Nr. 99")); // its original is gone
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 5, 9)));
    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);

    const QString z2 = QStringLiteral("KASSE1;2024-03-10T23:05:09;2;");
    QCOMPARE(joined(f.rows(QStringLiteral("references.csv"))),
             (QStringList{z2 + "4;;Transaktion;;2024-03-10T23:05:09;KASSE1;2;3",
                          z2 + "5;;Transaktion;;2024-03-09T23:00:00;KASSE1;1;1",
                          z2 + "7;;Transaktion;;;KASSE1;;99"}));
    QStringList flags;
    for (const QStringList& row : f.rows(QStringLiteral("transactions.csv")))
        flags << row.at(3) + QLatin1Char(':') + row.at(8) + QLatin1Char(':') + row.at(22);
    QCOMPARE(flags,
             (QStringList{"1:0:", "2:0:", "3:0:", "4:0:Storno von Barverkauf Nr. 3",
                          "5:0:Storno von Barverkauf Nr. 1", "6:0:", "7:0:Storno von Barverkauf Nr. 99"}));
    checkClosingsAgree(f);
}

// Day 1 is closed; on day 2 one of its receipts is cancelled and day 2 is closed. Closing 1 stays as
// it was exported before (every file); closing 2 holds the counter-receipt, which refers to the
// receipt of closing 1; no key is there twice and every closing agrees with itself.
void TestDsfinvk::cancellingAClosedDaysReceiptLeavesThatClosingAsItWas() {
    DsfinvkFixture f;
    f.bookTwoReceipts(); // 10.70 cash, -3.00 card
    const QDateTime day1(QDate(2024, 3, 9), QTime(23, 0));
    f.close(1, day1);
    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);
    auto closingRows = [&](const QString& z) {
        QStringList rows;
        for (const Dsfinvk::FileLayout& file : Dsfinvk::Files())
            for (const QStringList& row : f.rows(file.file))
                if (row.value(2) == z) rows << file.file + QLatin1Char(':') + row.join(QLatin1Char(';'));
        return rows;
    };
    const QStringList closing1 = closingRows(QStringLiteral("1"));
    // The closing's gross as the closings page computes it, with every payment type counted. It
    // must not move when a later day cancels one of its receipts.
    const double total1 = ClosingTotals(f.dm.db(), 1, 1, day1, PaymentFilter::all()).gross;

    ClosingFixture::Receipt r3;
    r3.nummer = 3;
    r3.erfassung = QDateTime(QDate(2024, 3, 10), QTime(12, 0));
    r3.amounts = ClosingFixture::slotA(4.0, 0.64);
    f.addReceipt(r3);
    ReceiptActions actions(f.dm, FiscalStep::instance());
    // Writes the counter-receipt for receipt 1 of the past closing and returns its number, 4.
    // references.csv then links it to closing 1.
    QCOMPARE(actions.WriteCounterReceipt({1, 20240101, 1}, ReceiptActions::Origin::PastClosing,
                                         QDateTime(QDate(2024, 3, 10), QTime(13, 0))),
             4);
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 0)));
    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);

    QCOMPARE(closingRows(QStringLiteral("1")), closing1);
    QCOMPARE(ClosingTotals(f.dm.db(), 1, 1, day1, PaymentFilter::all()).gross, total1);
    const QString z2 = QStringLiteral("KASSE1;2024-03-10T23:00:00;2;");
    // Skipping the three closing fields lets the rows be compared the same way whatever the
    // closing's time.
    QCOMPARE(joined(f.rows(QStringLiteral("transactions.csv")), 3).mid(2),
             (QStringList{"3;3;Beleg;;1;0;;;;;4.00;;;;;;;;;",
                          "4;4;Beleg;;1;0;;;;;-10.70;;;;;;;;;Storno von Barverkauf Nr. 1"}));
    QCOMPARE(joined(f.rows(QStringLiteral("references.csv"))),
             QStringList{z2 + "4;;Transaktion;;2024-03-09T23:00:00;KASSE1;1;1"});
    QStringList closings;
    for (const QStringList& row : f.rows(QStringLiteral("cashpointclosing.csv")))
        closings << row.mid(2, 5).join(QLatin1Char(';'));
    QCOMPARE(closings, (QStringList{"1;2024-03-09;2.0;1;2", "2;2024-03-10;2.0;3;4"}));
    QCOMPARE(f.rows(QStringLiteral("cash_per_currency.csv")).value(1).value(4), QStringLiteral("-6.70"));
    checkClosingsAgree(f);
}

// The closings page's filter is stored as card only, but the export counts every payment type. The
// total is 11.90 + 23.80 + 10.70 = 46.40, and the cash is 11.90. The rate-1 business case adds
// cash and card: 35.70 gross, 30.00 net and 5.70 VAT. The cheque (type 3) exports as
// "Unbar;SCHECK".
void TestDsfinvk::paymentFilterOfTheClosingsPageIsIgnored() {
    DsfinvkFixture f;
    PaymentFilter::only(1).store(saleWindowSettings()); // only "EC-CARD" ticked on the closings page
    ClosingFixture::Receipt cash, card, cheque;
    cash.nummer = 1;
    cash.amounts = ClosingFixture::slotA(11.9, 1.9);
    card.nummer = 2;
    card.zahlungsart = 1;
    card.amounts = ClosingFixture::slotA(23.8, 3.8);
    cheque.nummer = 3;
    cheque.zahlungsart = 3;
    cheque.amounts.gross = 10.7;
    // Index 1 is the second VAT slot, exported under key 2 with 10.70 gross, 10.00 net and 0.70
    // VAT.
    cheque.amounts.vat[1] = 0.7;
    cheque.amounts.net[1] = 10;
    for (const auto& r : {cash, card, cheque})
        f.addReceipt(r);
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 0)));
    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);

    QCOMPARE(f.rows(QStringLiteral("cashpointclosing.csv")).value(0).mid(14),
             (QStringList{"46.40", "11.90"}));
    QCOMPARE(f.rows(QStringLiteral("cash_per_currency.csv")).value(0).value(4), QStringLiteral("11.90"));
    QStringList cases;
    for (const QStringList& row : f.rows(QStringLiteral("businesscases.csv")))
        cases << row.mid(6).join(QLatin1Char(';'));
    QCOMPARE(cases, (QStringList{"1;35.70000;30.00000;5.70000", "2;10.70000;10.00000;0.70000"}));
    QStringList payments;
    for (const QStringList& row : f.rows(QStringLiteral("payment.csv")))
        payments << row.mid(3).join(QLatin1Char(';'));
    QCOMPARE(payments, (QStringList{"Bar;Bar;11.90", "ECKARTE;ECKARTE;23.80", "Unbar;SCHECK;10.70"}));
    // The same figures as the closings page's totals with every box ticked.
    const QVariant closing =
        Sql::scalar(f.dm.db(), QStringLiteral("select max(Tagesabrechnung) from BarverkaeufeGastro"));
    QCOMPARE(Dsfinvk::Amount(ClosingTotals(f.dm.db(), 1, 1, closing, PaymentFilter::all()).gross),
             QStringLiteral("46.40"));
    QCOMPARE(Dsfinvk::Amount(ClosingPaymentTotal(f.dm.db(), 1, 1, closing, 3)), QStringLiteral("10.70"));
}

// A receipt booked in training is exported with BON_TYP "AVTraining", its lines and payment as
// booked; the closing's sums (cashpointclosing, businesscases, payment, cash_per_currency) hold the
// sales only.
void TestDsfinvk::trainingReceiptsAreExportedOutsideTheClosingsSums() {
    DsfinvkFixture f;
    ClosingFixture::Receipt sale, training;
    sale.nummer = 1;
    sale.amounts = ClosingFixture::slotA(11.9, 1.9);
    training.nummer = 2;
    training.amounts = ClosingFixture::slotA(23.8, 3.8);
    f.addReceipt(sale);
    f.addReceipt(training);
    Sql::run(f.dm.db(), QStringLiteral("update BarverkaeufeGastro set Training = 1 where Barverkauf_nr = 2"));
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 0)));
    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);

    QStringList types;
    for (const QStringList& row : f.rows(QStringLiteral("transactions.csv")))
        types << row.value(3) + QLatin1Char(' ') + row.value(5) + QLatin1Char(' ') + row.value(13);
    QCOMPARE(types, (QStringList{"1 Beleg 11.90", "2 AVTraining 23.80"}));
    QCOMPARE(f.rows(QStringLiteral("datapayment.csv")).size(), 2);
    QCOMPARE(f.rows(QStringLiteral("cashpointclosing.csv")).value(0).mid(14),
             (QStringList{"11.90", "11.90"}));
    QCOMPARE(f.rows(QStringLiteral("cash_per_currency.csv")).value(0).value(4), QStringLiteral("11.90"));
    QCOMPARE(joined(f.rows(QStringLiteral("payment.csv")), 3), QStringList{"Bar;Bar;11.90"});
    QCOMPARE(joined(f.rows(QStringLiteral("businesscases.csv")), 6),
             QStringList{"1;11.90000;10.00000;1.90000"});
    checkClosingsAgree(f);
}

// Each exported rate maps to its own key and text. 10.70 and 5.50 both get the text
// "Durchschnittsatz " under different keys, 0.00 gets key 6, and 16.00, which has no key, gets an
// empty key and an empty text. Sorting both lists makes the check ignore row order.
void TestDsfinvk::vatRates() {
    DsfinvkFixture f;
    ClosingFixture::Receipt r;
    for (double rate : {19.0, 7.0, 10.7, 5.5, 0.0, 16.0})
        r.lines << ClosingFixture::Line{QStringLiteral("A1"), 1, 1, 0, rate};
    r.lines.removeFirst();
    f.addReceipt(r);
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 0)));
    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);
    QStringList got;
    for (const QStringList& row : f.rows(QStringLiteral("vat.csv")))
        got << row.mid(3).join(QLatin1Char('|'));
    got.sort();
    QStringList expected{"1|19.00|Allgemeiner Steuersatz", "2|7.00|Ermäßigter Steuersatz ",
                         "3|10.70|Durchschnittsatz ",      "4|5.50|Durchschnittsatz ",
                         "6|0.00|Umsatzsteuerfrei",        "|16.00|"};
    expected.sort();
    QCOMPARE(got, expected);
}

// The page's progress bar: per file a maximum and one step per record up to it.
void TestDsfinvk::progressFollowsEachFile() {
    // Records one entry per setTotal call, holding the maximum and the last value setCurrent
    // passed. A step that comes before any setTotal is dropped.
    struct Recording : ExportProgress {
        QList<std::pair<qint64, qint64>> files; // maximum, last step
        void setStatus(const QString&) override {}
        void setTotal(qint64 n) override { files.append({n, 0}); }
        void setCurrent(qint64 r) override {
            if (!files.isEmpty()) files.last().second = r;
        }
    } progress;
    DsfinvkFixture f;
    f.bookTwoReceipts();
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 0)));
    f.prompter.expectMessage();
    // With a progress object, Run reports success through its return value. The one announced
    // message is still shown.
    QVERIFY(DsfinvkExport::Run(f.dm.db(), f.settings, &progress));
    // One setTotal for each of the 19 files, in the order of Dsfinvk::Files(). Files that write no
    // rows are included, as pa.csv shows with {0, 0}. Files missing from the map are not checked.
    QCOMPARE(progress.files.size(), 19);
    const QMap<QString, std::pair<qint64, qint64>> expected{{"lines.csv", {4, 4}},
                                                            {"transactions.csv", {2, 2}},
                                                            {"transactions_vat.csv", {2, 2}},
                                                            {"datapayment.csv", {2, 2}},
                                                            {"transactions_tse.csv", {2, 2}},
                                                            {"businesscases.csv", {1, 1}},
                                                            {"cash_per_currency.csv", {1, 1}},
                                                            {"pa.csv", {0, 0}}};
    for (int i = 0; i < 19; ++i) {
        const QString file = Dsfinvk::Files().at(i).file;
        if (expected.contains(file)) QCOMPARE(progress.files.at(i), expected.value(file));
    }
}

// The certificate is 1500 letters cycling A to Z, wrapped as the settings may hold it. The export
// removes the breaks and puts the first 1000 characters in one field and the remaining 500 in the
// next. The serial comes out trimmed, and the public key without its CR LF.
void TestDsfinvk::tseMasterData() {
    DsfinvkFixture f;
    QString certificate;
    for (int i = 0; i < 1500; ++i)
        certificate += QChar(u'A' + i % 26);
    // A line break every 64 characters, as a PEM text has them: they are not part of the fields.
    QString wrapped;
    for (int i = 0; i < certificate.size(); i += 64)
        wrapped += certificate.mid(i, 64) + QStringLiteral("\r\n");
    f.settings.tseCertificate = wrapped;
    f.bookTwoReceipts();
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 0)));
    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);
    const QStringList row = f.rows(QStringLiteral("tse.csv")).value(0);
    QCOMPARE(row.mid(3, 6),
             (QStringList{"1", "8e2f00aa", "ecdsa-plain-SHA384", "unixTime", "UTF-8", "BHhWQk0="}));
    QCOMPARE(row.value(9), certificate.left(1000));
    QCOMPARE(row.value(10), certificate.mid(1000));
}

// Article names, a group name and a unit hold separators, quotes, CR LF, a bare LF, umlauts, 50
// times ß and an emoji. Each row must still read back as 21 fields with the texts unchanged, which
// can only hold if every such field is quoted. cleanBreaks shows the bare LF stayed inside quotes.
// The emoji, outside Windows-1252, comes back as "?".
void TestDsfinvk::hostileArticleNames() {
    DsfinvkFixture f;
    const QStringList names{QStringLiteral("Wurst;Brot"),        QStringLiteral("18\" Pizza \"Diavolo\""),
                            QStringLiteral("Zwei\r\nZeilen"),    QStringLiteral("Nur\nLF"),
                            QStringLiteral("Käse-Spätzle groß"), QString(50, QChar(u'ß')),
                            QStringLiteral("\"; ;\"\r\n")};
    f.addGroup(92, QStringLiteral("Speisen; warm"));
    ClosingFixture::Receipt r;
    r.lines.clear();
    for (int i = 0; i < names.size(); ++i) {
        const QString artikel = QStringLiteral("H%1").arg(i);
        f.addArticle(artikel, names.at(i), 92, QStringLiteral("\"Stk\""));
        // Quantity 1 at price 1, which lines.csv shows as "1.000" in field 20.
        r.lines << ClosingFixture::Line{artikel, 1, 1};
    }
    f.addArticle(QStringLiteral("H9"), QStringLiteral("Tee 🍵"), 92);
    r.lines << ClosingFixture::Line{QStringLiteral("H9"), 1, 1};
    f.addReceipt(r);
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 0)));
    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);

    const CsvFile lines = f.csv(QStringLiteral("lines.csv"));
    QVERIFY(lines.cleanBreaks);
    // One row per name, plus the last one for H9.
    QCOMPARE(lines.rows.size(), names.size() + 1);
    for (int i = 0; i < names.size(); ++i) {
        const QStringList& row = lines.rows.at(i);
        QCOMPARE(row.size(), 21);
        QCOMPARE(row.at(6), names.at(i));
        QCOMPARE(row.at(16), QStringLiteral("Speisen; warm"));
        QCOMPARE(row.at(19), QStringLiteral("\"Stk\""));
        QCOMPARE(row.at(20), QStringLiteral("1.000"));
    }
    QCOMPARE(lines.rows.last().at(6), QStringLiteral("Tee ?"));
    QVERIFY(f.bytes(QStringLiteral("lines.csv")).contains("K\xe4se-Sp\xe4tzle gro\xdf")); // Windows-1252
}

// A QR text in another format fails transactions_tse.csv. A location text with no ";" items fails
// the three files that take fields from it.
void TestDsfinvk::failingRecordLeavesTheExportIncomplete_data() {
    QTest::addColumn<QString>("qrText");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QStringList>("failed");
    QTest::newRow("QR text of another format")
        << "Kein QR-Code dieses Formats" << Location << QStringList{"transactions_tse.csv"};
    QTest::newRow("location text without items")
        << "A"
        << "Gasthof Zur Post" << QStringList{"cashpointclosing.csv", "location.csv", "cashregister.csv"};
}

// Each failed file shows one rollback message, announced here. run() then returns the final
// message, which lists the failed files. Failed files are not left in the folder while all others
// are, and neither index.xml nor its DTD is written.
void TestDsfinvk::failingRecordLeavesTheExportIncomplete() {
    QFETCH(QString, qrText);
    QFETCH(QString, location);
    QFETCH(QStringList, failed);
    DsfinvkFixture f;
    f.bookTwoReceipts();
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 0)), location);
    f.setFiscal(1, qrText);
    // One rollback message per failed file, then the final one.
    for (int i = 0; i < failed.size(); ++i)
        f.prompter.expectMessage();
    QCOMPARE(f.run(), DsfinvkExport::MsgIncomplete + failed.join(QStringLiteral(", ")));
    QVERIFY(f.prompter.unexpected().isEmpty());
    for (const Dsfinvk::FileLayout& file : Dsfinvk::Files())
        QCOMPARE(f.exists(file.file), !failed.contains(file.file));
    QVERIFY(!f.exists(Dsfinvk::IndexFileName));
    QVERIFY(!f.exists(Dsfinvk::DtdFileName));
}

// The auditor's import checks each file against the taxonomy's column list: none may be missing or
// out of order (the receipt number BON_NR and pa.csv's closing fields included).
void TestDsfinvk::everyFileHasTheTaxonomysColumnsInItsOrder() {
    // Each line of the table is split at tabs. A line with at least three fields whose first field
    // ends in ".csv" adds its third field as the next column of that file. Every other line is
    // skipped.
    QFile table(QStringLiteral(":/dsfinvk/columns.tsv"));
    QVERIFY(table.open(QIODevice::ReadOnly));
    QHash<QString, QStringList> official;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() > 2 && fields[0].endsWith(".csv"))
            official[QString::fromUtf8(fields[0])] << QString::fromUtf8(fields[2]);
    }
    QCOMPARE(Dsfinvk::Files().size(), 19);
    // value() gives an empty list for a file the table does not name, so such a file fails, unless
    // it also had no columns.
    for (const Dsfinvk::FileLayout& file : Dsfinvk::Files())
        QVERIFY2(file.columns() == official.value(file.file),
                 qPrintable(file.file + QStringLiteral(": ") + file.header));
}

// Two closings: the first has two receipts, receipt 3 (a 0% line whose article text holds ";", CR
// LF and quotes, paid with type 4) and a QR text on receipt 1. The second holds only a receipt
// with no turnover and the location text "kurz". Each file must end with CR LF, match its header,
// and have every row with as many fields as the header. The index must list the same columns.
void TestDsfinvk::everyRowHasItsHeadersFieldsAndIndexDescribesThem() {
    DsfinvkFixture f;
    f.bookTwoReceipts();
    f.addArticle(QStringLiteral("X1"), QStringLiteral("Mit;Semikolon\r\nund \"Zeile\""), 91);
    ClosingFixture::Receipt r;
    r.nummer = 3;
    r.zahlungsart = 4;
    r.amounts.gross = 1;
    r.amounts.net[3] = 1;
    r.lines = {ClosingFixture::Line{QStringLiteral("X1"), 1, 1, 0, 0}};
    f.addReceipt(r);
    f.close(1, QDateTime(QDate(2024, 3, 9), QTime(23, 0)));
    f.setFiscal(
        1, QrText({QStringLiteral("KASSE1"), QStringLiteral("Beleg^1.00_0.00_0.00_0.00_0.00^1.00:Bar"), 1, 2,
                   QStringLiteral("2024-03-09T18:00:01.000Z"), QStringLiteral("2024-03-09T18:00:02.000Z"),
                   QStringLiteral("ecdsa-plain-SHA384"), QStringLiteral("c2ln"), QStringLiteral("a2V5")}));
    ClosingFixture::Receipt zero; // a receipt without turnover: no VAT rows, no business case
    zero.nummer = 4;
    zero.erfassung = QDateTime(QDate(2024, 3, 10), QTime(9, 0));
    f.addReceipt(zero);
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 0)), QStringLiteral("kurz"));
    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);

    // The index: table URL → column names in order.
    QFile index(QDir(f.exportDir).filePath(Dsfinvk::IndexFileName));
    QVERIFY(index.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&index);
    QMap<QString, QStringList> indexColumns;
    // url is the table the next column names belong to. parent is set only by an opening
    // VariablePrimaryKey or VariableColumn element. Clearing it at ForeignKey, and after each
    // Name, makes only the first Name after one of those openers count.
    QString url, parent;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QString name = xml.name().toString();
        if (name == QLatin1String("URL"))
            url = xml.readElementText();
        else if (name == QLatin1String("VariablePrimaryKey") || name == QLatin1String("VariableColumn"))
            parent = name;
        else if (name == QLatin1String("ForeignKey"))
            parent.clear();
        else if (name == QLatin1String("Name") && !parent.isEmpty()) {
            indexColumns[url] << xml.readElementText();
            parent.clear();
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // One table in the index for each of the 19 files.
    QCOMPARE(indexColumns.size(), 19);

    int dataRows = 0;
    for (const Dsfinvk::FileLayout& file : Dsfinvk::Files()) {
        const CsvFile csv = f.csv(file.file);
        QVERIFY2(csv.endsWithBreak && csv.cleanBreaks, qPrintable(file.file));
        QCOMPARE(csv.header, fieldsOf(file.header));
        QCOMPARE(indexColumns.value(file.file), csv.header);
        for (const QStringList& row : csv.rows) {
            QVERIFY2(row.size() == csv.header.size(), qPrintable(file.file + ": " + row.join(';')));
            ++dataRows;
        }
    }
    // More than 30 data rows ensure the per-row checks above had rows to check.
    QVERIFY(dataRows > 30);
    // The zero receipt and the closing of it give no VAT row and no business case.
    for (const QStringList& row : f.rows(QStringLiteral("transactions_vat.csv")))
        QVERIFY(row.at(3) != QLatin1String("4"));
    // Closing 2 holds only the receipt with no turnover, so every business case belongs to closing
    // 1.
    for (const QStringList& row : f.rows(QStringLiteral("businesscases.csv")))
        QCOMPARE(row.at(2), QStringLiteral("1"));
    // The short location text leaves the closing's address fields empty.
    QCOMPARE(f.rows(QStringLiteral("location.csv")).value(1),
             (QStringList{"KASSE1", "2024-03-10T23:00:00", "2", "", "", "", "", "", ""}));
}

void TestDsfinvk::indexXmlIsValidAgainstTheDtd() {
    // Looks for the xmllint program on the PATH. Without it the test is skipped, not failed.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty()) QSKIP("xmllint is not installed (package libxml2-utils): index.xml not validated");
    DsfinvkFixture f;
    f.bookTwoReceipts();
    f.close(1, QDateTime(QDate(2024, 3, 10), QTime(23, 0)));
    QCOMPARE(f.run(), DsfinvkExport::MsgDone + f.exportDir);
    QProcess p;
    // index.xml is passed by its bare name, so xmllint reads it from the export folder, where the
    // export also writes the DTD file.
    p.setWorkingDirectory(f.exportDir);
    p.start(xmllint, {QStringLiteral("--valid"), QStringLiteral("--noout"), Dsfinvk::IndexFileName});
    // waitForFinished returns false if xmllint does not finish within 30 seconds or cannot be
    // started.
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    const QByteArray xml = f.bytes(Dsfinvk::IndexFileName);
    // The encoding element, the location's name and the period's first day, written in
    // day.month.year form.
    QVERIFY(xml.contains("<ANSI/>"));
    QVERIFY(xml.contains("<Name>Gasthof Zur Post</Name>"));
    QVERIFY(xml.contains("<From>01.03.2024</From>"));
}

// Runs the tests with a QCoreApplication, as no widgets are needed.
QTEST_GUILESS_MAIN(TestDsfinvk)
#include "tst_dsfinvk.moc"
