/*
 * Qt Test cases for the article journal page. Each test gets a fresh ClosingFixture holding two
 * groups and three articles, and books single-line receipts through addLine. It then opens a
 * JournalPage on the fixture's data module and checks the listed rows, the total, sorting, the
 * printed text or the backup. Printouts are caught by a RecordingOutput and messages by a
 * ScriptedPrompter, both created before the page. The shared AppState rounding mode is reset in
 * init and cleanup, so one test's setting cannot reach the next.
 */
#include "AppState.h"
#include "ClosingFixture.h"
#include "JournalPage.h"
#include "MainWindowSettings.h"
#include <QtTest>
#include <algorithm>

namespace {
using Line = ClosingFixture::Line;

// Builds a time on the given day of March 2024. The span checks in todaysSpan expect showToday to
// start on day 10, so day 10 is today here and day 11 is tomorrow.
QDateTime at(int day, int hour, int minute = 0, int second = 0) {
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second));
}

// Splits printed text into lines, so assertions can match whole lines instead of substrings that
// might straddle two lines.
QStringList lines(const QString& text) {
    return text.split(QLatin1Char('\n'));
}
} // namespace

// The fixture is rebuilt in init and dropped in cleanup, so no test sees receipts or articles
// booked by another.
class TestArticleJournal : public QObject {
    Q_OBJECT
    std::unique_ptr<ClosingFixture> f;

    // Group 11 (Getränke) holds Cola and Bier, and group 12 (Speisen) holds Schnitzel. The sorting
    // and printout tests depend on this split, for example Getränke and Speisen each printing
    // their own sum.
    void addArticles() {
        f->addGroup(11, QStringLiteral("Getränke"));
        f->addGroup(12, QStringLiteral("Speisen"));
        f->addArticle(QStringLiteral("A1"), QStringLiteral("Cola"), 11);
        f->addArticle(QStringLiteral("A2"), QStringLiteral("Bier"), 11, QStringLiteral("Glas"));
        f->addArticle(QStringLiteral("B1"), QStringLiteral("Schnitzel"), 12);
    }
    // Books a receipt with exactly one line. The register defaults to 1; todaysSpan passes 2 to
    // show that another register's receipt stays out of the list.
    void addLine(int nummer, const QDateTime& time, const Line& line, int kassa = 1) {
        f->addReceipt({.nummer = nummer, .kassa = kassa, .erfassung = time, .lines = {line}});
    }
    // Fetches every row before the loop, so rowCount covers all listed receipts and not only a
    // first batch. Returns the receipt numbers in the list's current order.
    QList<int> listedReceipts(JournalPage& page) {
        QList<int> out;
        page.list().fetchAll();
        for (int r = 0; r < page.list().rowCount(); ++r)
            out << page.list().field(r, QStringLiteral("Barverkauf_nr")).toInt();
        return out;
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<ClosingFixture>();
        // Mode 0 keeps list amounts unrounded unless a test sets otherwise, as
        // roundingOfListAndPrintout does with mode 2.
        AppState::instance().RoundingMode = 0;
        addArticles();
    }
    void cleanup() {
        // Reset before the fixture goes, so a test that failed midway cannot leave five-cent
        // rounding on for the next one.
        AppState::instance().RoundingMode = 0;
        f.reset();
    }

