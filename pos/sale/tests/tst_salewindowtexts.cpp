/*
 * For each delivered language file, copies it into a fresh sale fixture, builds the sale window,
 * registers it as "Barverkauf" and loads that language's texts. Each "Barverkauf" entry is split
 * into a control name and a property and checked against the one child with that name, and each
 * tab's label is checked against its page's "_Caption" entry. Mismatches are gathered into one
 * list, so a single failure reports all of them.
 */
#include "LanguageFile.h"
#include "Languages.h"
#include "SaleFixture.h"
#include "TabCaptions.h"
#include "Tfrm_barverkauf_g.h"
#include <QAbstractButton>
#include <QTabWidget>

// The sale window in every delivered language: every text its language file gives ("Tagesabrechnungen",
// "Kassenbuch", "Artikeljournal", their buttons and lists, the cash book's sheets) reaches the control
// it names, tabs show their pages' captions, and what screen readers and automation read follows what
// is shown.
class TestSaleWindowTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Loaded texts are global, so they are reset after every row; otherwise one language would
    // leak into the next.
    void cleanup() {
        ForgetLoadedTexts();
        Texts::resetToDesign();
    }

    void everyTextReachesItsControl_data() {
        AddLanguageFileRows();
    }
    void everyTextReachesItsControl() {
        QFETCH(QString, file);
        QFETCH(int, index);
        SaleFixture f;
        const QString path = QStringLiteral(ZV_DELIVERY_DIR "/") + file;
        QVERIFY(QFile::copy(path, f.folder.file(file)));
        Tfrm_barverkauf_g window;
        registerTranslatable(QStringLiteral("Barverkauf"), &window);
        FollowPageCaptions(&window);
        LoadTexts(index);

        const LanguageFile lf = LanguageFile::read(path);
        const auto entries = lf.entries(QStringLiteral("Barverkauf"));
        QVERIFY(!entries.isEmpty());
        QStringList faults;
        for (const auto& [key, value] : entries) {
            // Splits at the last underscore, so "btn_ok_Caption" gives name "btn_ok" and property
            // "Caption". A key with no underscore gives -1, and both name and property become the
            // whole key.
            const qsizetype cut = key.lastIndexOf(QLatin1Char('_'));
            const QString name = key.left(cut), property = key.mid(cut + 1);
            const QList<QObject*> named = window.findChildren<QObject*>(name);
            // Requires exactly one match; a missing or ambiguous name is recorded with its count.
            if (named.size() != 1) {
                faults << QStringLiteral("%1: %2 controls").arg(key).arg(named.size());
                continue;
            }
            QObject* o = named.first();
            if (property == QLatin1String("AccessibleName")) {
                if (o->property("accessibleName").toString() != value) faults << key;
                continue;
            }
            const char* shown = nullptr;
            // The first of these properties that the object declares is the one compared, so a
            // control that has both "text" and "title" is checked on "text".
            for (const char* p : {"text", "title", "windowTitle"})
                if (o->metaObject()->indexOfProperty(p) >= 0) {
                    shown = p;
                    break;
                }
            if (!shown || o->property(shown).toString() != value) {
                faults << key +
                              QStringLiteral(" shows \"%1\"").arg(shown ? o->property(shown).toString() : "");
                continue;
            }
            // A button reads as it shows.
            if (auto* b = qobject_cast<QAbstractButton*>(o);
                b && !b->accessibleName().isEmpty() && b->accessibleName() != QString(value).remove(u'&'))
                faults << key + QStringLiteral(" reads \"%1\"").arg(b->accessibleName());
        }
        // Tabs show their pages' captions, the cash book's sheets included.
        for (QTabWidget* tabs : window.findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i) {
                const QString page = tabs->widget(i)->objectName();
                const auto caption =
                    lf.value(QStringLiteral("Barverkauf"), page + QStringLiteral("_Caption"));
                // Pages with no caption entry are skipped, which is why the four pages below are
                // checked for a caption separately.
                if (caption && tabs->tabText(i) != *caption)
                    faults << QStringLiteral("tab %1 shows \"%2\"").arg(page, tabs->tabText(i));
            }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        for (const char* page :
             {"ts_tagesabrechnung", "ts_kassenjournal", "ts_journal", "ts_kassenbuchliste"})
            QVERIFY2(lf.value(QStringLiteral("Barverkauf"), QLatin1String(page) + QStringLiteral("_Caption")),
                     page);
    }
};

QTEST_MAIN(TestSaleWindowTexts)
#include "tst_salewindowtexts.moc"
