/*
 * Checks the text of the three closing reports of ClosingPage: the X-BON of the open day, the
 * Z-BON of a closing and the period report over several closings. Most tests fill the fixture
 * database with addDay(), activate the page, print or lay out a report and compare its plain text
 * line by line, with amounts in German notation. RecordingOutput collects what is printed or
 * previewed, ScriptedPrompter answers confirmations such as closeRegister()'s, and
 * ScriptedPrintDialog stands in for the print dialog, recording what it was shown and steering the
 * job. Further tests cover training receipts, article lines whose article changed, rounding, empty
 * days, a missing template, the text table and repeated Z-BONs.
 */
#include "ClosingFixture.h"
#include "ClosingPage.h"
#include "DbHelpers.h"
#include "MainWindowSettings.h"
#include <QRegularExpression>
#include <QtTest>

namespace {
using Receipt = ClosingFixture::Receipt;
using Line = ClosingFixture::Line;

// Slots A to D are the four VAT slots headed "A 19,00%  B 7,00%  C 10,70%  D 0,00%" in the
// reports; gross is the receipt total.
SlotAmounts amounts(double gross, std::array<double, 4> vat, std::array<double, 4> net) {
    return SlotAmounts{gross, vat, net};
}

// Splits on line breaks only; an empty text gives one empty line rather than none.
QStringList lines(const QString& text) {
    return text.split(QLatin1Char('\n'));
}

// A print dialog that records what it was shown and answers as told, changing the job when asked.
struct ScriptedPrintDialog : ReportPrintDialog {
    bool answer = true;
    std::optional<PrintJob> change;
    QStringList shown;
    // The entry joins the document name and the printer the job held on entry, e.g.
    // "Tagesabrechnung Bon"; a set change then replaces the whole job, printer and copies alike.
    bool confirm(PrintJob& job, const QString& documentName) override {
        shown << documentName + QLatin1Char(' ') + job.printerName;
        if (change) job = *change;
        return answer;
    }
};

// The amounts of a report line as numbers ("19,00%  10,00  1,90  11,90" gives 10, 1.90, 11.90).
QList<double> amountsOf(const QString& line) {
    // Cells are separated by two spaces and cell 0, the label or rate, is skipped; thousands dots
    // are dropped before the comma becomes a point, so "Summe  1.234,50" gives 1234.50.
    QList<double> out;
    const QStringList cells = line.split(QStringLiteral("  "));
    for (qsizetype i = 1; i < cells.size(); ++i)
        out << QString(cells[i])
                   .remove(QLatin1Char('.'))
                   .replace(QLatin1Char(','), QLatin1Char('.'))
                   .toDouble();
    return out;
}
} // namespace

class TestClosingReports : public QObject {
    Q_OBJECT
    std::unique_ptr<ClosingFixture> f;

    // Two cash receipts (200.00 in slot A; 30.00 in A and 20.00 in B) and a card receipt of 40.00 in
    // slot A; the cash fields say opening 100, deposits 15 + 5, withdrawal 30.
    void addDay() {
        // Group 11 holds Cola and Wasser, group 12 Schnitzel; the article list of the reports is
        // printed by these groups.
        f->addGroup(11, QStringLiteral("Getränke"));
        f->addGroup(12, QStringLiteral("Speisen"));
        f->addArticle(QStringLiteral("A1"), QStringLiteral("Cola"), 11);
        f->addArticle(QStringLiteral("A2"), QStringLiteral("Wasser"), 11);
        f->addArticle(QStringLiteral("B1"), QStringLiteral("Schnitzel"), 12);
        // Line fields here are article, quantity and unit price: 2 × 100 = 200, the receipt's
        // gross in slot A.
        f->addReceipt({.nummer = 1,
                       .erfassung = QDateTime(QDate(2024, 3, 10), QTime(18, 0)),
                       .amounts = amounts(200, {31.93, 0, 0, 0}, {168.07, 0, 0, 0}),
                       .lines = {Line{QStringLiteral("A1"), 2, 100}}});
        // The Wasser line carries discount 0 and rate 7, which puts its 20.00 into slot B.
        f->addReceipt(
            {.nummer = 2,
             .erfassung = QDateTime(QDate(2024, 3, 10), QTime(19, 0)),
             .amounts = amounts(50, {4.79, 1.31, 0, 0}, {25.21, 18.69, 0, 0}),
             .lines = {Line{QStringLiteral("B1"), 1, 30}, Line{QStringLiteral("A2"), 1, 20, 0, 7}}});
        // Payment type 1 makes this the EC-CARD receipt; the other two keep the cash type.
        f->addReceipt({.nummer = 3,
                       .zahlungsart = 1,
                       .erfassung = QDateTime(QDate(2024, 3, 10), QTime(20, 0)),
                       .amounts = amounts(40, {6.39, 0, 0, 0}, {33.61, 0, 0, 0}),
                       .lines = {Line{QStringLiteral("A1"), 1, 40}}});
        // Indexes 0 and 4 of einlagen and index 2 of entnahmen end up in the columns Einlage1,
        // Einlage5 and Entnahme3 checked in xBonContents.
        CashFigures cash;
        cash.anfangsbestand = 100;
        cash.einlagen[0] = 15;
        cash.einlagen[4] = 5;
        cash.entnahmen[2] = 30;
        cash.store(saleWindowSettings());
    }

private Q_SLOTS:
    // Each test gets its own fixture and database; cleanup() drops it.
    void init() { f = std::make_unique<ClosingFixture>(); }
    void cleanup() { f.reset(); }

