/*
 * Checks how kitchen notes are named, written as bitmaps into the fixture's GastroFaxe folder and
 * read back. save returns the generated file name, and load takes that name relative to the same
 * folder. A folder that cannot be written makes save throw.
 */
#include "KitchenNote.h"
#include "SaleFixture.h"
#include <QDir>
#include <QRegularExpression>

class TestKitchenNote : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nameOfTheNote() {
        // The name joins the two numbers, the ten-digit stamp and _Fax.bmp with underscores.
        QCOMPARE(KitchenNote::fileName(12, 3, QStringLiteral("0123456789")),
                 QStringLiteral("12_3_0123456789_Fax.bmp"));
    }

    void savedAsBitmapInGastroFaxe() {
        SaleFixture f;
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(Qt::white);
        picture.setPixelColor(10, 10, Qt::black);
        const QString name = KitchenNote::save(picture, 12, 3);
        QVERIFY2(QRegularExpression(QStringLiteral("^12_3_\\d{10}_Fax\\.bmp$")).match(name).hasMatch(),
                 qPrintable(name));
        QFile file(f.folder.file(QStringLiteral("GastroFaxe/") + name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A BMP file starts with the bytes BM, so the note is really stored as a bitmap and not
        // just named like one.
        QCOMPARE(file.read(2), QByteArray("BM"));
        const QImage back = KitchenNote::load(name);
        QCOMPARE(back.size(), QSize(320, 200));
        // The single black pixel comes back exactly as it was written.
        QCOMPARE(back.pixelColor(10, 10), QColor(Qt::black));
        QVERIFY(KitchenNote::load(QStringLiteral("fehlt.bmp")).isNull());
        QVERIFY(KitchenNote::load(QString()).isNull());
        // Nothing half-written stays behind.
        QCOMPARE(QDir(f.folder.file(QStringLiteral("GastroFaxe"))).entryList(QDir::Files), QStringList{name});
    }

    void unwritableFolderThrowsAndWritesNothing() {
        SaleFixture f;
        // Putting a plain file where the folder belongs leaves save nowhere to write.
        QDir(f.folder.file(QStringLiteral("GastroFaxe"))).removeRecursively();
        QFile blocker(f.folder.file(QStringLiteral("GastroFaxe")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        QImage picture(10, 10, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QVERIFY_THROWS_EXCEPTION(ETestException, KitchenNote::save(picture, 1, 1));
        // The blocking file is still there afterwards, so save neither removed nor replaced it.
        QVERIFY(QFileInfo(blocker.fileName()).isFile());
    }
};

QTEST_MAIN(TestKitchenNote)
#include "tst_kitchennote.moc"
