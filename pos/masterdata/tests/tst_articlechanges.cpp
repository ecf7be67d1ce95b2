// An article changed or deleted in the article dialog while it stands on an open table and on a
// receipt of the day: the table is settled, the old receipt reprinted, the journal and the X-BON
// totalled, and every figure still agrees.
#include "ArticleEditor.h"
#include "ArticleJournal.h"
#include "ClosingPage.h"
#include "DbHelpers.h"
#include "MainWindowSettings.h"
#include "MasterdataFixture.h"
#include "ReceiptBooking.h"
#include "ReportOutput.h"
#include "ReportPrinter.h"
#include "SaleBooking.h"
#include "VatRates.h"
#include <QDir>
#include <QFile>

namespace {
// Every printout as its text.
struct TextOutput : ReportOutput {
    // Every print and preview, collected in order as plain text.
    QStringList printed;
    // Registered as the report output while the object lives; the destructor unregisters it.
    TextOutput() { ReportOutput::setInstance(this); }
    ~TextOutput() override { ReportOutput::setInstance(nullptr); }
    void print(const ReportDocument& d, const PrintJob&) override { printed << d.plainText(); }
    void preview(const ReportDocument& d) override { printed << d.plainText(); }
};

// A fiscal step that is always ready and signs nothing.
struct QuietFiscal : FiscalStep {
    QuietFiscal() { FiscalStep::setInstance(this); }
    ~QuietFiscal() override { FiscalStep::setInstance(nullptr); }
    // Ready whatever the argument, so booking never waits on a signature.
    bool readyForReceipt(bool) override { return true; }
};

const BookingButton& cash() {
    return kBookingButtons[0]; // "BAR"
}

QStringList lines(const QString& text) {
    // Split on '\n' so a printed line can be matched whole.
    return text.split(QLatin1Char('\n'));
}

// Beer "104" (slot A, 20 %, 4.20) and schnitzel "201" (slot B, 10 %, 14.50) on the first two
// favourite places; tables 5 and 6.
struct DayFixture : MasterdataFixture {
    TextOutput output;
    QuietFiscal fiscal;
    RecordingHost host;
    ReceiptBooking booking;

    DayFixture() {
        // The report templates are copied into the fixture's folder so receipts and reports can be
        // rendered.
        folder.copyReportTemplates(QStringLiteral(ZV_REPORTS_DIR));
        WindowSettings& m = mainWindowSettings();
        m.setValue(QStringLiteral("ed_mwst_a.Text"), QStringLiteral("20"));
        // VAT slots A–D are 20, 10, 13 and 0 %; the schnitzel's mwst 2 selects slot B at 10 %.
        m.setValue(QStringLiteral("ed_mwst_b.Text"), QStringLiteral("10"));
        m.setValue(QStringLiteral("ed_mwst_c.Text"), QStringLiteral("13"));
        m.setValue(QStringLiteral("ed_mwst_d.Text"), QStringLiteral("0"));
        addGroup(10, QStringLiteral("Getränke"), 1);
        addGroup(11, QStringLiteral("Speisen"), 2);
        TestArticle beer;
        beer.artikel = QStringLiteral("104");
        beer.name = QStringLiteral("Bier 0,5l");
        beer.text1 = QStringLiteral("Bier");
        beer.text2 = QStringLiteral("0,5l");
        // All three price levels are equal, so whichever one the sale uses, a beer costs 4.20.
        beer.preis1 = beer.preis2 = beer.preis3 = 4.20;
        beer.favorit = 1;
        beer.favoritenfolge = 1;
        addArticle(beer);
        TestArticle schnitzel;
        schnitzel.artikel = QStringLiteral("201");
        schnitzel.name = schnitzel.text1 = QStringLiteral("Schnitzel");
        schnitzel.gruppe = 11;
        schnitzel.mwst = 2;
        schnitzel.preis1 = schnitzel.preis2 = schnitzel.preis3 = 14.50;
        schnitzel.favorit = 1;
        schnitzel.favoritenfolge = 2;
        addArticle(schnitzel);
        addObject(5);
        addObject(6);
    }