    // The X-BON: one group per payment type with the slots whose net is not 0, group totals, the
    // sales summary, the cash summary (100 + 20 − 30 + 250 = 340) and the articles by group. The
    // cash figures are stored on the open rows first.
    void xBonContents() {
        addDay();
        RecordingOutput output;
        ScriptedPrompter prompter;
        ClosingPage page(f->dm);
        page.activate();
        QVERIFY(page.printXBon(ReportDestination::Printer));
        // One printout, not a preview, to the printer named "Default".
        QCOMPARE(output.entries.size(), 1);
        QVERIFY(!output.entries[0].preview);
        QCOMPARE(output.entries[0].job.printerName, QStringLiteral("Default"));
        const QString text = output.entries[0].text;
        // Worked: cash slot A adds receipts 1 and 2, 168.07 + 25.21 = 193.28 net, 31.93 + 4.79 =
        // 36.72 VAT, 230.00 gross; the sales summary adds the card's 40.00 to reach 290.00, and
        // Cola adds 2 pieces from receipt 1 and 1 from receipt 3 for 240.00.
        QCOMPARE(lines(text), (QStringList{
                                  QStringLiteral("Tagesabrechnung X-BON"),
                                  QStringLiteral("A 19,00%  B 7,00%  C 10,70%  D 0,00%"),
                                  QStringLiteral("Zahlungsart: BARZAHLUNG"),
                                  QStringLiteral("MwSt  Netto  MwSt  Betrag"),
                                  QStringLiteral("19,00%  193,28  36,72  230,00"),
                                  QStringLiteral("7,00%  18,69  1,31  20,00"),
                                  QStringLiteral("Summe  211,97  38,03  250,00"),
                                  QStringLiteral("Zahlungsart: EC-CARD"),
                                  QStringLiteral("MwSt  Netto  MwSt  Betrag"),
                                  QStringLiteral("19,00%  33,61  6,39  40,00"),
                                  QStringLiteral("Summe  33,61  6,39  40,00"),
                                  QStringLiteral("Summen Verkauf:"),
                                  QStringLiteral("Netto  MwSt  Betrag"),
                                  QStringLiteral("245,58  44,42  290,00"),
                                  QStringLiteral("Kasse"),
                                  QStringLiteral("Anfangsbestand:  100,00"),
                                  QStringLiteral("Einlagen:  20,00"),
                                  QStringLiteral("Entnahmen:  30,00"),
                                  QStringLiteral("Barverkauf:  250,00"),
                                  QStringLiteral("Kassensoll:  340,00"),
                                  QStringLiteral("Getränke"),
                                  QStringLiteral("Cola  3,00  240,00"),
                                  QStringLiteral("Wasser  1,00  20,00"),
                                  QStringLiteral("Summe  260,00"),
                                  QStringLiteral("Speisen"),
                                  QStringLiteral("Schnitzel  1,00  30,00"),
                                  QStringLiteral("Summe  30,00"),
                              }));
        // Printing wrote the cash figures onto the open rows; the test expects four rows to carry
        // them.
        QCOMPARE(
            f->count(QStringLiteral("select count(*) from BarverkaeufeGastro where Anfangsbestand = 100 and "
                                    "Einlage1 = 15 and Einlage5 = 5 and Entnahme3 = 30")),
            4);
        // A report with data prompts nothing.
        QVERIFY(prompter.shown().isEmpty());
    }

