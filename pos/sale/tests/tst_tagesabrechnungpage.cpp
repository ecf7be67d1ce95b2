#include "ClosingFixture.h"
#include "ClosingPage.h"
#include "pages/TagesabrechnungPage.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

// The page "Tagesabrechnungen" driven offscreen by its control names: its lists open when it is
// shown, its buttons reach the receipt actions and the lists show their result.
class TestTagesabrechnungPage : public QObject {
    Q_OBJECT
    std::unique_ptr<ClosingFixture> f;
    std::unique_ptr<TagesabrechnungPage> page;

    template <typename T> T* control(const char* name) {
        T* c = page->findChild<T*>(QLatin1String(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }
    QTableView* openDay() { return control<QTableView>("gr_tagesbons"); }
    int openDayRows() { return openDay()->model() ? openDay()->model()->rowCount() : 0; }
    // Selects the open-day line of a receipt number.
    void selectOpenDay(int nummer) {
        QueryListModel& m = page->core()->openReceipts();
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.field(r, QStringLiteral("Barverkauf_nr")).toInt() == nummer) {
                openDay()->setCurrentIndex(m.index(r, 0));
                return;
            }
        QFAIL("receipt not listed");
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<ClosingFixture>();
        f->addReceipt({.nummer = 1,
                       .erfassung = QDateTime(QDate(2024, 3, 10), QTime(18, 0)),
                       .amounts = ClosingFixture::slotA(12.50, 2.00)});
        f->addReceipt({.nummer = 2, .amounts = ClosingFixture::slotA(3.00, 0.48)});
        Sql::run(f->dm.db(),
                 QStringLiteral("update BarverkaeufeGastro set SatzTyp = 1 where Barverkauf_nr = 2"));
        page = std::make_unique<TagesabrechnungPage>();
        page->setCurrencyFormat(QStringLiteral("EUR"));
        page->show();
    }
    void cleanup() {
        page.reset();
        f.reset();
    }

    void showingThePageOpensTheLists() {
        QCOMPARE(openDayRows(), 2);
        QCOMPARE(control<QLineEdit>("ed_gesamt_heute")->text(), QStringLiteral("EUR 15.50"));
        page->hide();
        QCOMPARE(openDayRows(), 0);
    }

    // "Beleg" follows the selected receipt's SatzTyp.
    void belegFollowsTheSelection() {
        selectOpenDay(1);
        QVERIFY(!control<QPushButton>("btn_drucken_beleg_heute")->isEnabled());
        selectOpenDay(2);
        QVERIFY(control<QPushButton>("btn_drucken_beleg_heute")->isEnabled());
    }

    // "Storno" cancels the selected receipt and the list and total show the counter-receipt.
    void stornoShowsTheCounterReceipt() {
        selectOpenDay(1);
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        control<QPushButton>("btn_storno_bon_heute")->click();
        QVERIFY2(prompter.unexpected().isEmpty(), qPrintable(prompter.unexpected().join('\n')));
        QVERIFY(prompter.allAnswered());
        QCOMPARE(openDayRows(), 3);
        QCOMPARE(control<QLineEdit>("ed_gesamt_heute")->text(), QStringLiteral("EUR 3.00"));
        QCOMPARE(f->count(QStringLiteral("select count(*) from BarverkaeufeGastro where Hinweis = "
                                         "'Storno von Barverkauf Nr. 1'")),
                 1);
    }

    // All six filter boxes unticked: the list is empty; ticking one shows its receipts again.
    void filterBoxesRefilter() {
        for (const char* name :
             {"cbs_bar", "cbs_bankomat", "cbs_kreditkarte", "cbs_scheck", "cbs_rechnung", "cbs_sonstiges"})
            control<QCheckBox>(name)->setChecked(false);
        QCOMPARE(openDayRows(), 0);
        QCOMPARE(control<QLineEdit>("ed_gesamt_heute")->text(), QStringLiteral("EUR 0.00"));
        control<QCheckBox>("cbs_bar")->setChecked(true);
        QCOMPARE(openDayRows(), 2);
    }
};

QTEST_MAIN(TestTagesabrechnungPage)
#include "tst_tagesabrechnungpage.moc"
