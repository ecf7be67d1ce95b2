/*
 * Tests how ReportPrinter turns a stored receipt into a receipt document, its field data and a
 * printout. Before each test init builds a fresh ReportsFixture with four articles and cleanup
 * drops it; each test books receipts through the fixture and then reads back the ReceiptData
 * fields, the rendered document's plain text, HTML, page layout or PDF, or what PrintReceipt hands
 * to a RecordingOutput. FakeFiscal acts as the fiscal provider while it lives: it registers itself
 * on construction, reports the modes a test sets, records each QR picture request and can be told
 * to throw. The receipt and data helpers look receipts up under firm 1 and period 20240101.
 */
#include "AppState.h"
#include "DbHelpers.h"
#include "Errors.h"
#include "Money.h"
#include "ReportPrinter.h"
#include "ReportsFixture.h"
#include "Texts.h"
#include "WindowSettings.h"
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace {
using Receipt = ReportsFixture::Receipt;

// The fiscal step as the fiscal modes would contribute it.
class FakeFiscal : public ReceiptFiscalProvider {
public:
    // Registers itself on construction and clears the registration on destruction, so its modes
    // apply only within the object's scope; fiscalRegions closes the block of its first instance
    // before creating the next.
    FakeFiscal() { setInstance(this); }
    ~FakeFiscal() override { setInstance(nullptr); }
    FiscalPrintModes modes() const override { return m_modes; }
    QImage qrPicture(const ReceiptKey& key, const QString& code) override {
        // Logs firm/period/number:code for every request before the failure check, so a failing
        // call is recorded too.
        asked << QStringLiteral("%1/%2/%3:%4").arg(key.firma).arg(key.periode).arg(key.nummer).arg(code);
        // The message is fixed so a test can catch it as the fiscal step's own error.
        if (fail) throw ETestException(QStringLiteral("Fehler bei QRCodebild erzeugen! 1"));
        // A 120 × 120 black picture; its content does not matter, only that a picture comes back.
        QImage qr(120, 120, QImage::Format_RGB32);
        qr.fill(Qt::black);
        return qr;
    }
    // A receipt counts as signed by a failed device exactly when its stored code equals
    // failedDeviceCode.
    bool signatureDeviceFailed(const QString& code) const override { return code == failedDeviceCode; }
    // Fixed serial that fiscalRegions expects in the TSE block.
    QString tseSerialNumber() const override { return QStringLiteral("SN-4711"); }
    // Default-constructed; the tests rely on a fresh instance reporting no fiscal mode, as the "no
    // mode" rows and the first block of fiscalRegions show.
    FiscalPrintModes m_modes;
    // A default text that none of the booked signatures use, so no receipt counts as failed unless
    // a test says so.
    QString failedDeviceCode = QStringLiteral("made by a failed device");
    bool fail = false;
    QStringList asked;
};

// Splits on '\n' only and keeps empty entries, so contains() needs the exact text of a whole line.
QStringList lines(const QString& text) {
    return text.split(QLatin1Char('\n'));
}
} // namespace

class TestReceipt : public QObject {
    Q_OBJECT
    std::unique_ptr<ReportsFixture> f;

    // Throws instead of dereferencing an empty optional when no document is produced.
    ReportDocument receipt(int nummer, const ReceiptSettings& settings = {}) {
        // The key is firm, period and receipt number, the same key the fiscal step is asked with
        // ("1/20240101/1").
        std::optional<ReportDocument> d =
            ReportPrinter(f->dm.db(), settings).receiptDocument({1, 20240101, nummer});
        if (!d) throw std::runtime_error("no receipt");
        return std::move(*d);
    }
    ReceiptData data(int nummer, const ReceiptSettings& settings = {}) {
        // Dereferences without a check, so it is used only for receipt numbers the test has
        // booked.
        return *ReportPrinter(f->dm.db(), settings).receiptData({1, 20240101, nummer});
    }

private Q_SLOTS:
    void init() {
        // A fresh fixture per test. The third argument matches the VAT slot each article books
        // into, as the tests show: A1 in A, B1 in B, C1 in C and D1 in D.
        f = std::make_unique<ReportsFixture>();
        f->addArticle(QStringLiteral("A1"), QStringLiteral("Pils 0,5l"), 1, false, true);
        f->addArticle(QStringLiteral("B1"), QStringLiteral("Schnitzel"), 2, true, false);
        f->addArticle(QStringLiteral("C1"), QStringLiteral("Zeitung"), 3, false, false);
        f->addArticle(QStringLiteral("D1"), QStringLiteral("Gutschein"), 4, false, false);
        // The rounding mode is global state; devices sets it to 2 and expects printing to set it
        // back to 0, so every test starts from 0.
        AppState::instance().RoundingMode = 0;
    }
    void cleanup() { f.reset(); }

    // 2 × 11.90 in slot A (19 %) and 11.07 in slot C (10.7 %): the head and lines A and C only.
    void vatLinesOnlyForUsedSlots() {
        // Slot A: 2 × 11.90 = 23.80 gross with 3.80 VAT at 19 % gives net 20,00; slot C: 11.07
        // with 1.07 VAT at 10.7 % gives net 10,00. Slots B and D hold nothing, so their lines must
        // be absent.
        f->addReceipt(Receipt{.mwst = {3.80, 0, 1.07, 0},
                              .total = 34.87,
                              .lines = {{QStringLiteral("A1"), 2, 11.90}, {QStringLiteral("C1"), 1, 11.07}}});
        // Cells of a plain-text line are separated by two spaces.
        const QStringList text = lines(receipt(1).plainText());
        // The VAT table gets its head line because at least one slot is used.
        QVERIFY2(text.contains(QStringLiteral("MwSt  Netto  Betrag")), qPrintable(text.join('\n')));
        QVERIFY(text.contains(QStringLiteral("19,00%  20,00  3,80")));
        QVERIFY(text.contains(QStringLiteral("10,70%  10,00  1,07")));
        QVERIFY(!text.join('\n').contains(QStringLiteral("7,00%")));
        QVERIFY(!text.join('\n').contains(QStringLiteral("0,00%")));
        // Quantity, name, unit price and line amount: 2 × 11,90 = 23,80.
        QVERIFY(text.contains(QStringLiteral("2  Pils 0,5l  11,90  23,80")));
        QVERIFY(text.contains(QStringLiteral("Gesamt:  € 34,87")));
        // The fixture books table 12 and the time 10.03.2024 19:45:12 unless a test sets others.
        QVERIFY(text.contains(QStringLiteral("Beleg Nr.: 1  Tisch 12")));
        QVERIFY(text.contains(QStringLiteral("10.03.2024 19:45:12")));
    }