    // After the closing the Z-BON shows the same figures from the closing's rows, with the company,
    // the title of the text table, number and date; the card filter leaves only the card group.
    void zBonOfTheClosing() {
        addDay();
        // The company name is expected as the first line of the Z-BON.
        mainWindowSettings().setValue(QStringLiteral("ed_firma.Text"), QStringLiteral("Gasthof Post"));
        RecordingOutput output;
        ScriptedPrompter prompter;
        prompter.expectConfirm(true);
        ClosingPage page(f->dm);
        page.activate();
        // Closing 1 takes in the open day; the Z-BON then reads the closing's rows, not the open
        // ones.
        page.closeRegister();
        QVERIFY(page.printZBon(ReportDestination::Screen));
        QVERIFY(output.entries[0].preview);
        const QStringList text = lines(output.entries[0].text);
        QCOMPARE(text.mid(0, 4),
                 (QStringList{QStringLiteral("Gasthof Post"), QStringLiteral("Tagesabrechnung Z-BON"),
                              QStringLiteral("Nr.: 1"), QStringLiteral("Datum: 10.03.2024 23:30")}));
        QVERIFY(text.contains(QStringLiteral("Summe  211,97  38,03  250,00")));
        QVERIFY(text.contains(QStringLiteral("Entnahmen/Einlagen")));
        QVERIFY(text.contains(QStringLiteral("Kassensoll:  340,00")));
        QVERIFY(text.contains(QStringLiteral("Netto  MwSt  Brutto")));
        // Only the period report carries a Von-Bis line.
        QVERIFY(!output.entries[0].text.contains(QStringLiteral("Von-Bis:")));

        // Hiding every type but 1 leaves the EC-CARD group: cash sales drop to 0, so Kassensoll is
        // 100 + 20 − 30 + 0 = 90, and only the card receipt's Cola line remains.
        for (int type : {0, 2, 3, 4, 5})
            page.setPaymentTypeShown(type, false);
        QVERIFY(page.printZBon(ReportDestination::Printer));
        const QString card = output.entries[1].text;
        QVERIFY(!card.contains(QStringLiteral("BARZAHLUNG")));
        QVERIFY(card.contains(QStringLiteral("Zahlungsart: EC-CARD")));
        QVERIFY(card.contains(QStringLiteral("Barverkauf:  0,00")));
        QVERIFY(card.contains(QStringLiteral("Kassensoll:  90,00")));
        QVERIFY(card.contains(QStringLiteral("Cola  1,00  40,00")));
        QVERIFY(!card.contains(QStringLiteral("Schnitzel")));
    }

    // The period report: "Abrechnungen", the period line, no number, date or group totals, the cash
    // figures of the selected closing.
    void periodReport() {
        addDay();
        // Receipt 9 sits in an earlier closing numbered 1 on 1 March, so the new closing becomes
        // number 2 and both fall into the period.
        f->addReceipt({.nummer = 9,
                       .amounts = ClosingFixture::slotA(11.90, 1.90),
                       .status = 1,
                       .tagesabrechnung = QDateTime(QDate(2024, 3, 1), QTime(23, 0)),
                       .tagesabrechnungNummer = 1});
        RecordingOutput output;
        ScriptedPrompter prompter;
        prompter.expectConfirm(true);
        ClosingPage page(f->dm);
        page.activate();
        page.closeRegister();
        page.setPeriod(QDate(2024, 3, 1), QDate(2024, 3, 10));
        // A changed period takes effect only after reloading the closings; the latest one, number
        // 2, is then selected.
        page.reloadClosings();
        QCOMPARE(page.selectedClosing()->number, 2);
        QVERIFY(page.printPeriodReport(ReportDestination::Printer));
        const QStringList text = lines(output.entries[0].text);
        QCOMPARE(text.mid(1, 2), (QStringList{QStringLiteral("Abrechnungen"),
                                              QStringLiteral("Von-Bis: 01.03.2024 - 10.03.2024")}));
        QVERIFY(!output.entries[0].text.contains(QStringLiteral("Nr.:")));
        QVERIFY(!output.entries[0].text.contains(QStringLiteral("Datum:")));
        // Worked: slot A adds receipt 9 to the day, 193.28 + 10.00 = 203.28 net, 36.72 + 1.90 =
        // 38.62 VAT, 230.00 + 11.90 = 241.90; the sales summary grows to 301.90 and, since receipt
        // 9 was cash, Kassensoll to 340 + 11.90 = 351.90.
        QVERIFY(text.contains(QStringLiteral("19,00%  203,28  38,62  241,90")));
        // A group total line would carry these sums; the period report has none.
        QVERIFY(!text.contains(QStringLiteral("Summe  221,97  39,93  261,90"))); // no group totals
        QVERIFY(text.contains(QStringLiteral("255,58  46,32  301,90")));
        QVERIFY(text.contains(QStringLiteral("Kassensoll:  351,90")));
    }