    void todaysSpan_data() {
        QTest::addColumn<QTime>("start");
        QTest::addColumn<QTime>("end");
        QTest::addColumn<QList<int>>("listed");
        // Lines at today 05:59:59 (1), 06:00 (2), tomorrow 05:59:58 (3), tomorrow 05:59:59 (4),
        // tomorrow 23:59:58 (5), the day after 00:00 (6).
        QTest::newRow("06:00 to 05:59:59") << QTime(6, 0) << QTime(5, 59, 59) << QList<int>{2, 3};
        // With 00:00 to 23:59:59 the span runs from today 00:00 up to tomorrow 23:59:59 excluded.
        // Receipt 5 at tomorrow 23:59:58 is in, while 6 at the day after 00:00 is out. In the
        // first row, 1 (05:59:59 today) falls before the start, and 4 (05:59:59 tomorrow) is cut
        // off because the end is excluded.
        QTest::newRow("defaults span today and tomorrow")
            << QTime(0, 0) << QTime(23, 59, 59) << QList<int>{1, 2, 3, 4, 5};
    }
    // "Heute": from today at the start time up to, not including, tomorrow at the end time.
    void todaysSpan() {
        QFETCH(QTime, start);
        QFETCH(QTime, end);
        QFETCH(QList<int>, listed);
        addLine(1, at(10, 5, 59, 59), {QStringLiteral("A1"), 1, 3});
        addLine(2, at(10, 6), {QStringLiteral("A1"), 1, 3});
        addLine(3, at(11, 5, 59, 58), {QStringLiteral("A1"), 1, 3});
        addLine(4, at(11, 5, 59, 59), {QStringLiteral("A1"), 1, 3});
        addLine(5, at(11, 23, 59, 58), {QStringLiteral("A1"), 1, 3});
        addLine(6, at(12, 0), {QStringLiteral("A1"), 1, 3});
        // At 12:00 today this lies inside both spans, yet no expected list contains 7, so only
        // register 1 lines are listed.
        addLine(7, at(10, 12), {QStringLiteral("A1"), 1, 3}, 2); // another register
        JournalPage page(f->dm);
        page.setStartTime(start);
        page.setEndTime(end);
        // Setting the start time on the page also stores it in the sale window settings under
        // ed_vonzeit.Time.
        QCOMPARE(saleWindowSettings().value(QStringLiteral("ed_vonzeit.Time")).toTime(), start);
        page.showToday();
        QCOMPARE(page.span().firstDay, QDate(2024, 3, 10));
        QCOMPARE(page.span().lastDay, QDate(2024, 3, 11));
        QCOMPARE(listedReceipts(page), listed);
        // Every line is one piece at 3, so the total is 3 per listed receipt, for example 6.0 for
        // the two of the first row.
        QCOMPARE(page.total(), 3.0 * listed.size());
    }

    // A cancelled receipt is listed twice, once negative; the total falls by its amount. A line of an
    // article no longer in the master is listed and counted like any other.
    void cancelledReceiptCountsTwice() {
        addLine(1, at(10, 12), {QStringLiteral("A1"), 2, 3.20});
        addLine(2, at(10, 13), {QStringLiteral("B1"), 1, 14.50});
        addLine(3, at(10, 14), {QStringLiteral("B1"), -1, 14.50}); // counter-receipt of 2
        addLine(4, at(10, 15), {QStringLiteral("X9"), 1, 99});     // article deleted since
        JournalPage page(f->dm);
        page.showToday();
        QCOMPARE(page.list().rowCount(), 4);
        // 2 × 3.20 + 14.50 − 14.50 + 99 = 105.40. The cancelled Schnitzel adds nothing net, and
        // the deleted article X9 still counts its 99.
        QCOMPARE(page.total(), 105.40);
        // The fourth row holds the counter line, whose Betrag column shows the negative −14.50.
        QCOMPARE(page.list().data(page.list().index(3, JournalPage::Betrag)).toDouble(), -14.50);
        QCOMPARE(page.list().headerData(JournalPage::Bezeichnung, Qt::Horizontal).toString(),
                 QStringLiteral("Bezeichnung"));
    }

    // Lines booked in training sold nothing: neither listed nor counted.
    void trainingLinesStayOut() {
        addLine(1, at(10, 12), {QStringLiteral("A1"), 2, 3.20});
        addLine(2, at(10, 13), {QStringLiteral("B1"), 1, 14.50});
        // The training flag is set straight in the table after booking, so the page must filter on
        // that column itself.
        Sql::run(f->dm.db(),
                 QStringLiteral("update BarverkaeufeGastro set Training = 1 where Barverkauf_nr = 2"));
        JournalPage page(f->dm);
        page.showToday();
        QCOMPARE(listedReceipts(page), QList<int>{1});
        // Only receipt 1 remains: 2 × 3.20 = 6.40.
        QCOMPARE(page.total(), 6.40);
    }