    // "Beleg" (SatzTyp 1) and the pro-forma note print no VAT table; the payment text says which.
    void noVatTable_data() {
        // Number -1 is a pro-forma note; its number line has only the table text, without a
        // receipt number.
        QTest::addColumn<int>("nummer");
        QTest::addColumn<int>("satzTyp");
        QTest::addColumn<QString>("numberLine");
        QTest::addColumn<QString>("payment");
        QTest::newRow("Beleg") << 5 << 1 << "Beleg Nr.: 5  Tisch 12"
                               << "Beleg BARZAHLUNG";
        QTest::newRow("pro-forma of till 1") << -1 << 0 << "Tisch 12"
                                             << "HILFSZETTEL";
    }
    void noVatTable() {
        QFETCH(int, nummer);
        QFETCH(int, satzTyp);
        QFETCH(QString, numberLine);
        QFETCH(QString, payment);
        f->addReceipt(Receipt{.nummer = nummer,
                              .satzTyp = satzTyp,
                              .mwst = {1.90, 0, 0, 0},
                              .total = 11.90,
                              .lines = {{QStringLiteral("A1"), 1, 11.90}}});
        // VAT of 1.90 is booked, yet neither the VAT head nor the 19 % line may appear.
        const QString text = receipt(nummer).plainText();
        QVERIFY2(lines(text).contains(numberLine), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Netto")));
        QVERIFY(!text.contains(QStringLiteral("19,00%")));
        QVERIFY(text.contains(QStringLiteral("€ 11,90")));
        // The payment text is still filled, prefixed with "Beleg" for SatzTyp 1 and HILFSZETTEL
        // for the note.
        QCOMPARE(data(nummer).ed_zahlungsart_e, payment);
        QVERIFY(!text.contains(payment)); // the payment text sits in a region the receipt never prints
    }

    void paymentTexts_data() {
        // Codes 0, 1 and 5 have texts; 6 and -1 lie outside the known codes and give an empty
        // text.
        QTest::addColumn<int>("zahlungsart");
        QTest::addColumn<QString>("text");
        QTest::newRow("cash") << 0 << "BARZAHLUNG";
        QTest::newRow("debit card") << 1 << "EC-CARD";
        QTest::newRow("other") << 5 << "SONSTIGES";
        QTest::newRow("unknown") << 6 << "";
        QTest::newRow("negative") << -1 << "";
    }
    void paymentTexts() {
        QFETCH(int, zahlungsart);
        QFETCH(QString, text);
        f->addReceipt(
            Receipt{.zahlungsart = zahlungsart, .total = 11.90, .lines = {{QStringLiteral("A1"), 1, 11.90}}});
        QCOMPARE(data(1).ed_zahlungsart_e, text);
    }

    // A rate of 0 leaves the net equal to the gross, and its line is printed like every rate used
    // (a tip booked at 0 % must not drop out of the VAT table).
    void zeroRateNetIsGross() {
        // Slot A: 1.19 gross with 0.19 VAT gives net 1,00; slot D holds the 5.00 voucher at the 0
        // % rate with no booked VAT, so its net equals its gross.
        f->addReceipt(Receipt{.mwst = {0.19, 0, 0, 0},
                              .total = 6.19,
                              .lines = {{QStringLiteral("A1"), 1, 1.19}, {QStringLiteral("D1"), 1, 5.00}}});
        const ReceiptData d = data(1);
        // sum_betrag holds each slot's net as text, index 0 for A up to 3 for D; reg_mwst switches
        // each slot's VAT line on or off.
        QCOMPARE(d.sum_betrag[3], QStringLiteral("5,00"));
        QCOMPARE(d.sum_betrag[0], QStringLiteral("1,00"));
        QVERIFY(d.reg_mwst[3]);
        QVERIFY(d.reg_mwst[0]);
        QVERIFY(!d.reg_mwst[1]);
        QVERIFY(!d.reg_mwst[2]);
        const QStringList text = lines(receipt(1).plainText());
        // The 0 % line prints with net 5,00 and VAT 0,00 like any used rate.
        QVERIFY2(text.contains(QStringLiteral("0,00%  5,00  0,00")), qPrintable(text.join('\n')));
    }

    // Net and VAT of the printed lines add up to the receipt's total to the cent, whatever the
    // rates and amounts (the net is the slot's gross less its booked VAT).
    void vatLinesAddUpToTheTotal_data() {
        QTest::addColumn<QList<ReportsFixture::Line>>("receiptLines");
        // Booked VAT per slot A to D, matching the rates set in the test.
        QTest::addColumn<QList<double>>("vat"); // MWSTABetrag … MWSTDBetrag as booked
        QTest::addColumn<double>("total");
        QTest::addColumn<QStringList>("expected");
        // Rates A to D: 20, 10, 13, 0.
        QTest::newRow("10,00 at 20 %")
            << QList<ReportsFixture::Line>{{QStringLiteral("A1"), 1, 10.00}} << QList<double>{1.67, 0, 0, 0}
            << 10.00 << QStringList{QStringLiteral("20,00%  8,33  1,67")};
        // 0.29 at 20 %: net 0.29 − 0.05 = 0.24 and VAT 0.05.
        QTest::newRow("0,29 at 20 %")
            << QList<ReportsFixture::Line>{{QStringLiteral("A1"), 1, 0.29}} << QList<double>{0.05, 0, 0, 0}
            << 0.29 << QStringList{QStringLiteral("20,00%  0,24  0,05")};
        // 0,45 at 20 %: the net from the rate is 0,375 and the VAT 0,075 → 0,08; a net rounded on its
        // own would print 0,38 and the line would add up to 0,46.
        QTest::newRow("net and VAT on a half cent")
            << QList<ReportsFixture::Line>{{QStringLiteral("A1"), 1, 0.45}} << QList<double>{0.08, 0, 0, 0}
            << 0.45 << QStringList{QStringLiteral("20,00%  0,37  0,08")};
        // 2 × 14.50 = 29.00 in A, 2 × 18.25 = 36.50 in B and 6.55 in D: nets 29.00 − 4.83 = 24.17
        // and 36.50 − 3.32 = 33.18, D's net 6.55, and the six printed amounts add up to 72.05.
        QTest::newRow("lunch with a tip at 0 %")
            << QList<ReportsFixture::Line>{{QStringLiteral("A1"), 2, 14.50},
                                           {QStringLiteral("B1"), 2, 18.25},
                                           {QStringLiteral("D1"), 1, 6.55}}
            << QList<double>{4.83, 3.32, 0, 0} << 72.05
            << QStringList{QStringLiteral("20,00%  24,17  4,83"), QStringLiteral("10,00%  33,18  3,32"),
                           QStringLiteral("0,00%  6,55  0,00")};
    }
    void vatLinesAddUpToTheTotal() {
        QFETCH(QList<ReportsFixture::Line>, receiptLines);
        QFETCH(QList<double>, vat);
        QFETCH(double, total);
        QFETCH(QStringList, expected);
        f->addReceipt(
            Receipt{.mwst = {vat[0], vat[1], vat[2], vat[3]}, .total = total, .lines = receiptLines});
        ReceiptSettings settings;
        // Rates 20, 10, 13 and 0 replace the defaults; the booked VAT amounts of each row fit
        // them.
        settings.vatRates = {20, 10, 13, 0};
        const QStringList text = lines(receipt(1, settings).plainText());
        QStringList vatLines;
        double sum = 0;
        for (const QString& line : text) {
            // A VAT line is recognised as exactly three two-space cells with a first cell ending
            // in '%'; item lines have four cells and the total line two, so both are skipped.
            const QStringList cells = line.split(QStringLiteral("  "));
            if (cells.size() != 3 || !cells[0].endsWith(QLatin1Char('%'))) continue;
            vatLines << line;
            // The German locale reads "8,33" as 8.33; each VAT line adds its net and its VAT to
            // the sum.
            sum += QLocale(QLocale::German).toDouble(cells[1]) + QLocale(QLocale::German).toDouble(cells[2]);
        }
        QCOMPARE(vatLines, expected);
        // Rounded to cents before comparing, so floating-point noise in the sum does not matter.
        QCOMPARE(RoundToCents(sum), total);
        // The total line is built with the same currency formatting helper as the receipt's
        // expected text.
        QVERIFY(
            text.contains(QStringLiteral("Gesamt:  ") + FormatCurrencyAmount(total, QStringLiteral("€"))));
    }

    // The net of a slot follows the rates of the settings.
    void netUsesSettingsRates() {
        // 12.00 gross with 2.00 VAT at the settings' 20 %: the net printed is 12.00 − 2.00 =
        // 10,00.
        f->addReceipt(
            Receipt{.mwst = {2.00, 0, 0, 0}, .total = 12.00, .lines = {{QStringLiteral("A1"), 1, 12.00}}});
        ReceiptSettings s;
        s.vatRates = {20, 10, 13, 0};
        const QStringList text = lines(receipt(1, s).plainText());
        QVERIFY2(text.contains(QStringLiteral("20,00%  10,00  2,00")), qPrintable(text.join('\n')));
    }

    void discountLine_data() {
        // The shown discount has one decimal; a discount of 0 prints no discount line at all.
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("line");
        QTest::newRow("10 %") << 10.0 << "Rabatt 10,0 %";
        QTest::newRow("12.5 %") << 12.5 << "Rabatt 12,5 %";
        QTest::newRow("none") << 0.0 << "";
    }
    void discountLine() {
        QFETCH(double, discount);
        QFETCH(QString, line);
        // rabattFuerAnzeige is the percentage shown, and the line itself carries the same
        // discount.
        f->addReceipt(Receipt{.rabattFuerAnzeige = discount,
                              .mwst = {1.71, 0, 0, 0},
                              .total = 10.71,
                              .lines = {{QStringLiteral("A1"), 1, 11.90, discount}}});
        const QString text = receipt(1).plainText();
        if (line.isEmpty())
            QVERIFY(!text.contains(QStringLiteral("Rabatt")));
        else
            QVERIFY2(lines(text).contains(line), qPrintable(text));
        // The line amount is after the discount.
        const QString amount = FormatAmount(RoundToCents(11.90 * (100 - discount) / 100));
        // For 10 %: 11.90 × 90 / 100 = 10.71; for 12.5 %: 10.4125 rounds to 10,41. The unit price
        // stays 11,90 in each case.
        QVERIFY(text.contains(QStringLiteral("Pils 0,5l  11,90  ") + amount));
    }

    // Rows of one article in a run become one line; a note splits them and prints under its line.
    void linesGroupArticleRuns() {
        // Two plain B1 rows, a B1 row with a note, then two A1 rows of 3 and 1.
        f->addReceipt(Receipt{.mwst = {0, 4.52, 0, 0},
                              .total = 69.10,
                              .lines = {{QStringLiteral("B1"), 1, 14.50},
                                        {QStringLiteral("B1"), 1, 14.50},
                                        {QStringLiteral("B1"), 1, 14.50, 0, QStringLiteral("ohne Pommes")},
                                        {QStringLiteral("A1"), 3, 4.20},
                                        {QStringLiteral("A1"), 1, 4.20}}});
        const QStringList text = lines(receipt(1).plainText());
        // The first two B1 rows merge into quantity 2 at 29,00; the noted row stays on its own
        // line with its note below it.
        QVERIFY2(text.contains(QStringLiteral("2  Schnitzel  14,50  29,00")), qPrintable(text.join('\n')));
        QVERIFY(text.contains(QStringLiteral("1  Schnitzel  14,50  14,50")));
        QVERIFY(text.contains(QStringLiteral("ohne Pommes")));
        // The A1 rows merge into 3 + 1 = 4 at 4,20, that is 16,80.
        QVERIFY(text.contains(QStringLiteral("4  Pils 0,5l  4,20  16,80")));
        QVERIFY(!text.join('\n').contains(QStringLiteral("GETRÄNKE"))); // drinks/food header never printed
    }

    // A line keeps the text it was booked with, whatever became of its article since; a line of an
    // older release (no text of its own) shows the article's name, else its number. Every line is
    // printed, so the lines add up to the total, and a deleted article's line stays in the slot of
    // the rate it was booked at.
    void linesKeepTheirTextWhateverBecameOfTheArticle_data() {
        // An empty text in a row becomes a NULL text in the booking.
        QTest::addColumn<QString>("booked"); // the line's own text; empty: none
        QTest::addColumn<QString>("change"); // "renamed", "deleted" or ""
        QTest::addColumn<QString>("line");
        QTest::newRow("own text, article renamed since") << "Pils 0,5l"
                                                         << "renamed"
                                                         << "2  Pils 0,5l  4,20  8,40";
        QTest::newRow("own text, article deleted since") << "Pils 0,5l"
                                                         << "deleted"
                                                         << "2  Pils 0,5l  4,20  8,40";
        QTest::newRow("no own text, article kept") << ""
                                                   << ""
                                                   << "2  Pils 0,5l  4,20  8,40";
        QTest::newRow("no own text, article renamed since") << ""
                                                            << "renamed"
                                                            << "2  Helles 0,5l  4,20  8,40";
        QTest::newRow("no own text, article deleted since") << ""
                                                            << "deleted"
                                                            << "2  A1  4,20  8,40";
    }
    void linesKeepTheirTextWhateverBecameOfTheArticle() {
        QFETCH(QString, booked);
        QFETCH(QString, change);
        QFETCH(QString, line);
        // The fetched empty text is turned into a null QString so it is booked as NULL rather than
        // as an empty string.
        if (booked.isEmpty()) booked = QString(); // stored as NULL, as older releases left it
        // A1 books 2 × 4.20 = 8.40 with VAT 1.34 and its own text (or none) at 19 %; B1 books
        // 14.50 with VAT 0.95 at 7 %; the total is 22.90.
        f->addReceipt(Receipt{
            .mwst = {1.34, 0.95, 0, 0},
            .total = 22.90,
            .lines = {{QStringLiteral("A1"), 2, 4.20, 0, QString(), booked, 19},
                      {QStringLiteral("B1"), 1, 14.50, 0, QString(), QStringLiteral("Schnitzel"), 7}}});
        // Receipt 2 holds only the A1 line, for the reprint check at the end.
        f->addReceipt(Receipt{.nummer = 2,
                              .mwst = {1.34, 0, 0, 0},
                              .total = 8.40,
                              .lines = {{QStringLiteral("A1"), 2, 4.20, 0, QString(), booked, 19}}});
        // The article is renamed or deleted after booking, so the receipt must work from the
        // booked line.
        if (change == QLatin1String("renamed"))
            Sql::run(f->dm.db(),
                     QStringLiteral("update Artikelstamm set Name_AR = 'Helles 0,5l' where Artikel = 'A1'"));
        if (change == QLatin1String("deleted"))
            Sql::run(f->dm.db(), QStringLiteral("delete from Artikelstamm where Artikel = 'A1'"));

        const ReceiptData d = data(1);
        double sum = 0;
        for (const ReceiptLine& l : d.lines)
            sum += QString(l.Betrag).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        QCOMPARE(RoundToCents(sum), 22.90);
        QCOMPARE(d.lines.size(), 2);
        // Even with A1 deleted its line keeps slot A, so A's net 8.40 − 1.34 = 7.06 and B's 14.50
        // − 0.95 = 13.55 stay in their slots.
        QCOMPARE(d.lines[0].lbl_mwst2, QStringLiteral("A"));
        QCOMPARE(d.sum_betrag[0], QStringLiteral("7,06"));  // 8,40 at 19 %
        QCOMPARE(d.sum_betrag[1], QStringLiteral("13,55")); // 14,50 at 7 %
        const QStringList text = lines(receipt(1).plainText());
        QVERIFY2(text.contains(line), qPrintable(text.join('\n')));
        QVERIFY(text.contains(QStringLiteral("1  Schnitzel  14,50  14,50")));

        // A receipt whose only line lost its article is printed too (a reprint).
        RecordingOutput out;
        // out is not passed to the printer; what PrintReceipt sends while out is in scope shows up
        // in its entries, as these checks rely on.
        ReportPrinter printer(f->dm.db(), {});
        // Arguments are firm, period, number, print flag, preview flag, copies, then paper bin,
        // paper name and printer name, as devices shows.
        QVERIFY(printer.PrintReceipt(1, 20240101, 2, true, false, 1, {}, {}, {}));
        QCOMPARE(out.entries.size(), 1);
        QVERIFY(lines(out.entries[0].text).contains(line));
        // A receipt number that was never booked returns false and adds no entry.
        QVERIFY(!printer.PrintReceipt(1, 20240101, 99, true, false, 1, {}, {}, {}));
        QCOMPARE(out.entries.size(), 1);
    }

    void totalFormat_data() {
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("text");
        // The currency text comes before the amount.
        QTest::newRow("euro") << 1234.5 << "€"
                              << "€ 1.234,50";
        QTest::newRow("francs") << 7.0 << "CHF"
                                << "CHF 7,00";
        // A negative total puts the minus before the currency.
        QTest::newRow("cancellation") << -23.8 << "€"
                                      << "-€ 23,80";
        QTest::newRow("zero") << 0.0 << "€"
                              << "€ 0,00";
    }
    void totalFormat() {
        QFETCH(double, total);
        QFETCH(QString, currency);
        QFETCH(QString, text);
        // The single line equals the total and no VAT is booked, so no VAT table interferes.
        f->addReceipt(Receipt{.total = total, .lines = {{QStringLiteral("A1"), 1, total}}});
        ReceiptSettings s;
        s.currency = currency;
        QVERIFY(lines(receipt(1, s).plainText()).contains(QStringLiteral("Gesamt:  ") + text));
    }

    // Head and farewell lines come from the settings page, each with its print option.
    void headAndFarewellFromSettings() {
        f->addReceipt(Receipt{.total = 4.20, .lines = {{QStringLiteral("A1"), 1, 4.20}}});
        // Each key gets a starting value from the list; the setValue calls below then fill in the
        // texts and switch the street off.
        WindowSettings main(QStringLiteral("Tfrm_tischeverwaltung"),
                            {{QStringLiteral("ed_firma.Text"), QStringLiteral("Company")},
                             {QStringLiteral("cb_firma.Checked"), true},
                             {QStringLiteral("ed_strasse.Text"), QString()},
                             {QStringLiteral("cb_strasse.Checked"), true},
                             {QStringLiteral("ed_ort.Text"), QString()},
                             {QStringLiteral("cb_ort.Checked"), true},
                             {QStringLiteral("ed_telefon.Text"), QString()},
                             {QStringLiteral("cb_telefon.Checked"), true},
                             {QStringLiteral("ed_firmennummer.Text"), QString()},
                             {QStringLiteral("cb_firmennummer.Checked"), true},
                             {QStringLiteral("ed_floskel1.Text"), QString()},
                             {QStringLiteral("ed_floskel2.Text"), QString()},
                             {QStringLiteral("cb_floskel.Checked"), true}});
        main.setValue(QStringLiteral("ed_firma.Text"), QStringLiteral("Gasthof <Zur Post> & Co"));
        main.setValue(QStringLiteral("ed_strasse.Text"), QStringLiteral("Hauptstraße 1"));
        main.setValue(QStringLiteral("cb_strasse.Checked"), false);
        main.setValue(QStringLiteral("ed_ort.Text"), QStringLiteral("1010 Wien"));
        main.setValue(QStringLiteral("ed_telefon.Text"), QStringLiteral("Tel.: 01 234"));
        main.setValue(QStringLiteral("ed_firmennummer.Text"), QStringLiteral("ATU12345678"));
        main.setValue(QStringLiteral("ed_floskel1.Text"), QStringLiteral("Danke!"));
        main.setValue(QStringLiteral("ed_floskel2.Text"), QStringLiteral("Bis bald"));
        // The sale window's malfunction option is off, so no malfunction notice joins the text.
        WindowSettings sale(QStringLiteral("Tfrm_barverkauf_g"),
                            {{QStringLiteral("cb_fehlfunktionaufrechnung.Checked"), false}});
        // Rates 19, 7, 10.7 and 0 and a blank currency text are passed along with both windows.
        const QStringList text =
            lines(receipt(1, ReceiptSettings::fromSettings(main, sale, {19, 7, 10.7, 0}, QStringLiteral(" ")))
                      .plainText());
        QCOMPARE(text.value(0), QStringLiteral("Gasthof <Zur Post> & Co")); // shown as typed, not as markup
        // The street text is set but its box is unchecked, so the line is left out.
        QVERIFY(!text.contains(QStringLiteral("Hauptstraße 1")));
        QVERIFY(text.contains(QStringLiteral("1010 Wien")));
        QVERIFY(text.contains(QStringLiteral("Tel.: 01 234")));
        QVERIFY(text.contains(QStringLiteral("ATU12345678")));
        // The two farewell texts are the last two lines of the receipt.
        QCOMPARE(text.mid(text.size() - 2),
                 (QStringList{QStringLiteral("Danke!"), QStringLiteral("Bis bald")}));
        QVERIFY(text.contains(QStringLiteral("Gesamt:  € 4,20"))); // a blank currency text prints "€"

        // With the farewell and company boxes off both parts disappear, while the currency is now
        // given as "€".
        main.setValue(QStringLiteral("cb_floskel.Checked"), false);
        main.setValue(QStringLiteral("cb_firma.Checked"), false);
        const QString without =
            receipt(1, ReceiptSettings::fromSettings(main, sale, {19, 7, 10.7, 0}, QStringLiteral("€")))
                .plainText();
        QVERIFY(!without.contains(QStringLiteral("Danke!")));
        QVERIFY(!without.contains(QStringLiteral("Zur Post")));
    }

    void malfunctionNotice_data() {
        // A receipt counts as from a failed device when its stored code is the one FakeFiscal
        // reports as failed.
        QTest::addColumn<bool>("rksv");
        QTest::addColumn<bool>("cardReady");
        QTest::addColumn<bool>("kassenSichV");
        QTest::addColumn<bool>("option");
        QTest::addColumn<bool>("failedDevice"); // the receipt was signed by a failed device
        QTest::addColumn<bool>("shown");
        // Without a mode the option alone decides; under RKSV the notice shows when the card is
        // not ready, when the option is on, or for a failed device's receipt; under KassenSichV it
        // stays off even with the option on.
        QTest::newRow("no mode, option off") << false << false << false << false << false << false;
        QTest::newRow("no mode, option on") << false << false << false << true << false << true;
        QTest::newRow("RKSV, card not ready") << true << false << false << false << false << true;
        QTest::newRow("RKSV, card ready, option off") << true << true << false << false << false << false;
        QTest::newRow("RKSV, card ready, option on") << true << true << false << true << false << true;
        QTest::newRow("RKSV, card ready, receipt of a failed device")
            << true << true << false << false << true << true;
        QTest::newRow("KassenSichV, option on") << false << false << true << true << false << false;
    }
    void malfunctionNotice() {
        QFETCH(bool, rksv);
        QFETCH(bool, cardReady);
        QFETCH(bool, kassenSichV);
        QFETCH(bool, option);
        QFETCH(bool, failedDevice);
        QFETCH(bool, shown);
        FakeFiscal fiscal;
        // Brace order: RKSV, card ready, KassenSichV.
        fiscal.m_modes = {rksv, cardReady, kassenSichV};
        // "A" is an ordinary stored code here; the failed-device rows store exactly the code
        // FakeFiscal treats as failed.
        f->addReceipt(Receipt{.jwsSignatur = failedDevice ? fiscal.failedDeviceCode : QStringLiteral("A"),
                              .total = 4.20,
                              .lines = {{QStringLiteral("A1"), 1, 4.20}}});
        ReceiptSettings s;
        s.printMalfunction = option;
        const QString text = receipt(1, s).plainText();
        // The notice spans two lines in the plain text.
        QCOMPARE(text.contains(QStringLiteral("Sicherheitseinrichtung\nausgefallen !!!")), shown);
    }

    // An Austrian receipt prints its number as it was signed; any other prints the plain number.
    void receiptNumberAsSigned_data() {
        QTest::addColumn<bool>("rksv");
        QTest::addColumn<bool>("kassenSichV");
        QTest::addColumn<QString>("jws");
        QTest::addColumn<QString>("number");
        // RKSV with a signed code prints period and number joined by '-', 20240101-27; the code
        // "A", booked while the mode was off, or any other mode prints the plain 27.
        QTest::newRow("Austria, signed") << true << false << "eyJhbGciOiJFUzI1NiJ9.a.b"
                                         << "20240101-27";
        QTest::newRow("Austria, booked while the mode was off") << true << false << "A"
                                                                << "27";
        QTest::newRow("Germany") << false << true << "V0;KASSE1;Kassenbeleg-V1"
                                 << "27";
        QTest::newRow("no fiscal mode") << false << false << "A"
                                        << "27";
    }
    void receiptNumberAsSigned() {
        QFETCH(bool, rksv);
        QFETCH(bool, kassenSichV);
        QFETCH(QString, jws);
        QFETCH(QString, number);
        FakeFiscal fiscal;
        // Card ready is true in every row, so only the mode and the stored code decide.
        fiscal.m_modes = {rksv, true, kassenSichV};
        f->addReceipt(Receipt{
            .nummer = 27, .jwsSignatur = jws, .total = 4.20, .lines = {{QStringLiteral("A1"), 1, 4.20}}});
        // The number field and the printed number line must agree.
        QCOMPARE(data(27).ed_barverkaufnummer_e, QStringLiteral("Beleg Nr.: ") + number);
        QVERIFY(receipt(27).plainText().contains(QStringLiteral("Beleg Nr.: ") + number +
                                                 QStringLiteral("  Tisch 12")));
    }

    // A signed receipt gets the fiscal step's QR picture; the TSE block reads the stored QR text.
    void fiscalRegions() {
        // The printed Transaktion, Signatur, Start, Ende and signature values checked below are
        // read from fields of this stored text.
        const QString code =
            QStringLiteral("V0;KASSE1;Kassenbeleg-V1;Beleg^4.20_0.00_0.00_0.00_0.00^4.20:Bar;"
                           "815;1630;2024-03-10T18:45:10.000Z;2024-03-10T18:45:12.000Z;"
                           "ecdsa-plain-SHA384;unixTime;MEUCIQD+signatur/==;cHVibGlj");
        f->addReceipt(
            Receipt{.jwsSignatur = code, .total = 4.20, .lines = {{QStringLiteral("A1"), 1, 4.20}}});
        // Receipt 2 is booked without a code of its own.
        f->addReceipt(Receipt{.nummer = 2, .total = 4.20, .lines = {{QStringLiteral("A1"), 1, 4.20}}});

        // No fiscal mode: no QR code, no TSE block, the fiscal step is not asked.
        {
            // Default modes mean no fiscal mode, so nothing fiscal is printed or requested.
            FakeFiscal none;
            const ReportDocument d = receipt(1);
            QVERIFY(!d.html().contains(QStringLiteral("zv:im_qrcode")));
            QVERIFY(!d.plainText().contains(QStringLiteral("Transaktion:")));
            QVERIFY(none.asked.isEmpty());
        }
        // A new instance after the first one's block has closed, with only the TSE mode on.
        FakeFiscal fiscal;
        fiscal.m_modes.kassenSichV = true;
        const ReportDocument d = receipt(1);
        // Exactly one QR request, for receipt 1, with the stored code passed unchanged.
        QCOMPARE(fiscal.asked, QStringList{QStringLiteral("1/20240101/1:") + code});
        QVERIFY(d.html().contains(QStringLiteral("zv:im_qrcode")));
        const QStringList text = lines(d.plainText());
        QVERIFY2(text.contains(QStringLiteral("Transaktion:  815")), qPrintable(text.join('\n')));
        QVERIFY(text.contains(QStringLiteral("S/N TSE:  SN-4711"))); // the TSE's serial, not the till's
        // The till's serial line is not printed at all.
        QVERIFY(!text.join('\n').contains(QStringLiteral("S/N Kasse")));
        // Start and end of the transaction as the TSE logged them, printed and not only in the QR code.
        QVERIFY(text.contains(QStringLiteral("Start:  2024-03-10T18:45:10.000Z")));
        QVERIFY(text.contains(QStringLiteral("Ende:  2024-03-10T18:45:12.000Z")));
        QVERIFY(text.contains(QStringLiteral("Signatur:  1630")));
        QVERIFY(text.contains(QStringLiteral("MEUCIQD+signatur/==")));
        // The transaction start and end fields hold the logged times as stored.
        const ReceiptData fields = data(1);
        QCOMPARE(fields.lbl_transvon, QStringLiteral("2024-03-10T18:45:10.000Z"));
        QCOMPARE(fields.lbl_transbis, QStringLiteral("2024-03-10T18:45:12.000Z"));

        // An unsigned receipt ("A") in TSE mode: TSE block with empty fields, no QR code.
        fiscal.asked.clear();
        const ReceiptData unsignedReceipt = data(2);
        // TSE block on with empty fields, QR code off, and the fiscal step is not asked for a
        // picture.
        QVERIFY(unsignedReceipt.reg_kassensichv);
        QVERIFY(!unsignedReceipt.reg_qrcode);
        QVERIFY(unsignedReceipt.lbl_transaktion.isEmpty());
        QVERIFY(fiscal.asked.isEmpty());

        // A pro-forma note is no TSE transaction: it prints no TSE block (no empty transaction number
        // and signature) and no QR code.
        f->addReceipt(Receipt{.nummer = -1, .total = 4.20, .lines = {{QStringLiteral("A1"), 1, 4.20}}});
        // A note is a receipt of number -1; both fiscal regions are off for it.
        const ReceiptData note = data(-1);
        QVERIFY(!note.reg_kassensichv);
        QVERIFY(!note.reg_qrcode);
        const QString noteText = receipt(-1).plainText();
        QVERIFY(noteText.contains(QStringLiteral("Hilfszettel")));
        QVERIFY2(!noteText.contains(QStringLiteral("Transaktion:")), qPrintable(noteText));
        QVERIFY(!noteText.contains(QStringLiteral("Signatur:")));
        // Neither the note's data nor its document asked for a QR picture.
        QVERIFY(fiscal.asked.isEmpty());

        // A failing QR picture stops the printout: a booking rolls back on it.
        fiscal.fail = true;
        RecordingOutput out;
        // The fiscal step's exception leaves PrintReceipt, and out stays empty, so nothing reached
        // the output before the failure.
        QVERIFY_THROWS_EXCEPTION(
            ETestException,
            ReportPrinter(f->dm.db(), {}).PrintReceipt(1, 20240101, 1, true, false, 1, {}, {}, {}));
        QVERIFY(out.entries.isEmpty());
    }

    // A German receipt the TSE could not log says so and prints neither QR code nor TSE values.
    void aGermanReceiptOfATseOutageIsMarked() {
        // The stored code is an outage text, and FakeFiscal is told this is the code of a failed
        // device.
        const QString outage = QStringLiteral("TSE ausgefallen: Fehler worm_transaction_start:2");
        f->addReceipt(
            Receipt{.jwsSignatur = outage, .total = 4.20, .lines = {{QStringLiteral("A1"), 1, 4.20}}});
        FakeFiscal fiscal;
        fiscal.m_modes.kassenSichV = true;
        fiscal.failedDeviceCode = outage;
        const ReceiptData d = data(1);
        // The outage region is on with the short label, while QR code, TSE block and malfunction
        // notice are off.
        QVERIFY(d.reg_tseausfall);
        QCOMPARE(d.lbl_tseausfall, QStringLiteral("TSE ausgefallen"));
        QVERIFY(!d.reg_qrcode);
        QVERIFY(!d.reg_kassensichv);
        QVERIFY(!d.reg_ausfall);
        const QString text = receipt(1).plainText();
        QVERIFY2(text.contains(QStringLiteral("TSE ausgefallen")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Transaktion:")));
        // No QR picture is requested for an outage receipt.
        QVERIFY(fiscal.asked.isEmpty());
        // A signed receipt of the same till carries no such mark.
        fiscal.failedDeviceCode = QStringLiteral("something else");
        QVERIFY(!data(1).reg_tseausfall);
    }

    // A pro-forma note, a counter-receipt and a copy each say what they are; an original says none of it.
    void marks_data() {
        QTest::addColumn<int>("nummer");
        QTest::addColumn<QString>("hinweis");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<QStringList>("shown");
        const QString proForma = QStringLiteral("Hilfszettel – kein Beleg");
        // The storno mark names the cancelled receipt's number and booking date, 08.03.2024 from
        // receipt 1 booked in the test.
        const QString storno = QStringLiteral("Storno zu Beleg Nr. 1 vom 08.03.2024");
        const QString kopie = QStringLiteral("Kopie");
        QTest::newRow("original") << 2 << "" << false << QStringList{};
        QTest::newRow("reprint") << 2 << "" << true << QStringList{kopie};
        QTest::newRow("pro-forma note") << -1 << "" << false << QStringList{proForma};
        QTest::newRow("counter-receipt")
            << 2 << "Storno von Barverkauf Nr. 1" << false << QStringList{storno};
        QTest::newRow("counter-receipt reprinted")
            << 2 << "Storno von Barverkauf Nr. 1" << true << QStringList{storno, kopie};
        // When the hint names a receipt that is not stored (7), the hint text itself is printed
        // instead of the storno mark.
        QTest::newRow("cancelled receipt no longer stored")
            << 2 << "Storno von Barverkauf Nr. 7" << false
            << QStringList{QStringLiteral("Storno von Barverkauf Nr. 7")};
        // A hint that is no storno reference prints no mark.
        QTest::newRow("another note") << 2 << "Tisch 4 bezahlt" << false << QStringList{};
    }
    void marks() {
        QFETCH(int, nummer);
        QFETCH(QString, hinweis);
        QFETCH(bool, copy);
        QFETCH(QStringList, shown);
        // Receipt 1 was booked two days before.
        f->addReceipt(Receipt{.nummer = 1,
                              .total = 4.20,
                              .lines = {{QStringLiteral("A1"), 1, 4.20}},
                              .erfassung = QDateTime(QDate(2024, 3, 8), QTime(23, 59, 59))});
        // The row's receipt is a counter-booking: −1 × 4.20 with total −4.20 and the row's hint.
        f->addReceipt(Receipt{.nummer = nummer,
                              .total = -4.20,
                              .lines = {{QStringLiteral("A1"), -1, 4.20}},
                              .hinweis = hinweis});
        // The second argument is the copy flag.
        const std::optional<ReportDocument> d =
            ReportPrinter(f->dm.db(), {}).receiptDocument({1, 20240101, nummer}, copy);
        QVERIFY(d);
        const QStringList text = lines(d->plainText());
        for (const QString& mark : shown)
            QVERIFY2(text.contains(mark), qPrintable(mark + QStringLiteral(" in:\n") + text.join('\n')));
        // Every mark word not expected in this row must be absent, so an original carries none of
        // them.
        for (const QString& word :
             {QStringLiteral("Kopie"), QStringLiteral("Hilfszettel"), QStringLiteral("Storno")})
            if (shown.filter(word).isEmpty()) QVERIFY2(!text.join('\n').contains(word), qPrintable(word));

        // Printed with the flag of the caller: the booking prints the original, the lists a copy.
        RecordingOutput out;
        // The copy flag as last argument; the printout's text must equal the document's.
        QVERIFY(ReportPrinter(f->dm.db(), {})
                    .PrintReceipt(1, 20240101, nummer, true, false, 1, {}, {}, {}, copy));
        QCOMPARE(out.entries.size(), 1);
        QCOMPARE(out.entries[0].text, d->plainText());
    }

    // The marks come from the text table, and a template that does not place them (edited before
    // the till knew them) still gets them on top.
    void marksInTheLanguageAndInAnOldTemplate() {
        f->addReceipt(Receipt{.nummer = -1, .total = 4.20, .lines = {{QStringLiteral("A1"), 1, 4.20}}});
        // lg_bon1 is the text-table key of the pro-forma mark, so a changed text shows up on the
        // receipt.
        Texts::set(QStringLiteral("lg_bon1"), QStringLiteral("Pro forma – not a receipt"));
        QVERIFY(lines(receipt(-1).plainText()).contains(QStringLiteral("Pro forma – not a receipt")));
        // Restores the designed texts so later checks see the default mark.
        Texts::resetToDesign();

        // Replaces the receipt template with a minimal one that has no place for the marks.
        QFile file(f->folder.file(QStringLiteral("Reports/EpsonBonGastro.html")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Only ppDBText1 and the article names remain; the mark must still be the first line.
        file.write("<html><body><p>{{ppDBText1}}</p>{{#zeilen}}<p>{{Name_AR}}</p>{{/zeilen}}</body></html>");
        file.close();
        const QStringList text = lines(receipt(-1).plainText());
        QCOMPARE(text.value(0), QStringLiteral("Hilfszettel – kein Beleg"));
        QVERIFY(text.contains(QStringLiteral("Pils 0,5l")));
    }

    // The table: its name when the name holds its number, else name and number; no repetition.
    void tableText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("printed");
        // The number counts as part of the name only as a whole number at its end: "T1" holds 1,
        // but "Tisch 11" does not hold 1 and "Zimmer 101" does not hold 10, so those get the
        // number appended. The name is trimmed, and an empty name prints the number alone.
        QTest::newRow("name holds the number") << "Tisch 1" << 1 << "Tisch 1";
        QTest::newRow("number at the end of a word") << "T1" << 1 << "T1";
        QTest::newRow("name blank around") << "  Tisch 5 " << 5 << "Tisch 5";
        QTest::newRow("highest table") << "Tisch 1000" << 1000 << "Tisch 1000";
        QTest::newRow("name without number") << "Bar" << 3 << "Bar 3";
        QTest::newRow("kind name only") << "Tisch" << 12 << "Tisch 12";
        QTest::newRow("other number in the name") << "Tisch 11" << 1 << "Tisch 11 1";
        QTest::newRow("number inside a longer one") << "Zimmer 101" << 10 << "Zimmer 101 10";
        QTest::newRow("no name") << "" << 7 << "7";
    }
    void tableText() {
        QFETCH(QString, name);
        QFETCH(int, number);
        QFETCH(QString, printed);
        // Checked directly and again in the printed number line.
        QCOMPARE(ReceiptTableText(name, number), printed);
        f->addReceipt(Receipt{.total = 4.20,
                              .lines = {{QStringLiteral("A1"), 1, 4.20}},
                              .tischbezeichnung = name,
                              .tischnummer = number});
        QVERIFY(lines(receipt(1).plainText()).contains(QStringLiteral("Beleg Nr.: 1  ") + printed));
    }

    // The page is 80 mm wide, has no margins and is exactly as long as its content: more lines, longer page.
    void pageFollowsContent() {
        f->addReceipt(Receipt{.total = 4.20, .lines = {{QStringLiteral("A1"), 1, 4.20}}});
        // 30 distinct articles so no run of rows merges into one line.
        Receipt longOne{.nummer = 2, .total = 0, .lines = {}};
        for (int i = 0; i < 30; ++i) {
            const QString art = QStringLiteral("L%1").arg(i);
            f->addArticle(art, QStringLiteral("Artikel %1").arg(i), 1, false, true);
            longOne.lines.append({art, 1, 1.0});
        }
        f->addReceipt(longOne);
        const ReportDocument shortReceipt = receipt(1);
        const ReportDocument longReceipt = receipt(2);
        // A one-line receipt lies between 40 and 200 mm in length.
        QVERIFY(shortReceipt.heightMm() > 40);
        QVERIFY(shortReceipt.heightMm() < 200);
        // 29 more lines of 10 pt: at least 29 × 3.5 mm longer.
        QVERIFY2(
            longReceipt.heightMm() - shortReceipt.heightMm() > 29 * 3.5,
            qPrintable(QStringLiteral("%1 / %2").arg(shortReceipt.heightMm()).arg(longReceipt.heightMm())));
        // The page is 80 mm wide and exactly the content height long, with zero margins.
        const QPageLayout layout = longReceipt.pageLayout();
        QCOMPARE(layout.pageSize().size(QPageSize::Millimeter), QSizeF(80, longReceipt.heightMm()));
        QCOMPARE(layout.margins(), QMarginsF());

        // The PDF has one page of exactly that size.
        const QByteArray pdf = longReceipt.toPdf();
        // Counts page objects by "/Type /Page" followed by newline, CR, slash or space, which
        // leaves out "/Type /Pages".
        QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page/") +
                     pdf.count("/Type /Page "),
                 qsizetype(1));
        // The MediaBox holds width and height in points.
        const QRegularExpressionMatch box =
            QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"))
                .match(QString::fromLatin1(pdf));
        QVERIFY(box.hasMatch());
        // 80 mm in points is 80 / 25.4 × 72 ≈ 226.77; a difference below half a point passes.
        QVERIFY(qAbs(box.captured(1).toDouble() - 80 / 25.4 * 72) < 0.5);
        QVERIFY(qAbs(box.captured(2).toDouble() - longReceipt.heightMm() / 25.4 * 72) < 0.5);
    }

    // What the printer gets: the PDF of the receipt holds its text (read back with pdftotext).
    void pdfHoldsTheText() {
        // Fails rather than skips when pdftotext is missing, as in the export test.
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QFAIL("pdftotext (poppler-utils) is not installed; scripts/install-deps installs it");
        f->addReceipt(
            Receipt{.mwst = {3.80, 0, 0, 0}, .total = 23.80, .lines = {{QStringLiteral("A1"), 2, 11.90}}});
        const QString path = f->folder.file(QStringLiteral("bon.pdf"));
        // Written to the fixture's folder, so it is removed with the fixture.
        receipt(1).writePdf(path);
        QProcess p;
        p.start(pdftotext, {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral("Pils 0,5l")), qPrintable(text));
        // 20,00 is the net: 23,80 less 3,80.
        QVERIFY(text.contains(QStringLiteral("20,00")));
        QVERIFY(text.contains(QStringLiteral("€ 23,80")));
    }

    // Print flag off: only whether the receipt exists. Preview goes to the screen, print to the
    // printer with the given settings; printing sets the rounding mode to 0.
    void devices() {
        f->addReceipt(Receipt{.total = 4.20, .lines = {{QStringLiteral("A1"), 1, 4.20}}});
        RecordingOutput out;
        ReportPrinter printer(f->dm.db(), {});
        // Set to 2 to see which calls reset it.
        AppState::instance().RoundingMode = 2;
        // Print flag off: true because the receipt exists, no output, rounding mode left at 2.
        QVERIFY(printer.PrintReceipt(1, 20240101, 1, false, false, 1, {}, {}, {}));
        QVERIFY(out.entries.isEmpty());
        QCOMPARE(AppState::instance().RoundingMode, 2);
        // Print and preview on: goes to the screen as the first entry.
        QVERIFY(printer.PrintReceipt(1, 20240101, 1, true, true, 1, {}, {}, {}));
        // Two copies with paper bin, paper name and printer name; the job must carry each of them.
        QVERIFY(printer.PrintReceipt(1, 20240101, 1, true, false, 2, QStringLiteral("Tray 2"),
                                     QStringLiteral("Custom"), QStringLiteral("Bon")));
        QCOMPARE(AppState::instance().RoundingMode, 0);
        QCOMPARE(out.entries.size(), 2);
        QVERIFY(out.entries[0].preview);
        // The preview document is named BON.
        QCOMPARE(out.entries[0].documentName, QStringLiteral("BON"));
        QVERIFY(!out.entries[1].preview);
        QCOMPARE(out.entries[1].job.printerName, QStringLiteral("Bon"));
        QCOMPARE(out.entries[1].job.paperName, QStringLiteral("Custom"));
        QCOMPARE(out.entries[1].job.paperBin, QStringLiteral("Tray 2"));
        QCOMPARE(out.entries[1].job.copies, 2);
    }

    // A missing or damaged template stops the printout with a message naming the file.
    void templateErrors_data() {
        QTest::addColumn<QByteArray>("content"); // empty: the file is removed
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray() << "Reportvorlage nicht gefunden:";
        // A section opened without its closing tag reports the section's name and the line where
        // it starts.
        QTest::newRow("section not closed")
            << QByteArray("<p>{{#reg_rabatt}}{{ppDBText4}}</p>\n") << "Abschnitt \"reg_rabatt\" aus Zeile 1";
        QTest::newRow("field not closed") << QByteArray("<p>\n{{lbl_firma</p>") << "Feld in Zeile 2";
    }
    void templateErrors() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        f->addReceipt(Receipt{.total = 4.20, .lines = {{QStringLiteral("A1"), 1, 4.20}}});
        const QString path = f->folder.file(QStringLiteral("Reports/EpsonBonGastro.html"));
        // Removed first, so the "missing" row has no file and the others write theirs from
        // scratch.
        QFile::remove(path);
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // Collects output to show that nothing was printed on a template error.
        RecordingOutput out;
        try {
            ReportPrinter(f->dm.db(), {}).PrintReceipt(1, 20240101, 1, true, false, 1, {}, {}, {});
            QFAIL("no error");
        } catch (const ETestException& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            // Every message names the template file.
            QVERIFY(e.message().contains(QStringLiteral("EpsonBonGastro.html")));
        }
        QVERIFY(out.entries.isEmpty());
    }
};

// QTEST_MAIN supplies main() with an application object for the document and PDF tests.
QTEST_MAIN(TestReceipt)
#include "tst_receipt.moc"
