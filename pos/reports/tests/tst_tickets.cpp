/*
 * Tests how kitchen and bar tickets are read from a table's open positions, netted, laid out and
 * sent out. Each test gets a fresh ReportsFixture for positions and files, and a fresh
 * RecordingOutput whose entries the tests check for what was printed or previewed. Some tests go
 * end to end through ReportPrinter's Print…Ticket calls. Others call BuildTicket, FitIntoBox and
 * layoutTicket directly on hand-made rows to check the netting, the picture sizes and the page
 * height.
 */
#include "Errors.h"
#include "ReportPrinter.h"
#include "ReportsFixture.h"
#include <QtTest>

namespace {
using Position = ReportsFixture::Position;
// The visit's stamp: positions with another stamp belong to another visit and stay off the ticket,
// and the header prints it as day, month, year, hour and minute.
const QString Stamp = QStringLiteral("20240310194500000");

// Splits the ticket text into lines, so expected lines can be compared as a list.
QStringList lines(const QString& text) {
    return text.split(QLatin1Char('\n'));
}

// Writes a white BMP of w × h pixels; only its size matters to the ticket layout.
void savePicture(const QString& path, int w, int h) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QVERIFY(picture.save(path, "BMP"));
}
} // namespace

class TestTickets : public QObject {
    Q_OBJECT
    std::unique_ptr<ReportsFixture> f;
    // Created anew in init; its entries are what the tests compare against.
    std::unique_ptr<RecordingOutput> out;

    // Table 12 at Stamp, with no printer name, no preview and one copy. It returns false when the
    // kitchen has nothing to print, as barOnlyVisit shows.
    bool kitchen() {
        return ReportPrinter(f->dm.db(), {}).PrintKitchenTicket(12, Stamp, {}, false, 1, {}, {});
    }
    bool bar() { return ReportPrinter(f->dm.db(), {}).PrintBarTicket(12, Stamp, {}, false, 1, {}, {}); }

private Q_SLOTS:
    void init() {
        f = std::make_unique<ReportsFixture>();
        out = std::make_unique<RecordingOutput>();
    }
    void cleanup() {
        // The output is released before the fixture, the reverse of the order init created them
        // in.
        out.reset();
        f.reset();
    }

    // Two positions of one article with different notes give two lines; two without a note one line of 2.
    // A note keeps its line breaks.
    void kitchenGroupsNotesAndUnits() {
        const QString schnitzel = QStringLiteral("201"), name = QStringLiteral("Wiener Schnitzel");
        f->addPosition({.artikel = schnitzel, .name = name, .kuechenInfo = QStringLiteral("ohne Zwiebel")});
        f->addPosition({.artikel = schnitzel, .name = name});
        f->addPosition(
            {.artikel = schnitzel, .name = name, .kuechenInfo = QStringLiteral("extra scharf\nbitte rasch")});
        f->addPosition({.artikel = schnitzel, .name = name});
        f->addPosition({.artikel = QStringLiteral("101"),
                        .name = QStringLiteral("Cola 0,33l"),
                        .kitchen = false,
                        .bar = true});
        // The two note-free positions merge into one line of 2. Each noted position gets its own
        // line of 1, followed by its note's lines. The drink is left off. The noted lines are
        // expected in a different order from the one they were added in.
        QVERIFY(kitchen());
        QCOMPARE(out->entries.size(), 1);
        QCOMPARE(out->entries[0].documentName, QStringLiteral("Kuechenbon"));
        QCOMPARE(lines(out->entries[0].text),
                 (QStringList{QStringLiteral("Bestellung für Küche"), QStringLiteral("Tisch Nr 12"),
                              QStringLiteral("10.03.2024 19:45"), QStringLiteral("Wiener Schnitzel  2"),
                              QStringLiteral("Wiener Schnitzel  1"), QStringLiteral("extra scharf"),
                              QStringLiteral("bitte rasch"), QStringLiteral("Wiener Schnitzel  1"),
                              QStringLiteral("ohne Zwiebel")}));
    }

