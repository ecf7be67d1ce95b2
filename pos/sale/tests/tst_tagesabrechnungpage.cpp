#include "CashBook.h"
#include "ClosingFixture.h"
#include "ClosingPage.h"
#include "MainWindowSettings.h"
#include "Money.h"
#include "RksvDepExport.h"
#include "SystemPrintDialog.h"
#include "TagesabrechnungPage.h"
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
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

    // "Storno" under a past closing's receipts: that closing's list stays as it was and the
    // counter-receipt joins the open day's receipts.
    void stornoOfAPastClosingShowsOnTheOpenDay() {
        f->addReceipt({.nummer = 3,
                       .amounts = ClosingFixture::slotA(7.00, 1.12),
                       .status = 1,
                       .tagesabrechnung = QDateTime(QDate(2024, 3, 9), QTime(23, 0)),
                       .tagesabrechnungNummer = 1});
        page->hide();
        page->show();
        auto* closings = control<QTableView>("gr_tagesabrechnungen");
        closings->setCurrentIndex(closings->model()->index(0, 0));
        auto* details = control<QTableView>("gr_tagesabrechnung_details");
        QCOMPARE(details->model()->rowCount(), 1);
        details->setCurrentIndex(details->model()->index(0, 0));
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        control<QPushButton>("btn_storno_bon")->click();
        QVERIFY2(prompter.unexpected().isEmpty(), qPrintable(prompter.unexpected().join('\n')));
        QCOMPARE(details->model()->rowCount(), 1);
        QCOMPARE(openDayRows(), 3);
        QCOMPARE(control<QLineEdit>("ed_gesamt_heute")->text(), QStringLiteral("EUR 8.50"));
    }

    // "FA" takes the closings list's period and register filter, not the register this till books
    // for; before the list was first opened it does nothing.
    void taxOfficeExportTakesTheClosingsList() {
        f->addReceipt({.nummer = 3,
                       .kassa = 2,
                       .erfassung = QDateTime(QDate(2024, 3, 9), QTime(12, 0)),
                       .amounts = ClosingFixture::slotA(5.00, 0.80)});
        Sql::run(f->dm.db(), QStringLiteral("update BarverkaeufeGastro set Signaturzertifikat = 'CERT', "
                                            "Zertifizierungsstellen = 'CA', JWSSignatur = 'eyJ.drei' "
                                            "where Barverkauf_nr = 3"));
        {
            TagesabrechnungPage neverShown;
            ScriptedPrompter prompter;
            neverShown.btn_finanzamtClick();
            QVERIFY(prompter.unexpected().isEmpty());
        }
        control<QSpinBox>("ed_kassafilter")->setValue(2);
        ScriptedPrompter prompter;
        prompter.expectMessage();
        page->btn_finanzamtClick();
        QVERIFY2(prompter.unexpected().isEmpty(), qPrintable(prompter.unexpected().join('\n')));
        QVERIFY2(prompter.shown().value(0).startsWith(QStringLiteral("Exportdatei DEPExport")),
                 qPrintable(prompter.shown().value(0)));
        QFile dep(RksvDep::exportPath({1, 2, 2, QDate(2024, 2, 9), QDate(2024, 3, 10)}));
        QVERIFY(dep.open(QIODevice::ReadOnly));
        QVERIFY(dep.readAll().contains("\"eyJ.drei\""));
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

    // Closing reports reach the printer through the system's print dialog.
    void reportsPassThePrintDialog() {
        QVERIFY(page->core());
        QVERIFY(dynamic_cast<SystemPrintDialog*>(page->core()->printDialog()));
    }

    // In the sale window at 1024 × 768 every control of the page lies within the page, with no
    // scrolling, and every total field holds 99.999,99 with its currency.
    void everythingReachableAt1024x768() {
        page.reset();
        QTabWidget window; // the sale window's pages, at the size the sale window has on that screen
        auto* shown = new TagesabrechnungPage(&window);
        window.addTab(new QWidget(&window), QStringLiteral("Kasse"));
        window.addTab(shown, QStringLiteral("Tagesabrechnungen"));
        shown->setCurrencyFormat(QStringLiteral("€"));
        window.resize(1024 - 8 - 4, 768 - 32 - 4 - 30); // screen less frame, title, margins and a panel
        window.show();
        window.setCurrentWidget(shown);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect visible = shown->rect();
        QStringList outside;
        for (QWidget* w : shown->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(shown) || w->objectName().isEmpty() ||
                w->objectName().startsWith(QLatin1String("qt_")))
                continue;
            const QRect r(w->mapTo(shown, QPoint(0, 0)), w->size());
            if (!visible.contains(r)) outside << w->objectName();
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1Char(' '))));
        const QScrollArea* scroll = shown->findChildren<QScrollArea*>().first();
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        const QString widest = LocaleTotalText(99999.99, QStringLiteral("€"));
        for (const char* name :
             {"ed_gesamt_heute", "ed_gesamt_tagesabrechnung", "ed_gesamt_tagesabrechnungen", "ed_mwsta_ue",
              "ed_mwstb_ue", "ed_mwstc_ue", "ed_mwstd_ue"}) {
            auto* e = shown->findChild<QLineEdit*>(QLatin1String(name));
            QVERIFY2(e->fontMetrics().horizontalAdvance(widest) < e->width() - 8, name);
        }
    }

    // With the cash book on, the deposit and withdrawal fields show the cash book's entries of the
    // open day when the page is shown.
    void cashFieldsShowTheCashBook() {
        page->hide();
        saleWindowSettings().setValue(QStringLiteral("sw_kassenbuch.StateOn"), true);
        CashBook book(f->dm);
        book.AddManualEntry(1, 20240101,
                            {CashEntryKind::Deposit, QStringLiteral("1"), QStringLiteral("Einlage"), 0, 200},
                            QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        book.AddManualEntry(
            1, 20240101,
            {CashEntryKind::Withdrawal, QStringLiteral("2"), QStringLiteral("Auszahlung"), 0, 74},
            QDateTime(QDate(2024, 3, 10), QTime(10, 0)));
        page->show();
        QCOMPARE(control<QDoubleSpinBox>("ed_ei1")->value(), 200.0);
        QCOMPARE(control<QDoubleSpinBox>("ed_e1")->value(), 74.0);
        QCOMPARE(control<QDoubleSpinBox>("ed_e2")->value(), 0.0);
    }

    // "X-BON", "Vorschau": one preview of the open day, its summary and cash blocks once.
    void xBonPreviewShowsEachBlockOnce() {
        RecordingOutput output;
        QTimer::singleShot(0, [] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            dialog->findChild<QPushButton*>(QStringLiteral("btn_vorschau"))->click();
        });
        control<QPushButton>("btn_tagesabrechnung")->click();
        QCOMPARE(output.entries.size(), 1);
        QVERIFY(output.entries[0].preview);
        const QString text = output.entries[0].text;
        QCOMPARE(text.count(QStringLiteral("Summen Verkauf:")), 1);
        QCOMPARE(text.count(QStringLiteral("Kassensoll:")), 1);
        QCOMPARE(text.count(QStringLiteral("Zahlungsart: BARZAHLUNG")), 1);
    }
};

QTEST_MAIN(TestTagesabrechnungPage)
#include "tst_tagesabrechnungpage.moc"
