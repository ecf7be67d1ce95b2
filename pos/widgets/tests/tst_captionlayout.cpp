#include "CaptionLayout.h"
#include <QFontMetrics>
#include <QtTest>

// Captions of the sale screen's buttons: lines break between words, a word that does not fit makes
// the font smaller, and only a room too small for any size breaks a word.
class TestCaptionLayout : public QObject {
    Q_OBJECT
    QFont m_font;

    int width(const QString& text) const { return QFontMetrics(m_font).horizontalAdvance(text); }
    int height(int lines) const {
        const QFontMetrics fm(m_font);
        return fm.height() + (lines - 1) * fm.lineSpacing();
    }

private Q_SLOTS:
    void initTestCase() {
        m_font = QFont(QStringLiteral("DejaVu Sans"));
        m_font.setPointSize(12);
    }

    void layout_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("roomFor"); // the room is as wide as this text at the button's size …
        QTest::addColumn<double>("widthFactor");
        QTest::addColumn<int>("roomLines"); // … and this many lines high
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("smaller");

        QTest::newRow("fits on one line") << "Bier 0,5l"
                                          << "Bier 0,5l" << 1.0 << 1 << QStringList{"Bier 0,5l"} << false;
        QTest::newRow("breaks between words")
            << "Mineralwasser still"
            << "Mineralwasser" << 1.0 << 2 << QStringList{"Mineralwasser", "still"} << false;
        QTest::newRow("several words per line")
            << "Apfelsaft gespritzt 0,5 l"
            << "Apfelsaft gespritzt" << 1.0 << 3 << QStringList{"Apfelsaft gespritzt", "0,5 l"} << false;
        QTest::newRow("the caption's own line break stays")
            << "Bier\n0,5l"
            << "Bier 0,5l und mehr" << 1.0 << 2 << QStringList{"Bier", "0,5l"} << false;
        QTest::newRow("a long word makes the font smaller, not two pieces")
            << "Mineralwasser"
            << "Mineralwasser" << 0.8 << 3 << QStringList{"Mineralwasser"} << true;
        QTest::newRow("a long word among short ones")
            << "Großes Mineralwasser"
            << "Mineralwasser" << 0.8 << 3 << QStringList{"Großes", "Mineralwasser"} << true;
        QTest::newRow("too many lines for the height: smaller")
            << "Wiener Schnitzel vom Kalb"
            << "Wiener Schnitzel vom" << 1.0 << 1 << QStringList{"Wiener Schnitzel vom Kalb"} << true;
        QTest::newRow("blanks do not make empty words")
            << "  Cola   light "
            << "Cola light" << 1.0 << 1 << QStringList{"Cola light"} << false;
        QTest::newRow("empty caption") << ""
                                       << "X" << 1.0 << 1 << QStringList{""} << false;
    }
    void layout() {
        QFETCH(QString, text);
        QFETCH(QString, roomFor);
        QFETCH(double, widthFactor);
        QFETCH(int, roomLines);
        QFETCH(QStringList, lines);
        QFETCH(bool, smaller);
        const QSize room(int(width(roomFor) * widthFactor) + 1, height(roomLines));
        const CaptionLayout l = LayoutCaption(text, m_font, room);
        QCOMPARE(l.lines, lines);
        QVERIFY(l.fits);
        QCOMPARE(l.font.pointSize() < m_font.pointSize(), smaller);
        QVERIFY(l.font.pointSize() >= 6);
        // What is drawn stays inside the room.
        const QFontMetrics fm(l.font);
        for (const QString& line : l.lines)
            QVERIFY2(fm.horizontalAdvance(line) <= room.width(), qPrintable(line));
        QVERIFY(fm.height() + (l.lines.size() - 1) * fm.lineSpacing() <= room.height());
    }

    // The font shrinks only as far as needed: one point larger would not fit.
    void shrinksNoFurtherThanNeeded() {
        const QSize room(int(width(QStringLiteral("Mineralwasser")) * 0.8), height(3));
        const CaptionLayout l = LayoutCaption(QStringLiteral("Mineralwasser"), m_font, room);
        QFont larger = l.font;
        larger.setPointSize(l.font.pointSize() + 1);
        QVERIFY(QFontMetrics(larger).horizontalAdvance(QStringLiteral("Mineralwasser")) > room.width());
    }

    // A room no font size can fill breaks the word as a last resort, at the smallest size, losing no letter.
    void lastResortBreaksTheWord() {
        const QSize room(width(QStringLiteral("Mi")), height(8));
        const CaptionLayout l = LayoutCaption(QStringLiteral("Mineralwasser"), m_font, room, 7);
        QVERIFY(!l.fits);
        QCOMPARE(l.font.pointSize(), 7);
        QVERIFY(l.lines.size() > 1);
        QCOMPARE(l.lines.join(QString()), QStringLiteral("Mineralwasser"));
    }

    // Fonts set in pixels (a style sheet) shrink in pixels.
    void pixelSizedFont() {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(20);
        const int full = QFontMetrics(f).horizontalAdvance(QStringLiteral("Mineralwasser"));
        const CaptionLayout l = LayoutCaption(QStringLiteral("Mineralwasser"), f,
                                              QSize(full * 3 / 4, QFontMetrics(f).height() * 3));
        QVERIFY(l.fits);
        QVERIFY(l.font.pixelSize() < 20 && l.font.pixelSize() > 0);
        QCOMPARE(l.lines, QStringList{QStringLiteral("Mineralwasser")});
    }
};

QTEST_MAIN(TestCaptionLayout)
#include "tst_captionlayout.moc"