    // A visit that only ordered drinks prints no kitchen ticket, but a bar ticket.
    void barOnlyVisit() {
        f->addPosition({.artikel = QStringLiteral("101"),
                        .name = QStringLiteral("Cola 0,33l"),
                        .menge = 2,
                        .kitchen = false,
                        .bar = true});
        // With no kitchen positions, the kitchen call returns false and records nothing, while the
        // bar ticket still prints.
        QVERIFY(!kitchen());
        QVERIFY(out->entries.isEmpty());
        QVERIFY(bar());
        QCOMPARE(out->entries.size(), 1);
        QCOMPARE(out->entries[0].documentName, QStringLiteral("Schankbon"));
        // The header is the ticket kind, then the table number.
        QCOMPARE(lines(out->entries[0].text).mid(0, 2),
                 (QStringList{QStringLiteral("Bestellung für Schank"), QStringLiteral("Tisch Nr 12")}));
        QVERIFY(lines(out->entries[0].text).contains(QStringLiteral("Cola 0,33l  2")));
    }

    // Only the table's open positions of this visit with a quantity above 0 are on the ticket, whatever
    // became of their article.
    void onlyThisVisitsOpenPositions() {
        const QString a = QStringLiteral("201");
        // Only this position and the last one match the visit: the others differ in stamp or
        // table, or have a quantity of 0 or below.
        f->addPosition({.artikel = a, .name = QStringLiteral("dieser Besuch")});
        f->addPosition({.artikel = a,
                        .name = QStringLiteral("früherer Besuch"),
                        .stamp = QStringLiteral("20240310180000000")});
        f->addPosition({.artikel = a, .name = QStringLiteral("anderer Tisch"), .table = 7});
        f->addPosition({.artikel = a, .name = QStringLiteral("abgerechnet"), .menge = 0});
        f->addPosition({.artikel = a, .name = QStringLiteral("Minusbuchung"), .menge = -1});
        f->addPosition({.artikel = QStringLiteral("XX"), .name = QStringLiteral("gelöschter Artikel")});
        QVERIFY(kitchen());
        const QString text = out->entries.value(0).text;
        QVERIFY2(text.contains(QStringLiteral("dieser Besuch  1")), qPrintable(text));
        // A dish whose article was deleted meanwhile is still cooked.
        QVERIFY2(text.contains(QStringLiteral("gelöschter Artikel  1")), qPrintable(text));
        // None of the excluded positions' names may appear anywhere in the text.
        for (const char* other : {"früherer", "anderer", "abgerechnet", "Minus"})
            QVERIFY2(!text.contains(QString::fromUtf8(other)), other);
        // Nor is a drink of a deleted article forgotten.
        f->addPosition({.artikel = QStringLiteral("XY"),
                        .name = QStringLiteral("Hauswein"),
                        .kitchen = false,
                        .bar = true});
        QVERIFY(bar());
        QVERIFY(out->entries.last().text.contains(QStringLiteral("Hauswein  1")));
    }