    // Receipts booked in training sold nothing: every report and total of the page leaves them out
    // (sales, cash, articles, the closing's audit total) and names how many there were; the lists of
    // receipts show them, marked. The figures are those of the day without them.
    void trainingReceiptsAreListedNeverSummed_data() {
        QTest::addColumn<int>("kind"); // 0 X-BON, 1 Z-BON, 2 period report
        QTest::newRow("X-BON of the open day") << 0;
        QTest::newRow("Z-BON of the closing") << 1;
        QTest::newRow("period report") << 2;
    }
    void trainingReceiptsAreListedNeverSummed() {
        QFETCH(int, kind);
        addDay();
        // Receipts 4 (99.99 cash, 3 Cola) and 5 (0.29 card, 1 Schnitzel) are booked normally and
        // only then marked as training through the Training column.
        f->addReceipt({.nummer = 4,
                       .erfassung = QDateTime(QDate(2024, 3, 10), QTime(20, 30)),
                       .amounts = amounts(99.99, {15.96, 0, 0, 0}, {84.03, 0, 0, 0}),
                       .lines = {Line{QStringLiteral("A1"), 3, 33.33}}});
        f->addReceipt({.nummer = 5,
                       .zahlungsart = 1,
                       .erfassung = QDateTime(QDate(2024, 3, 10), QTime(20, 40)),
                       .amounts = amounts(0.29, {0.05, 0, 0, 0}, {0.24, 0, 0, 0}),
                       .lines = {Line{QStringLiteral("B1"), 1, 0.29}}});
        Sql::run(f->dm.db(),
                 QStringLiteral("update BarverkaeufeGastro set Training = 1 where Barverkauf_nr >= 4"));
        RecordingOutput output;
        ScriptedPrompter prompter;
        ClosingPage page(f->dm);
        page.activate();
        // The open-day total still shows 290, the day of addDay() alone.
        QCOMPARE(page.openDayTotal(), 290.0);
        // All rows are fetched before counting, so the count covers all five receipts.
        page.openReceipts().fetchAll();
        QCOMPARE(page.openReceipts().rowCount(), 5);
        QStringList marked;
        // Column 3 of the list carries the marker suffix; only receipts 4 and 5 may have it.
        for (int row = 0; row < page.openReceipts().rowCount(); ++row)
            if (page.openReceipts()
                    .data(page.openReceipts().index(row, 3))
                    .toString()
                    .endsWith(QStringLiteral(" – Trainingsbuchung")))
                marked << page.openReceipts().field(row, QStringLiteral("Barverkauf_nr")).toString();
        marked.sort();
        QCOMPARE(marked, (QStringList{QStringLiteral("4"), QStringLiteral("5")}));
        if (kind == 0) {
            QVERIFY(page.printXBon(ReportDestination::Printer));
        } else {
            prompter.expectConfirm(true);
            page.closeRegister();
            // The closing's audit row spans receipts 1 to 5 but sums only 290,00.
            QCOMPARE(page.selectedClosingTotal(), 290.0);
            QCOMPARE(f->count(QStringLiteral("select count(*) from Protokoll where Aufzeichnung = "
                                             "'Tagesabrechnung Nr. 1 Kasse 1: Barverkauf Nr. 1 bis 5, "
                                             "Summe 290,00'")),
                     1);
            if (kind == 1) {
                QVERIFY(page.printZBon(ReportDestination::Printer));
            } else {
                page.setPeriod(QDate(2024, 3, 1), QDate(2024, 3, 10));
                page.reloadClosings();
                QCOMPARE(page.periodTotals().gross, 290.0);
                QVERIFY(page.printPeriodReport(ReportDestination::Printer));
            }
        }
        // Whichever report was made last is checked: Cola stays at 3 pieces for 240.00 and
        // Schnitzel at 1 for 30.00 although the training receipts added 3 and 1 more, and the
        // count line names 2 training receipts.
        const QStringList text = lines(output.entries.constLast().text);
        QVERIFY2(text.contains(QStringLiteral("245,58  44,42  290,00")), qPrintable(text.join('\n')));
        QVERIFY(text.contains(QStringLiteral("Kassensoll:  340,00")));
        QVERIFY(text.contains(QStringLiteral("Cola  3,00  240,00")));
        QVERIFY(text.contains(QStringLiteral("Schnitzel  1,00  30,00")));
        QVERIFY(text.contains(QStringLiteral("Trainingsbuchung: 2")));
        QVERIFY(!output.entries.constLast().text.contains(QStringLiteral("99,99")));
        // Every scripted answer, including the closing's confirmation, must have been used.
        QVERIFY(prompter.allAnswered());
    }