    // A line keeps the text it was booked with, whatever became of its article since; a line of an
    // older release (no text of its own) shows the article's name, else its number. The list, its
    // sorting by name, the printed journal and its total keep every line.
    void linesKeepTheirTextWhateverBecameOfTheArticle_data() {
        QTest::addColumn<QString>("booked"); // the line's own text; empty: none
        QTest::addColumn<QString>("change"); // "renamed", "deleted" or ""
        QTest::addColumn<QString>("name");
        QTest::newRow("own text, article renamed since") << "Bier"
                                                         << "renamed"
                                                         << "Bier";
        QTest::newRow("own text, article deleted since") << "Bier"
                                                         << "deleted"
                                                         << "Bier";
        QTest::newRow("no own text, article kept") << ""
                                                   << ""
                                                   << "Bier";
        QTest::newRow("no own text, article renamed since") << ""
                                                            << "renamed"
                                                            << "Pils";
        // With no text of its own and its article gone, the line falls back to the article number
        // A2.
        QTest::newRow("no own text, article deleted since") << ""
                                                            << "deleted"
                                                            << "A2";
    }
    void linesKeepTheirTextWhateverBecameOfTheArticle() {
        QFETCH(QString, booked);
        QFETCH(QString, change);
        QFETCH(QString, name);
        // Group sums off, so the printout carries the article lines that the check below searches
        // for.
        saleWindowSettings().setValue(QStringLiteral("cb_artikeljournalnurgruppensumme.Checked"), false);
        addLine(1, at(10, 12), {QStringLiteral("A1"), 1, 3.20, 0, 19, QStringLiteral("Cola")});
        // An empty booked value passes a null QString, meaning the line has no text of its own.
        addLine(2, at(10, 13), {QStringLiteral("A2"), 2, 4.20, 0, 19, booked.isEmpty() ? QString() : booked});
        if (change == QLatin1String("renamed"))
            Sql::run(f->dm.db(),
                     QStringLiteral("update Artikelstamm set Name_AR = 'Pils' where Artikel = 'A2'"));
        if (change == QLatin1String("deleted"))
            Sql::run(f->dm.db(), QStringLiteral("delete from Artikelstamm where Artikel = 'A2'"));
        RecordingOutput output;
        JournalPage page(f->dm);
        page.showToday();
        page.list().fetchAll();
        QCOMPARE(page.list().rowCount(), 2);
        // 3.20 + 2 × 4.20 = 11.60, whatever happened to A2.
        QCOMPARE(page.total(), 11.60);
        QStringList names;
        for (int r = 0; r < 2; ++r)
            names << page.list().field(r, QStringLiteral("Name_AR")).toString();
        QVERIFY2(names.contains(name), qPrintable(names.join('|')));
        QVERIFY(page.sortByColumn(JournalPage::Bezeichnung));
        // Ascending by name puts the smaller of the two names first. Bier and A2 sort before Cola,
        // while Pils sorts after it, so Cola comes first in the renamed case.
        QCOMPARE(page.list().field(0, QStringLiteral("Name_AR")).toString(),
                 std::min(name, QStringLiteral("Cola")));
        QVERIFY(page.print(false));
        const QStringList printed = lines(output.entries[0].text);
        QVERIFY2(
            std::any_of(printed.begin(), printed.end(),
                        [&](const QString& l) { return l.startsWith(name + QStringLiteral("  2,00  ")); }),
            qPrintable(printed.join('\n')));
        QVERIFY(printed.contains(QStringLiteral("Summe Gesamt  € 11,60")));
    }

    // Amounts of the list follow five-cent rounding; the printed journal rounds to the cent only and
    // leaves the till's rounding as it was.
    void roundingOfListAndPrintout() {
        addLine(1, at(10, 12), {QStringLiteral("A2"), 1, 4.20, 10});
        // Mode 2 is set after booking but before the page opens, so only the page's reading of the
        // amounts is rounded.
        AppState::instance().RoundingMode = 2;
        RecordingOutput output;
        JournalPage page(f->dm);
        page.showToday();
        // The printout below shows 3,78. The list total of 3.80 is that amount taken to the
        // nearest five cents.
        QCOMPARE(page.total(), 3.80);
        QVERIFY(page.print(false));
        QVERIFY(lines(output.entries[0].text).contains(QStringLiteral("Summe Gesamt  € 3,78")));
        // Printing rounds to the cent on its own terms, and the mode it found is still in place
        // afterwards.
        QCOMPARE(AppState::instance().RoundingMode, 2);
    }