    // Minus bookings net against their article: first their own line (same note), then the article's
    // other lines in ticket order; what comes to 0 or less is not printed.
    void minusBookingsNet_data() {
        QTest::addColumn<QStringList>("rows");  // "Artikel Menge [note]" in ticket order
        QTest::addColumn<QStringList>("lines"); // "Name Menge [note]"
        QTest::newRow("nothing to net") << QStringList{"C 1", "C 1", "C 1"} << QStringList{"C 3"};
        QTest::newRow("3 and -1") << QStringList{"C 1", "C 1", "C 1", "C -1"} << QStringList{"C 2"};
        // Order of rows does not stop the netting: the two C 1 still merge into 2, and the earlier
        // -1 brings them down to 1.
        QTest::newRow("-1 first in order") << QStringList{"C -1", "C 1", "C 1"} << QStringList{"C 1"};
        QTest::newRow("nets to 0") << QStringList{"C 1", "C -1"} << QStringList{};
        QTest::newRow("only a minus booking") << QStringList{"C -1"} << QStringList{};
        QTest::newRow("more cancelled than ordered") << QStringList{"C 1", "C -1", "C -1"} << QStringList{};
        QTest::newRow("raised quantity") << QStringList{"C 3", "C -1"} << QStringList{"C 2"};
        // The noted -1 nets its own noted line first, so the note-free C 1 survives.
        QTest::newRow("own note first")
            << QStringList{"C 1", "C 1 ohne Eis", "C -1 ohne Eis"} << QStringList{"C 1"};
        QTest::newRow("other note when none of its own")
            << QStringList{"S 1 ohne Zwiebel", "S -1"} << QStringList{};
        // Traced: -2 has no note, so it first takes the note-free S 1, leaving -1. That -1 takes
        // the next line in ticket order, "ohne Zwiebel", so only "S 1 scharf" remains.
        QTest::newRow("other notes in ticket order")
            << QStringList{"S 1", "S 1 ohne Zwiebel", "S 1 scharf", "S -2"} << QStringList{"S 1 scharf"};
        QTest::newRow("another article untouched") << QStringList{"C -1", "S 2"} << QStringList{"S 2"};
    }
    // Turns each row string into a TicketRow for table 12, with the article code also used as the
    // name, and rejoins the bar ticket's lines the same way; trimmed drops the trailing space of a
    // line without a note.
    void minusBookingsNet() {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, lines);
        QList<TicketRow> ticketRows;
        for (const QString& r : rows) {
            const QStringList w = r.split(QLatin1Char(' '));
            TicketRow row;
            row.Tischnummer = 12;
            row.Artikel = row.ArtikelName = w[0];
            row.Menge = w[1].toDouble();
            row.KuechenInfo = w.mid(2).join(QLatin1Char(' '));
            ticketRows << row;
        }
        QStringList got;
        for (const TicketLine& l : BuildTicket(TicketKind::Bar, ticketRows).lines)
            got << (QStringList{l.ArtikelName, l.Menge, l.KuechenInfo}.join(QLatin1Char(' '))).trimmed();
        QCOMPARE(got, lines);
    }

    // Expected sizes for the 62 × 47 mm note box. A picture that fits keeps its size. An oversized
    // one keeps its proportions at the smaller scale factor, so 124 × 47 takes 62/124 = 0.5 and
    // becomes 62 × 23.5.
    void fitIntoBox_data() {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<QSizeF>("printed");
        QTest::newRow("fits") << QSizeF(50, 40) << QSizeF(50, 40);
        QTest::newRow("exactly the box") << QSizeF(62, 47) << QSizeF(62, 47);
        QTest::newRow("too wide") << QSizeF(124, 47) << QSizeF(62, 23.5);
        QTest::newRow("too tall") << QSizeF(62, 94) << QSizeF(31, 47);
        QTest::newRow("both, box proportions") << QSizeF(124, 94) << QSizeF(62, 47);
        // Small but taller than the box: 47/60 scales the height to fit and the width with it, to
        // about 7.83 mm.
        QTest::newRow("small but tall") << QSizeF(10, 60) << QSizeF(10 * 47 / 60.0, 47);
    }
    void fitIntoBox() {
        QFETCH(QSizeF, picture);
        QFETCH(QSizeF, printed);
        const QSizeF got = FitIntoBox(picture, NotePictureBoxMm);
        // The 1e-9 tolerance expects the arithmetic to be exact, not approximate.
        QVERIFY2(qAbs(got.width() - printed.width()) < 1e-9 && qAbs(got.height() - printed.height()) < 1e-9,
                 qPrintable(QStringLiteral("%1 × %2").arg(got.width()).arg(got.height())));
    }

    // Handwritten notes: found by their path or in GastroFaxe/, fitted into 62 × 47 mm; a missing
    // file leaves the picture region empty and the line still prints.
    void notePictures() {
        // Stored under GastroFaxe/ and referred to below by its bare file name.
        savePicture(f->folder.file(QStringLiteral("GastroFaxe/12_1_0123456789_Fax.bmp")), 480, 240);
        const QString outside = f->folder.file(QStringLiteral("Notiz.bmp"));
        savePicture(outside, 96, 96);
        f->addPosition({.artikel = QStringLiteral("201"),
                        .name = QStringLiteral("A"),
                        .bilddatei = QStringLiteral("12_1_0123456789_Fax.bmp")});
        f->addPosition({.artikel = QStringLiteral("202"),
                        .name = QStringLiteral("B"),
                        .bilddatei = QLatin1Char('"') + outside + QLatin1Char('"')});
        f->addPosition({.artikel = QStringLiteral("203"),
                        .name = QStringLiteral("C"),
                        .bilddatei = QStringLiteral("weg.bmp")});
        f->addPosition({.artikel = QStringLiteral("204"),
                        .name = QStringLiteral("D"),
                        .bilddatei = QStringLiteral("  ")});
        ReportPrinter printer(f->dm.db(), {});
        const TicketData d =
            BuildTicket(TicketKind::Kitchen, printer.readTicket(TicketKind::Kitchen, 12, Stamp));
        QCOMPARE(d.lines.size(), 4);
        // 480 × 240 screen pixels are 127 × 63.5 mm: scaled to the box's width.
        QCOMPARE(d.lines[0].bildMm.width(), 62.0);
        // 31 mm is 63.5 × 62 / 127, the same factor that brings 127 mm down to 62.
        QVERIFY(qAbs(d.lines[0].bildMm.height() - 31.0) < 1e-9);
        QCOMPARE(d.lines[1].bildMm, QSizeF(25.4, 25.4)); // one inch fits at its own size
        // A named but missing file still reserves the picture region, with no image in it.
        QVERIFY(d.lines[2].reg_bild);
        QVERIFY(d.lines[2].bild.isNull());
        // A blank name reserves no region.
        QVERIFY(!d.lines[3].reg_bild);

        const ReportDocument with = ReportPrinter::layoutTicket(d);
        // Only the two loaded pictures become <img> tags.
        QCOMPARE(with.html().count(QStringLiteral("<img")), 2);
        TicketData withoutPictures = d;
        // Drops the loaded pictures and their regions, so the height difference comes from the
        // pictures alone.
        for (TicketLine& l : withoutPictures.lines) {
            if (l.bild.isNull()) continue;
            l.bild = QImage();
            l.reg_bild = false;
        }
        const ReportDocument without = ReportPrinter::layoutTicket(withoutPictures);
        // The page grows by the printed pictures' heights (31 mm and 25.4 mm).
        const double grown = with.heightMm() - without.heightMm();
        // 31 + 25.4 = 56.4 mm, with up to 3 mm more allowed for spacing around them.
        QVERIFY2(grown > 56.4 && grown < 56.4 + 3, qPrintable(QString::number(grown)));
    }

    // The ticket goes to the given printer with its settings, or to the screen.
    void devices() {
        f->addPosition({.artikel = QStringLiteral("201"), .name = QStringLiteral("Schnitzel")});
        ReportPrinter printer(f->dm.db(), {});
        // Printer "Kueche" with two copies; the recorded job must carry both.
        QVERIFY(printer.PrintKitchenTicket(12, Stamp, QStringLiteral("Kueche"), false, 2,
                                           QStringLiteral("Default"), QStringLiteral("Custom")));
        // Passing true sends the ticket to the screen, and it is recorded as a preview entry.
        QVERIFY(printer.PrintKitchenTicket(12, Stamp, QStringLiteral("Kueche"), true, 1, {}, {}));
        QCOMPARE(out->entries.size(), 2);
        QCOMPARE(out->entries[0].job.printerName, QStringLiteral("Kueche"));
        QCOMPARE(out->entries[0].job.copies, 2);
        QVERIFY(out->entries[1].preview);
    }

    void missingTemplate() {
        f->addPosition({.artikel = QStringLiteral("101"),
                        .name = QStringLiteral("Cola"),
                        .kitchen = false,
                        .bar = true});
        // Deleting the bar template must make bar() throw, and nothing may be recorded.
        QFile::remove(f->folder.file(QStringLiteral("Reports/EpsonSchankBon.html")));
        QVERIFY_THROWS_EXCEPTION(ETestException, bar());
        QVERIFY(out->entries.isEmpty());
    }
};

QTEST_MAIN(TestTickets)
#include "tst_tickets.moc"