    // A day without training receipts says nothing about training.
    void aDayWithoutTrainingSaysNothingOfIt() {
        addDay();
        RecordingOutput output;
        ScriptedPrompter prompter;
        ClosingPage page(f->dm);
        page.activate();
        QVERIFY(page.printXBon(ReportDestination::Printer));
        // The training count line appears only when there are training receipts.
        QVERIFY(!output.entries[0].text.contains(QStringLiteral("Trainingsbuchung")));
    }

    // The article list keeps every line under the text it was booked with, whatever became of its
    // article; a line of an older release (no text of its own) shows the article's name, else its
    // number. The list adds up to the sales.
    void articleListKeepsEveryLine_data() {
        QTest::addColumn<QString>("booked"); // the line's own text; empty: none
        QTest::addColumn<QString>("change"); // "renamed", "deleted" or ""
        QTest::addColumn<QString>("line");
        QTest::newRow("own text, article renamed since") << "Bier"
                                                         << "renamed"
                                                         << "Bier  2,00  8,40";
        QTest::newRow("own text, article deleted since") << "Bier"
                                                         << "deleted"
                                                         << "Bier  2,00  8,40";
        QTest::newRow("no own text, article kept") << ""
                                                   << ""
                                                   << "Bier  2,00  8,40";
        QTest::newRow("no own text, article renamed since") << ""
                                                            << "renamed"
                                                            << "Pils  2,00  8,40";
        QTest::newRow("no own text, article deleted since") << ""
                                                            << "deleted"
                                                            << "A2  2,00  8,40";
    }
    void articleListKeepsEveryLine() {
        QFETCH(QString, booked);
        QFETCH(QString, change);
        QFETCH(QString, line);
        f->addGroup(11, QStringLiteral("Getränke"));
        f->addArticle(QStringLiteral("A1"), QStringLiteral("Cola"), 11);
        f->addArticle(QStringLiteral("A2"), QStringLiteral("Bier"), 11);
        // The Cola line has its own text; A2's line gets the row's text or a null string; 1 × 3.20
        // + 2 × 4.20 = 11.60 is the receipt's gross.
        f->addReceipt(
            {.nummer = 1,
             .amounts = ClosingFixture::slotA(11.60, 1.85),
             .lines = {Line{QStringLiteral("A1"), 1, 3.20, 0, 19, QStringLiteral("Cola")},
                       Line{QStringLiteral("A2"), 2, 4.20, 0, 19, booked.isEmpty() ? QString() : booked}}});
        // The article record is changed only after booking, so the report must choose between the
        // line's text and the current record.
        if (change == QLatin1String("renamed"))
            Sql::run(f->dm.db(),
                     QStringLiteral("update Artikelstamm set Name_AR = 'Pils' where Artikel = 'A2'"));
        if (change == QLatin1String("deleted"))
            Sql::run(f->dm.db(), QStringLiteral("delete from Artikelstamm where Artikel = 'A2'"));
        ClosingPage page(f->dm);
        page.activate();
        // xBonData() gives the report data without printing; layout() renders it to plain text.
        const ClosingReportData d = page.xBonData();
        const QStringList text = lines(ClosingReport::layout(d).plainText());
        QVERIFY2(text.contains(line), qPrintable(text.join('\n')));
        QVERIFY(text.contains(QStringLiteral("Cola  1,00  3,20")));
        double sum = 0;
        // Group amounts use a decimal comma; summing and rounding them must give the receipt's
        // 11.60.
        for (const ClosingReportArticleGroup& g : d.artikelgruppen)
            sum += QString(g.Betrag).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        QCOMPARE(RoundToCents(sum), d.grossTotal);
        QCOMPARE(d.grossTotal, 11.60);
    }