    // Taps the favourite buttons (0: beer, 1: schnitzel) on table; books with "BAR" when asked.
    bool serve(int table, const QList<int>& buttons, bool settle) {
        // Each call opens its own sale screen on the table; taps index the favourite buttons, 0
        // the beer and 1 the schnitzel.
        SaleScreen screen(db());
        screen.setTable(table, QStringLiteral("Tisch %1").arg(table));
        screen.show(host);
        for (int b : buttons)
            screen.articleClick(b);
        // Without settle the ordered items stay open on the table and the result is true.
        return !settle || booking.book(cash(), screen);
    }
    bool settle(int table) { return serve(table, {}, true); }

    double receiptTotal(int nummer) {
        // min collapses the receipt's rows in BarverkaeufeGastro into one value.
        return scalar(QStringLiteral("select min(BarBetrag) from BarverkaeufeGastro where Barverkauf_nr = %1")
                          .arg(nummer))
            .toDouble();
    }
    QVariant receiptColumn(int nummer, const QString& column) {
        return scalar(QStringLiteral("select min(%1) from BarverkaeufeGastro where Barverkauf_nr = %2")
                          .arg(column)
                          .arg(nummer));
    }
    ReportPrinter printer() {
        // The printer is built from the current settings and VAT rates, as the till builds it for
        // a reprint.
        const VatRates v = ReadVatRates();
        return ReportPrinter(db(), ReceiptSettings::fromSettings(mainWindowSettings(), saleWindowSettings(),
                                                                 {v.A, v.B, v.C, v.D}, QStringLiteral("€")));
    }
};

double amountOf(const QString& text) {
    // German amount text to a double: thousands dots removed and the decimal comma turned into a
    // point, e.g. "1.234,50" gives 1234.5.
    return QString(text).remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}
} // namespace