    // Grouped by rate, group and article; an article sold and fully cancelled prints no line but
    // counts 0; group sums only hides group headers and article lines.
    void printedJournal() {
        // The company name appears in the printout header as "Firma: Gasthof Post".
        mainWindowSettings().setValue(QStringLiteral("ed_firma.Text"), QStringLiteral("Gasthof Post"));
        saleWindowSettings().setValue(QStringLiteral("cb_artikeljournalnurgruppensumme.Checked"), false);
        addLine(1, at(10, 12), {QStringLiteral("A1"), 3, 3.20});
        addLine(2, at(10, 12, 5), {QStringLiteral("A2"), 1, 4.20});
        // Sale and cancellation of Bier net to zero, so Bier prints no line, and the Getränke sum
        // stays at 3 × 3.20 = 9.60.
        addLine(3, at(10, 12, 6), {QStringLiteral("A2"), -1, 4.20});
        // The fifth field puts Schnitzel under 7 %. The printout lists rates ascending, so 7 %
        // comes before 19 %. The grand total is 14.50 + 9.60 = 24.10.
        addLine(4, at(10, 13), {QStringLiteral("B1"), 1, 14.50, 0, 7});
        RecordingOutput output;
        JournalPage page(f->dm);
        page.showToday();
        // true asks for a preview, recorded in the entry's preview flag. Entries are appended in
        // print order, so the second print below is at index 1.
        QVERIFY(page.print(true));
        QCOMPARE(output.entries[0].documentName, QStringLiteral("ArtikelJournal"));
        QVERIFY(output.entries[0].preview);
        QCOMPARE(
            lines(output.entries[0].text),
            (QStringList{
                QStringLiteral("Artikeljournal"), QStringLiteral("Firma: Gasthof Post"),
                QStringLiteral("von Datum:10.03.2024  00:00:00"),
                QStringLiteral("bis Datum:11.03.2024  23:59:59"),
                QStringLiteral("Abgerechnet mit MwSt % 7,00"), QStringLiteral("Gruppe: Speisen"),
                QStringLiteral("Schnitzel  1,00  Stk  14,50"), QStringLiteral("Summe: Speisen  14,50"),
                QStringLiteral("Gesamt mit MwSt % 7,00  14,50"),
                QStringLiteral("Abgerechnet mit MwSt % 19,00"), QStringLiteral("Gruppe: Getränke"),
                QStringLiteral("Cola  3,00  Stk  9,60"), QStringLiteral("Summe: Getränke  9,60"),
                QStringLiteral("Gesamt mit MwSt % 19,00  9,60"), QStringLiteral("Summe Gesamt  € 24,10")}));

        // Group sums only drops the Gruppe headers and article lines but keeps group sums and the
        // grand total.
        page.setGroupSumsOnly(true);
        QVERIFY(page.print(false));
        const QString sums = output.entries[1].text;
        QVERIFY(!sums.contains(QStringLiteral("Gruppe:")));
        QVERIFY(!sums.contains(QStringLiteral("Schnitzel")));
        QVERIFY(lines(sums).contains(QStringLiteral("Summe: Getränke  9,60")));
        QVERIFY(lines(sums).contains(QStringLiteral("Summe Gesamt  € 24,10")));
        QCOMPARE(output.entries[1].job.printerName, QStringLiteral("Default"));
    }

    void negativeTotalCarriesTheCurrency() {
        addLine(1, at(10, 12), {QStringLiteral("B1"), -1, 14.50});
        AppState::instance().CurrencySymbol = QStringLiteral("CHF");
        RecordingOutput output;
        JournalPage page(f->dm);
        page.showToday();
        page.print(false);
        // Restored before the check, since a failing QVERIFY returns early and would otherwise
        // leave CHF for the next test.
        AppState::instance().CurrencySymbol = QStringLiteral("€");
        // On a negative total the minus sign comes before the currency symbol.
        QVERIFY(lines(output.entries[0].text).contains(QStringLiteral("Summe Gesamt  -CHF 14,50")));
    }

    void nothingToPrint() {
        RecordingOutput output;
        ScriptedPrompter prompter;
        prompter.expectMessage();
        JournalPage page(f->dm);
        // Before showToday the list is not open: print returns false with no message, which is why
        // only one message is expected.
        QVERIFY(!page.print(false)); // list not open: nothing, not even a message
        page.showToday();
        // With the list open but empty, print shows "keine Daten für Druck!" once and records no
        // output.
        QVERIFY(!page.print(true));
        QCOMPARE(prompter.shown(), QStringList{QStringLiteral("keine Daten für Druck!")});
        QVERIFY(output.entries.isEmpty());
    }