    // Line amounts take the discount, rounded to the cent and with five-cent rounding to 0.05.
    void articleAmountsFollowTheRounding_data() {
        QTest::addColumn<bool>("fiveCents");
        QTest::addColumn<QString>("line");
        QTest::newRow("cents") << false << "Bier  1,00  3,78";
        QTest::newRow("five cents") << true << "Bier  1,00  3,80";
    }
    void articleAmountsFollowTheRounding() {
        QFETCH(bool, fiveCents);
        QFETCH(QString, line);
        // The five-cent rounding switch is read from the main window settings.
        mainWindowSettings().setValue(QStringLiteral("cb_rappernrundung.Checked"), fiveCents);
        f->addGroup(11, QStringLiteral("Getränke"));
        f->addArticle(QStringLiteral("A1"), QStringLiteral("Bier"), 11);
        // Worked: 4.20 less 10 % is 3.78 to the cent; with five-cent rounding it becomes 3.80, the
        // receipt's gross.
        f->addReceipt({.nummer = 1,
                       .amounts = ClosingFixture::slotA(3.80, 0.61),
                       .lines = {Line{QStringLiteral("A1"), 1, 4.20, 10}}});
        ClosingPage page(f->dm);
        page.activate();
        const QString text = ClosingReport::layout(page.xBonData()).plainText();
        QVERIFY2(lines(text).contains(line), qPrintable(text));
    }

    void nothingToPrint() {
        RecordingOutput output;
        ScriptedPrompter prompter;
        // Three messages are scripted for the three empty reports; the period report cancelled at
        // the destination must show none.
        prompter.expectMessage().expectMessage().expectMessage();
        ClosingPage page(f->dm);
        // Without activate() the list is closed and printing fails with the message.
        QVERIFY(!page.printXBon(ReportDestination::Printer)); // list closed
        page.activate();
        QVERIFY(!page.printXBon(ReportDestination::Screen));
        QVERIFY(!page.printZBon(ReportDestination::Printer));
        QVERIFY(
            !page.printPeriodReport(ReportDestination::None)); // destination dialog cancelled: nothing at all
        // Exactly three identical messages, and no printout at all.
        QCOMPARE(prompter.shown(), QStringList(3, QStringLiteral("keine Daten für Druck!")));
        QVERIFY(output.entries.isEmpty());
    }

    void cancelledDestinationWritesNothing() {
        addDay();
        ScriptedPrompter prompter;
        ClosingPage page(f->dm);
        page.activate();
        // A cancelled destination also skips storing the cash figures on the rows, unlike the
        // printout in xBonContents.
        QVERIFY(!page.printXBon(ReportDestination::None));
        QCOMPARE(
            f->count(QStringLiteral("select count(*) from BarverkaeufeGastro where Anfangsbestand = 100")),
            0);
        QVERIFY(prompter.shown().isEmpty());
    }

    void missingTemplateSaysWhich() {
        addDay();
        // Removing the bon template makes the X-BON fail with an ETestException whose message
        // names the file.
        QFile::remove(f->folder.file(QStringLiteral("Reports/Tagesabrechnung_gastro_bonformat.html")));
        ClosingPage page(f->dm);
        page.activate();
        try {
            page.printXBon(ReportDestination::Printer);
            // Reaching this line means no exception was thrown.
            QFAIL("no error");
        } catch (const ETestException& e) {
            QVERIFY(e.message().contains(QStringLiteral("Tagesabrechnung_gastro_bonformat.html")));
        }
    }

    // Texts of the language file replace the labels.
    void labelsFollowTheTextTable() {
        addDay();
        // lg_t1 replaces the word before X-BON in the title, lg_t3 the payment type label.
        Texts::set(QStringLiteral("lg_t1"), QStringLiteral("Daily report"));
        Texts::set(QStringLiteral("lg_t3"), QStringLiteral("Payment"));
        ClosingPage page(f->dm);
        page.activate();
        const QStringList text = lines(ClosingReport::layout(page.xBonData()).plainText());
        QCOMPARE(text.first(), QStringLiteral("Daily report X-BON"));
        QVERIFY(text.contains(QStringLiteral("Payment: BARZAHLUNG")));
    }