class TestArticleChanges : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The German locale makes amounts print with a decimal comma, which the expected texts such as
    // "4,20" rely on; the C locale is restored afterwards.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void bookedDataOutlivesTheArticle_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("nowListed"); // the article's name in the master afterwards; "" deleted
        // The button-text change is expected to carry into Name_AR as "Pils 0,33l"; after deletion
        // Name_AR reads as empty.
        QTest::newRow("price") << "price"
                               << "Bier 0,5l";
        QTest::newRow("button texts") << "texts"
                                      << "Pils 0,33l";
        QTest::newRow("deleted") << "delete"
                                 << "";
    }
    void bookedDataOutlivesTheArticle() {
        QFETCH(QString, change);
        QFETCH(QString, nowListed);
        DayFixture f;
        // Receipt 1 (table 6): a beer and a schnitzel; table 5 keeps two beers open.
        QVERIFY(f.serve(6, {0, 1}, true));
        QVERIFY(f.serve(5, {0, 0}, false));
        // 4.20 for the beer plus 14.50 for the schnitzel gives 18.70.
        QCOMPARE(f.receiptTotal(1), 18.70);

        // The article dialog, opened on the beer's place among the favourites.
        ArticleEditor editor(f.db());
        // Favourite place 1, favourites group "-17", with the beer "104" as the article that was
        // on the place.
        editor.open(ArticleAssignment{1, QStringLiteral("-17"), true, QStringLiteral("104")});
        QCOMPARE(editor.text(QStringLiteral("Artikel")), QStringLiteral("104"));
        if (change == QLatin1String("delete")) {
            f.prompter.expectConfirm(true);
            editor.deleteCurrent();
            QVERIFY(!editor.close()); // nothing to put back: the article is gone
        } else {
            if (change == QLatin1String("price")) editor.setPriceText(1, QStringLiteral("4,60"));
            if (change == QLatin1String("texts")) {
                editor.setText(QStringLiteral("Buttontext1"), QStringLiteral("Pils"));
                editor.setText(QStringLiteral("Buttontext2"), QStringLiteral("0,33l"));
            }
            // Placing the changed article still yields a button whose hint is the article number.
            const std::optional<ArticleSlot> slot = editor.place();
            QVERIFY(slot);
            QCOMPARE(slot->hint, QStringLiteral("104"));
            editor.close();
        }
        QCOMPARE(f.column(QStringLiteral("104"), QStringLiteral("Name_AR")).toString(), nowListed);

        // The open table is settled at the prices it was ordered at, VAT in the beer's slot A.
        const int printedBefore = f.output.printed.size();
        // Table 5 is settled after the change; on failure the prompter's messages are shown.
        QVERIFY2(f.settle(5), qPrintable(f.prompter.shown().join('\n')));
        QVERIFY(f.prompter.unexpected().isEmpty());
        QCOMPARE(f.count(), 0);
        // Two beers at the ordered 4.20 give 8.40, even after a price of 4.60 or after deletion;
        // at 20 % that is 7.00 net and 1.40 VAT.
        QCOMPARE(f.receiptTotal(2), 8.40);
        QCOMPARE(f.receiptColumn(2, QStringLiteral("MWSTABetrag")).toDouble(), 1.40);
        QCOMPARE(f.receiptColumn(2, QStringLiteral("NettoABetrag")).toDouble(), 7.00);
        QCOMPARE(f.receiptColumn(2, QStringLiteral("ArtikelName")).toString(), QStringLiteral("Bier 0,5l"));
        QCOMPARE(f.output.printed.size(), printedBefore + 1);
        // A receipt line reads quantity, name, unit price and amount, under the name the beer was
        // ordered with.
        QVERIFY2(lines(f.output.printed.last()).contains(QStringLiteral("2  Bier 0,5l  4,20  8,40")),
                 qPrintable(f.output.printed.last()));

        // The earlier receipt reprinted: every line, under the text it was sold with, adding up.
        const int period = f.receiptColumn(1, QStringLiteral("Periode_bv")).toInt();
        const std::optional<ReceiptData> reprint = f.printer().receiptData({1, period, 1});
        QVERIFY(reprint);
        double sum = 0;
        QStringList names;
        for (const ReceiptLine& l : reprint->lines) {
            sum += amountOf(l.Betrag);
            names << l.Name_AR;
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Bier 0,5l"), QStringLiteral("Schnitzel")}));
        // The line amounts of receipt 1, 4.20 and 14.50, still add up to its total.
        QCOMPARE(RoundToCents(sum), 18.70);
        // 4.20 at 20 % is 3.50 net, booked in slot A.
        QCOMPARE(reprint->sum_betrag[0], QStringLiteral("3,50")); // 4,20 at 20 %
        QCOMPARE(reprint->lines[0].lbl_mwst2, QStringLiteral("A"));

        // The article journal and the X-BON add up to the receipts.
        const int till = f.receiptColumn(1, QStringLiteral("Kassa")).toInt();
        const JournalSpan span{QDate(2024, 3, 15), QDate(2024, 3, 16)};
        ArticleJournal journal(f.db());
        // Both receipts together, 18.70 plus 8.40, give 27.10.
        QCOMPARE(journal.Total(1, till, span, 0), 27.10);
        const JournalReportData printed = journal.BuildReport(1, till, span, false, QString(), QString());
        QCOMPARE(printed.total, 27.10);
        QCOMPARE(printed.lines, 4);
        QStringList journalNames;
        for (const JournalReportRate& r : printed.saetze)
            for (const JournalReportGroup& g : r.gruppen)
                for (const JournalReportArticle& a : g.artikel)
                    journalNames << a.Name_AR + QLatin1Char(' ') + a.Menge + QLatin1Char(' ') + a.Betrag;
        // All three beers, 3 × 4.20 = 12.60, are listed under the name they were sold with.
        QVERIFY2(journalNames.contains(QStringLiteral("Bier 0,5l 3,00 12,60")),
                 qPrintable(journalNames.join('|')));

        ClosingPage page(f.dm);
        page.setTill(till);
        page.activate();
        // The open day and the X-BON gross both show 27.10, and the article groups add up to the
        // same amount.
        QCOMPARE(page.openDayTotal(), 27.10);
        const ClosingReportData xBon = page.xBonData();
        QCOMPARE(xBon.grossTotal, 27.10);
        double articles = 0;
        QStringList xBonNames;
        for (const ClosingReportArticleGroup& g : xBon.artikelgruppen) {
            articles += amountOf(g.Betrag);
            for (const ClosingReportArticle& a : g.artikel)
                xBonNames << a.Name_AR + QLatin1Char(' ') + a.Menge + QLatin1Char(' ') + a.Betrag;
        }
        QCOMPARE(RoundToCents(articles), 27.10);
        QVERIFY2(xBonNames.contains(QStringLiteral("Bier 0,5l 3,00 12,60")), qPrintable(xBonNames.join('|')));
    }
};

QTEST_MAIN(TestArticleChanges)
#include "tst_articlechanges.moc"
