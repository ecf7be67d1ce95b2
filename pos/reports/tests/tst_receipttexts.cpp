/*
 * Checks that a rendered receipt takes its VAT column heads and its total line from whichever
 * language file is loaded. Each test copies a delivered language file into the fixture folder,
 * loads it through LoadTexts, renders one receipt through ReportPrinter and searches its
 * plain-text lines. init builds a fresh fixture with one article and one receipt of 23.80
 * including 3.80 VAT. Both init and cleanup reset the text table to its design state and forget
 * loaded texts, so no language carries over from one test to the next.
 */
#include "AppState.h"
#include "LanguageFile.h"
#include "Languages.h"
#include "ReportPrinter.h"
#include "ReportsFixture.h"
#include "Texts.h"
#include <QtTest>

// The receipt speaks the chosen language: its VAT head and its total line take their words from the
// language file, through the text table, like every other text the guest reads.
class TestReceiptTexts : public QObject {
    Q_OBJECT
    std::unique_ptr<ReportsFixture> f;

    QStringList receiptLines() {
        std::optional<ReportDocument> d = ReportPrinter(f->dm.db(), {}).receiptDocument({1, 20240101, 1});
        // An empty optional becomes an empty list, so the contains checks below fail instead of
        // dereferencing nothing.
        if (!d) return {};
        return d->plainText().split(QLatin1Char('\n'));
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<ReportsFixture>();
        f->addArticle(QStringLiteral("A1"), QStringLiteral("Pils 0,5l"), 1, false, true);
        f->addReceipt(ReportsFixture::Receipt{
            .mwst = {3.80, 0, 0, 0}, .total = 23.80, .lines = {{QStringLiteral("A1"), 2, 11.90}}});
        // The rounding mode lives in a shared singleton that keeps its value between tests, so it
        // is pinned to 0 before each one.
        AppState::instance().RoundingMode = 0;
        Texts::resetToDesign();
        ForgetLoadedTexts();
    }
    void cleanup() {
        f.reset();
        Texts::resetToDesign();
        ForgetLoadedTexts();
    }

    void headsAndTotalFollowTheLanguage_data() {
        AddLanguageFileRows();
    }
    void headsAndTotalFollowTheLanguage() {
        QFETCH(QString, file);
        QFETCH(int, index);
        const QString path = QStringLiteral(ZV_DELIVERY_DIR "/") + file;
        QVERIFY(QFile::copy(path, f->folder.file(file)));
        LoadTexts(index);
        // The words as the delivered file has them.
        const LanguageFile lf = LanguageFile::read(path);
        // Looks up key plus "_Caption" in the given section; a missing entry yields "<missing
        // key>", so a failed check names the absent key.
        const auto word = [&](const char* section, const char* key) {
            return lf.value(QLatin1String(section), QLatin1String(key) + QStringLiteral("_Caption"))
                .value_or(QStringLiteral("<missing %1>").arg(QLatin1String(key)));
        };
        const QStringList text = receiptLines();
        // The receipt joins the three heads with two spaces, so the expected line is built the
        // same way.
        const QString head = word("Strings", "sko_14") + QStringLiteral("  ") +
                             word("Reports", "lbl_netto_e") + QStringLiteral("  ") +
                             word("Reports", "lbl_betrag_e");
        QVERIFY2(text.contains(head), qPrintable(head + QStringLiteral("\n---\n") + text.join('\n')));
        QVERIFY(text.contains(word("Reports", "lbl_gesamt_e") + QStringLiteral(":  € 23,80")));
        // The language does not change the numbers: 3.80 VAT on 20.00 net is 19 %, written with
        // decimal commas.
        QVERIFY(text.contains(QStringLiteral("19,00%  20,00  3,80")));
    }

    // In English not one of the German words is left.
    void englishReceiptHasNoGermanHeads() {
        QVERIFY(QFile::copy(QStringLiteral(ZV_DELIVERY_DIR "/Englisch.ini"), f->folder.file("Englisch.ini")));
        // 3 is the index the test loads to get the English texts from the file copied just above.
        LoadTexts(3);
        const QStringList text = receiptLines();
        QVERIFY2(text.contains(QStringLiteral("VAT  Net  Tax")), qPrintable(text.join('\n')));
        QVERIFY(text.contains(QStringLiteral("Total:  € 23,80")));
        // Searching the joined text catches a German word anywhere on the receipt, not only as a
        // whole line.
        for (const char* german : {"MwSt", "Netto", "Betrag", "Gesamt"})
            QVERIFY2(!text.join('\n').contains(QLatin1String(german)), german);
    }
};

QTEST_MAIN(TestReceiptTexts)
#include "tst_receipttexts.moc"