    // The Z-BON is titled "Tagesabrechnung Z-BON" (lg_tw1) until it has been printed; every later
    // printout of the same closing is its repetition (lg_tw1w). A preview prints nothing, so it does
    // not count; another closing has its own first Z-BON; the X-BON keeps its title.
    void zBonTitleAndItsRepetition() {
        addDay();
        RecordingOutput output;
        ScriptedPrompter prompter;
        // Two confirmations, for the two closeRegister() calls.
        prompter.expectConfirm(true).expectConfirm(true);
        ClosingPage page(f->dm);
        page.activate();
        page.closeRegister();
        const auto title = [&](int entry) { return lines(output.entries[entry].text).at(1); };
        // A preview first: the first title still applies, since a preview prints nothing.
        QVERIFY(page.printZBon(ReportDestination::Screen));
        QCOMPARE(title(0), QStringLiteral("Tagesabrechnung Z-BON"));
        QVERIFY(page.printZBon(ReportDestination::Printer));
        QCOMPARE(title(1), QStringLiteral("Tagesabrechnung Z-BON"));
        // Closing 1 has now been printed once, so every later printout of it, previews included,
        // is a repetition.
        QVERIFY(page.printZBon(ReportDestination::Printer));
        QCOMPARE(title(2), QStringLiteral("Tagesabrechnung Z-BON (Wiederholung)"));
        QVERIFY(page.printZBon(ReportDestination::Screen));
        QCOMPARE(title(3), QStringLiteral("Tagesabrechnung Z-BON (Wiederholung)"));

        // The clock moves to the next day so a second, separate day can be closed.
        f->clock.clock().set(QDateTime(QDate(2024, 3, 11), QTime(23, 0)));
        f->addReceipt({.nummer = 4,
                       .erfassung = QDateTime(QDate(2024, 3, 11), QTime(12, 0)),
                       .amounts = ClosingFixture::slotA(11.90, 1.90)});
        // Re-activating loads the new open receipt; the X-BON title has no repetition form.
        page.activate();
        QVERIFY(page.printXBon(ReportDestination::Printer));
        QCOMPARE(lines(output.entries[4].text).at(0), QStringLiteral("Tagesabrechnung X-BON"));
        page.closeRegister();
        QCOMPARE(page.selectedClosing()->number, 2);
        // Closing 2 has not been printed yet, so it gets the first title.
        QVERIFY(page.printZBon(ReportDestination::Printer));
        QCOMPARE(title(5), QStringLiteral("Tagesabrechnung Z-BON"));
        page.selectClosing(1);
        QCOMPARE(page.selectedClosing()->number, 1);
        // Closing 1 was printed before, so its repetition title now comes from the text table.
        Texts::set(QStringLiteral("lg_tw1w"), QStringLiteral("Daily closing Z report (repeat)"));
        QVERIFY(page.printZBon(ReportDestination::Printer));
        QCOMPARE(title(6), QStringLiteral("Daily closing Z report (repeat)"));
        QVERIFY(prompter.unexpected().isEmpty());
    }

    // A sale at 0 % (slot D) is listed with its rate, net and gross on the X-BON and the Z-BON, and
    // the rate lines add up to the group's and the report's total.
    void zeroRateSale_data() {
        QTest::addColumn<bool>("closed");
        QTest::newRow("X-BON") << false;
        QTest::newRow("Z-BON") << true;
    }
    void zeroRateSale() {
        QFETCH(bool, closed);
        f->addGroup(11, QStringLiteral("Getränke"));
        f->addArticle(QStringLiteral("A1"), QStringLiteral("Wein"), 11);
        f->addArticle(QStringLiteral("T1"), QStringLiteral("Trinkgeld"), 11);
        // 11,90 at 19 % and a tip of 6,55 at 0 %.
        f->addReceipt(
            {.nummer = 1,
             .amounts = amounts(18.45, {1.90, 0, 0, 0}, {10.00, 0, 0, 6.55}),
             .lines = {Line{QStringLiteral("A1"), 1, 11.90}, Line{QStringLiteral("T1"), 1, 6.55, 0, 0}}});
        ScriptedPrompter prompter;
        ClosingPage page(f->dm);
        page.activate();
        if (closed) {
            prompter.expectConfirm(true);
            page.closeRegister();
        }
        const QStringList text =
            lines(ClosingReport::layout(closed ? *page.zBonData() : page.xBonData()).plainText());
        QVERIFY2(text.contains(QStringLiteral("19,00%  10,00  1,90  11,90")), qPrintable(text.join('\n')));
        QVERIFY2(text.contains(QStringLiteral("0,00%  6,55  0,00  6,55")), qPrintable(text.join('\n')));
        QList<double> sum{0, 0, 0};
        for (const QString& line : text)
            if (QRegularExpression(QStringLiteral("^\\d+,\\d\\d%  ")).match(line).hasMatch()) {
                const QList<double> a = amountsOf(line);
                for (int i = 0; i < 3; ++i)
                    sum[i] += a[i];
            }
        // Rounding to the cent absorbs floating-point error from the additions.
        for (double& v : sum)
            v = RoundToCents(v);
        // Worked: net 10.00 + 6.55 = 16.55, VAT 1.90 + 0 = 1.90, gross 11.90 + 6.55 = 18.45.
        QCOMPARE(sum, (QList<double>{16.55, 1.90, 18.45}));
        QVERIFY(text.contains(QStringLiteral("Summe  16,55  1,90  18,45")));
        QVERIFY(text.contains(QStringLiteral("16,55  1,90  18,45"))); // "Summen Verkauf:"
        // The receipt is a cash receipt, so all 18.45 count as cash sales.
        QVERIFY(text.contains(QStringLiteral("Barverkauf:  18,45")));
    }