    // Ascending, again descending, again ascending; "M" and "Betrag" say so and keep the order.
    void sorting() {
        addLine(3, at(10, 12), {QStringLiteral("A1"), 1, 3});
        addLine(1, at(10, 13), {QStringLiteral("B1"), 1, 3});
        // Receipt numbers, booking times and article names are chosen so that each sort order
        // gives a different sequence.
        addLine(2, at(10, 14), {QStringLiteral("A2"), 1, 3});
        ScriptedPrompter prompter;
        prompter.expectMessage().expectMessage();
        JournalPage page(f->dm);
        page.showToday();
        // Within the same rate, group Getränke (Bier, then Cola) comes before Speisen (Schnitzel).
        QCOMPARE(listedReceipts(page), (QList<int>{2, 3, 1})); // rate, group, article (Bier, Cola, Schnitzel)
        QVERIFY(page.sortByColumn(JournalPage::Nr));
        QCOMPARE(listedReceipts(page), (QList<int>{1, 2, 3}));
        QVERIFY(page.sortByColumn(JournalPage::Nr));
        QCOMPARE(listedReceipts(page), (QList<int>{3, 2, 1}));
        QVERIFY(page.sortByColumn(JournalPage::Nr));
        QCOMPARE(listedReceipts(page), (QList<int>{1, 2, 3}));
        // A newly chosen column starts ascending: 12:00 (3), 13:00 (1), 14:00 (2).
        QVERIFY(page.sortByColumn(JournalPage::ErfassungColumn));
        QCOMPARE(listedReceipts(page), (QList<int>{3, 1, 2}));
        // M and Betrag cannot be sorted: each call returns false, shows the message once and
        // leaves the order unchanged.
        QVERIFY(!page.sortByColumn(JournalPage::M));
        QVERIFY(!page.sortByColumn(JournalPage::Betrag));
        QCOMPARE(listedReceipts(page), (QList<int>{3, 1, 2}));
        QCOMPARE(prompter.shown(),
                 QStringList(2, QStringLiteral("nach dieser Kolumne kann nicht sortiert werden!")));
        // Erfassung was the last column actually sorted, so choosing it again flips it to
        // descending despite the refused clicks in between.
        QVERIFY(page.sortByColumn(JournalPage::ErfassungColumn));
        QCOMPARE(listedReceipts(page), (QList<int>{2, 1, 3}));
    }

    void spanEndingBeforeItStarts() {
        addLine(1, at(10, 12), {QStringLiteral("A1"), 1, 3});
        ScriptedPrompter prompter;
        prompter.expectMessage();
        JournalPage page(f->dm);
        // The end day lies before the start day.
        page.setDays(QDate(2024, 3, 11), QDate(2024, 3, 10));
        page.refresh();
        // The page still opens the list, with no rows and a zero total, and shows one message
        // about the span.
        QVERIFY(page.isOpen());
        QCOMPARE(page.list().rowCount(), 0);
        QCOMPARE(page.total(), 0.0);
        QCOMPARE(prompter.shown().size(), 1);
    }

    // "sichern" writes the cabinet into the stored folder (empty: Sicherungen) and says how it went.
    void manualBackup_data() {
        // "-" leaves the setting unset, so the page falls back to the Sicherungen folder below the
        // program folder.
        QTest::addColumn<QString>("folder"); // below the program folder; "-" for none
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("said");
        QTest::newRow("Sicherungen") << "-" << true << "Datenbank wurde gesichert.";
        QTest::newRow("own folder") << "Kopien" << true << "Datenbank wurde gesichert.";
        // The stored path runs through a file, so no folder can be made there and the backup
        // reports failure.
        QTest::newRow("below a file")
            << "ZanqVelmora.mdb/Kopien" << false << "Sicherungskopie konnte nicht erstellt werden!";
    }
    void manualBackup() {
        QFETCH(QString, folder);
        QFETCH(bool, written);
        QFETCH(QString, said);
        QString target = f->folder.file(QStringLiteral("Sicherungen"));
        if (folder != QLatin1String("-")) {
            target = f->folder.file(folder);
            // The folder is created only for the case expected to succeed. The failing path is
            // stored as it is.
            if (written) QVERIFY(QDir().mkpath(target));
            saleWindowSettings().setValue(QStringLiteral("ed_datenbanksichern.Text"), target);
        }
        ScriptedPrompter prompter;
        prompter.expectMessage();
        JournalPage page(f->dm);
        QCOMPARE(page.backup(), written);
        QCOMPARE(prompter.shown(), QStringList{said});
        // The cabinet is named from a fixed prefix and a number, and appears only when the backup
        // reports success.
        QCOMPARE(QFile::exists(target + QStringLiteral("/ZanqVelmora100320242330.cab")), written);
    }
};

// Runs every private slot in turn, wrapping each in init and cleanup and feeding it its _data
// rows.
QTEST_MAIN(TestArticleJournal)
#include "tst_articlejournal.moc"