    // A 10 % discount on a table with a discountable and a non-discountable article: the booked rows
    // carry Rabatt 10 and 0, and the article list values each line accordingly; the list adds up to
    // the sales.
    void discountedAndUndiscountedArticles() {
        f->addGroup(11, QStringLiteral("Getränke"));
        f->addGroup(12, QStringLiteral("Speisen"));
        f->addArticle(QStringLiteral("S1"), QStringLiteral("Schnitzel"), 12);
        f->addArticle(QStringLiteral("W1"), QStringLiteral("Wein"), 11);
        // Worked: Schnitzel at 12.90 less 10 % gives 11.61, Wein 2 × 4.20 undiscounted gives 8.40;
        // together 20.01, the receipt's gross.
        f->addReceipt(
            {.nummer = 1,
             .amounts = ClosingFixture::slotA(20.01, 3.19),
             .lines = {Line{QStringLiteral("S1"), 1, 12.90, 10}, Line{QStringLiteral("W1"), 2, 4.20, 0}}});
        ScriptedPrompter prompter;
        prompter.expectConfirm(true);
        ClosingPage page(f->dm);
        page.activate();
        page.closeRegister();
        const ClosingReportData z = *page.zBonData();
        const QStringList text = lines(ClosingReport::layout(z).plainText());
        QVERIFY2(text.contains(QStringLiteral("Schnitzel  1,00  11,61")), qPrintable(text.join('\n')));
        QVERIFY(text.contains(QStringLiteral("Wein  2,00  8,40")));
        double listed = 0;
        for (const ClosingReportArticleGroup& g : z.artikelgruppen)
            listed += amountsOf(QStringLiteral("x  ") + g.Betrag).first();
        QCOMPARE(RoundToCents(listed), z.grossTotal);
    }

    // "Ausdrucken" passes the print dialog: cancelled, nothing is printed; accepted, the printer and
    // copies it chose are used. The screen needs no dialog.
    void printDialogBeforeThePrinter_data() {
        QTest::addColumn<QString>("report");
        QTest::newRow("X-BON") << "X";
        QTest::newRow("Z-BON") << "Z";
        QTest::newRow("Abrechnungen") << "period";
    }
    void printDialogBeforeThePrinter() {
        QFETCH(QString, report);
        addDay();
        // cb_drucker1.Text names the printer the job starts with, seen by the dialog as
        // "Tagesabrechnung Bon".
        mainWindowSettings().setValue(QStringLiteral("cb_drucker1.Text"), QStringLiteral("Bon"));
        RecordingOutput output;
        ScriptedPrompter prompter;
        ClosingPage page(f->dm);
        page.activate();
        // Z-BON and period report need a closing; the X-BON uses the open day.
        if (report != QLatin1String("X")) {
            prompter.expectConfirm(true);
            page.closeRegister();
        }
        ScriptedPrintDialog dialog;
        page.setPrintDialog(&dialog);
        const auto print = [&](ReportDestination d) {
            return report == QLatin1String("X")   ? page.printXBon(d)
                   : report == QLatin1String("Z") ? page.printZBon(d)
                                                  : page.printPeriodReport(d);
        };
        // First the dialog is cancelled: the report fails and nothing is output.
        dialog.answer = false;
        QVERIFY(!print(ReportDestination::Printer));
        QVERIFY(output.entries.isEmpty());
        QCOMPARE(dialog.shown, QStringList{QStringLiteral("Tagesabrechnung Bon")});

        dialog.answer = true;
        PrintJob chosen;
        chosen.printerName = QStringLiteral("Büro");
        chosen.copies = 2;
        // The accepted dialog swaps in a job for another printer with 2 copies, which the output
        // must use.
        dialog.change = chosen;
        QVERIFY(print(ReportDestination::Printer));
        QCOMPARE(output.entries.size(), 1);
        QCOMPARE(output.entries[0].job.printerName, QStringLiteral("Büro"));
        QCOMPARE(output.entries[0].job.copies, 2);

        // The screen skips the dialog: shown stays at 2 entries and the output is a preview.
        QVERIFY(print(ReportDestination::Screen));
        QCOMPARE(dialog.shown.size(), 2);
        QVERIFY(output.entries[1].preview);
        QVERIFY(prompter.unexpected().isEmpty());
    }
};

QTEST_MAIN(TestClosingReports)
#include "tst_closingreports.moc"
