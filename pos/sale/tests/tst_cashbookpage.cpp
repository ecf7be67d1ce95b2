/*
 * Drives the cash book page of the sale screen the way a user would, over a cash book that
 * CashBook prepares in the fixture's database. The fixture writes the entries first and only then
 * creates and shows the page, because showing it loads the list and the figures. Controls are
 * found by object name, filled with key clicks and pressed with mouse clicks. The tests read back
 * the list model, the figure line edits and the stored window settings. Amounts appear in German
 * format, with a decimal comma and thousands dots.
 */
#include "CashBook.h"
#include "MainWindowSettings.h"
#include "SaleFixture.h"
#include "KassenjournalPage.h"
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

namespace {
// The page "Kassenbuch" shown on its own over a cash book that holds a cash deposit of 100 the day
// before, a cash sale of 11.90 and a card sale of 20 today (15 March 2024).
struct CashBookPageFixture : SaleFixture {
    // The page is created after the entries so that its first showing already finds them, and it
    // lives as long as the fixture.
    std::unique_ptr<KassenjournalPage> page;

    CashBookPageFixture() {
        // The book is built on the fixture's dm and writes all three entries before any page
        // exists.
        CashBook book(dm);
        book.AddManualEntry(
            1, 20240101,
            {CashEntryKind::Deposit, QStringLiteral("B0"), QStringLiteral("Anfangsbestand"), 0, 100},
            QDateTime(QDate(2024, 3, 14), QTime(9, 0)));
        // The two sales differ in number, time and last argument. Only the sale passed 0 last
        // counts in the balance and shows under cash only, as the tests below check.
        book.AddCashBookSale(1, 20240101, 1, CashBook::SaleReason, slotA(11.90, 1.90),
                             QDateTime(QDate(2024, 3, 15), QTime(12, 0)), 0);
        book.AddCashBookSale(1, 20240101, 2, CashBook::SaleReason, slotA(20, 3.19),
                             QDateTime(QDate(2024, 3, 15), QTime(13, 0)), 1);
        page = std::make_unique<KassenjournalPage>();
        page->resize(1000, 700);
        page->show(); // activating the page shows the list
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }
    // Builds amounts for the first VAT slot only, with net equal to gross minus VAT. For example,
    // 11.90 with 1.90 VAT gives 10.00 net.
    static SlotAmounts slotA(double gross, double vat) {
        SlotAmounts a;
        a.gross = gross;
        a.vat[0] = vat;
        a.net[0] = gross - vat;
        return a;
    }
    // Looks a child up by object name, warns when none is found and then returns null.
    template <typename T> T* control(const QString& name) {
        T* c = page->findChild<T*>(name);
        if (!c) qWarning() << "no control" << name;
        return c;
    }
    // Clicks only a button that is shown and enabled; otherwise the current test fails with the
    // control's name as message.
    void click(const QString& name) {
        QAbstractButton* b = control<QAbstractButton>(name);
        QVERIFY2(b && b->isVisible() && b->isEnabled(), qPrintable(name));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QString figure(const QString& name) { return control<QLineEdit>(name)->text(); }
    // Counts the rows of the journal table's model, or returns -1 while the table has no model
    // yet.
    int rows() {
        QAbstractItemModel* m = control<QTableView>(QStringLiteral("gr_kassenbuch"))->model();
        return m ? m->rowCount() : -1;
    }
    // Reads the display text of one cell; row 0 is the newest entry.
    QString listed(int row, int column) {
        QAbstractItemModel* m = control<QTableView>(QStringLiteral("gr_kassenbuch"))->model();
        return m->index(row, column).data().toString();
    }
};
} // namespace

class TestCashBookPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shownWhenActivated() {
        CashBookPageFixture f;
        // The carried-over figure is the deposit of the day before, and today's cash sale counts
        // as a deposit. That gives a balance of 100 + 11.90 − 0 = 111.90, while the card sale of
        // 20 is left out.
        QCOMPARE(f.figure(QStringLiteral("ed_uebertrag")), QStringLiteral("100,00"));
        QCOMPARE(f.figure(QStringLiteral("ed_summeeinlagen")), QStringLiteral("11,90"));
        QCOMPARE(f.figure(QStringLiteral("ed_summeentnahmen")), QStringLiteral("0,00"));
        QCOMPARE(f.figure(QStringLiteral("ed_kassenstand")), QStringLiteral("111,90"));
        // After activation the focus is on the receipt field, where a new entry begins.
        QVERIFY(f.control<QLineEdit>(QStringLiteral("ed_beleg"))->hasFocus());
    }

    // "Vortrag": the reason lists start with the delivered reasons; a line typed there is stored
    // (empty lines dropped) and offered in the entry panel at once.
    void reasonListsAreEditedOnTheirSheet() {
        CashBookPageFixture f;
        auto* deposits = f.control<QPlainTextEdit>(QStringLiteral("me_vorgangeinlagen"));
        auto* withdrawals = f.control<QPlainTextEdit>(QStringLiteral("me_vorgangentnahmen"));
        QVERIFY(deposits && withdrawals);
        // The delivered deposit reasons begin with Anfangsbestand and Privateinlage, and the
        // withdrawal reasons with Privatentnahme.
        QVERIFY(deposits->toPlainText().startsWith(QStringLiteral("Anfangsbestand\nPrivateinlage")));
        QVERIFY(withdrawals->toPlainText().startsWith(QStringLiteral("Privatentnahme")));
        // Setting the text stores it at once: the empty line is dropped and the padded line is
        // trimmed, which leaves two reasons.
        deposits->setPlainText(QStringLiteral("Wechselgeld\n\n  Trinkgeld  \n"));
        QCOMPARE(saleWindowSettings().lines(QStringLiteral("me_vorgangeinlagen.Lines")),
                 (QStringList{QStringLiteral("Wechselgeld"), QStringLiteral("Trinkgeld")}));
        // The deposit combo box is refilled from the same list, so index 1 is now Trinkgeld.
        auto* box = f.control<QComboBox>(QStringLiteral("ed_einlage"));
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->itemText(1), QStringLiteral("Trinkgeld"));
        // The withdrawal reasons are untouched.
        QCOMPARE(f.control<QComboBox>(QStringLiteral("ed_entnahme"))->itemText(0),
                 QStringLiteral("Privatentnahme"));
    }

    // A deposit raises, a withdrawal lowers "Kassenstand"; an amount that is no number is refused
    // and nothing is saved.
    void entryChangesTheBalance_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("reason"); // index in the reason list
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("vorgang"); // of the newest listed row; empty when nothing saved
        QTest::addColumn<QString>("einlagen");
        QTest::addColumn<QString>("entnahmen");
        QTest::addColumn<QString>("kassenstand");
        // Every row starts from 100 carried over and 11.90 deposited. A deposit of 50 gives 61.90
        // and 161.90. A withdrawal of 20.50 gives 91.40, and one of 1234.56 gives 111.90 − 1234.56
        // = −1122.66.
        QTest::newRow("Einlage") << "btn_neueeinlage" << 1 << "50,00"
                                 << "Privateinlage"
                                 << "61,90"
                                 << "0,00"
                                 << "161,90";
        // The amount is typed with a point and is still read as 20.50.
        QTest::newRow("Entnahme") << "btn_neueentnahme" << 1 << "20.5"
                                  << "Geldtransit"
                                  << "11,90"
                                  << "20,50"
                                  << "91,40";
        QTest::newRow("Entnahme über den Bestand") << "btn_neueentnahme" << 3 << "1234,56"
                                                   << "Auszahlung"
                                                   << "11,90"
                                                   << "1.234,56"
                                                   << "-1.122,66";
        // A word as the amount has to raise one message and leave the list and the figures as they
        // were.
        QTest::newRow("Betrag keine Zahl") << "btn_neueeinlage" << 0 << "zwanzig"
                                           << ""
                                           << "11,90"
                                           << "0,00"
                                           << "111,90";
    }
    void entryChangesTheBalance() {
        QFETCH(QString, button);
        QFETCH(int, reason);
        QFETCH(QString, amount);
        QFETCH(QString, vorgang);
        CashBookPageFixture f;
        // Only the refused row expects a message. At the end the prompter confirms that this
        // message was shown and no other.
        if (vorgang.isEmpty()) f.prompter.expectMessage();
        const int before = f.rows();
        f.click(button);
        const bool deposit = button == QLatin1String("btn_neueeinlage");
        // The panel title and the visible reason list tell deposit from withdrawal; only the
        // matching combo box is shown.
        QCOMPARE(f.control<QLabel>(QStringLiteral("lbl_kassenbuchtitel"))->text(),
                 deposit ? QStringLiteral("Einlage erfassen") : QStringLiteral("Entnahme erfassen"));
        QComboBox* reasons =
            f.control<QComboBox>(deposit ? QStringLiteral("ed_einlage") : QStringLiteral("ed_entnahme"));
        QVERIFY(reasons->isVisible());
        QVERIFY(!f.control<QComboBox>(deposit ? QStringLiteral("ed_entnahme") : QStringLiteral("ed_einlage"))
                     ->isVisible());
        QTest::keyClicks(f.control<QLineEdit>(QStringLiteral("ed_beleg")), QStringLiteral("B7"));
        reasons->setCurrentIndex(reason);
        QLineEdit* brutto = f.control<QLineEdit>(QStringLiteral("ed_brutto"));
        QCOMPARE(brutto->text(), QStringLiteral("0,00"));
        // Selecting the preset 0,00 first makes the typed amount replace it instead of being
        // appended to it.
        brutto->selectAll();
        QTest::keyClicks(brutto, amount);
        f.click(QStringLiteral("btn_uebernehmenkassenbuch"));

        // A saved entry adds one row at the top, listed with receipt B7 in column 0 and the reason
        // in column 2.
        QCOMPARE(f.rows(), before + (vorgang.isEmpty() ? 0 : 1));
        if (!vorgang.isEmpty()) {
            QCOMPARE(f.listed(0, 0), QStringLiteral("B7"));
            QCOMPARE(f.listed(0, 2), vorgang);
        }
        // The carried-over figure stays 100,00 whatever is entered today.
        QCOMPARE(f.figure(QStringLiteral("ed_uebertrag")), QStringLiteral("100,00"));
        QTEST(f.figure(QStringLiteral("ed_summeeinlagen")), "einlagen");
        QTEST(f.figure(QStringLiteral("ed_summeentnahmen")), "entnahmen");
        QTEST(f.figure(QStringLiteral("ed_kassenstand")), "kassenstand");
        QVERIFY(f.prompter.allAnswered());
        QVERIFY(f.prompter.unexpected().isEmpty());
    }

    // "nur Barverkäufe anzeigen" hides the card sale from the list; the balances count cash only
    // either way.
    void cashOnlyHidesCardSales() {
        CashBookPageFixture f;
        QCheckBox* cashOnly = f.control<QCheckBox>(QStringLiteral("cb_barverkaeufe"));
        // Cash only is on at the start. The deposit of the day before shows only as the
        // carried-over figure, so just one row is listed: sale 1.
        QVERIFY(cashOnly->isChecked());
        QCOMPARE(f.rows(), 1);
        QCOMPARE(f.listed(0, 0), QStringLiteral("1"));
        // Clicking the box lists the card sale as well and stores the unchecked state in the
        // window settings. The balance stays 111,90 because it counts cash only.
        f.click(QStringLiteral("cb_barverkaeufe"));
        QCOMPARE(f.rows(), 2);
        QCOMPARE(f.listed(0, 0), QStringLiteral("2")); // newest first
        QCOMPARE(f.figure(QStringLiteral("ed_kassenstand")), QStringLiteral("111,90"));
        QVERIFY(!saleWindowSettings().checked(QStringLiteral("cb_barverkaeufe.Checked")));
        f.click(QStringLiteral("cb_barverkaeufe"));
        QCOMPARE(f.rows(), 1);
        QCOMPARE(f.figure(QStringLiteral("ed_kassenstand")), QStringLiteral("111,90"));
    }

    // A labelled switch: named "Kassenbuch" by its label, its state on or off ("Ein" / "Aus");
    // it can be operated only while Shift+F3 allows it.
    void switchFollowsShiftF3() {
        CashBookPageFixture f;
        auto* sw = f.control<QAbstractButton>(QStringLiteral("sw_kassenbuch"));
        // The accessible name stays Kassenbuch while the text switches between Aus and Ein with
        // the state.
        QCOMPARE(sw->accessibleName(), QStringLiteral("Kassenbuch"));
        QVERIFY(sw->isCheckable());
        QVERIFY(!sw->isChecked());
        QCOMPARE(sw->text(), QStringLiteral("Aus"));
        QVERIFY(sw->isEnabled());
        // Clicking the switch stores its new state in the settings under sw_kassenbuch.StateOn.
        sw->click();
        QVERIFY(saleWindowSettings().checked(QStringLiteral("sw_kassenbuch.StateOn")));
        QVERIFY(sw->isChecked());
        QCOMPARE(sw->text(), QStringLiteral("Ein"));
        QCOMPARE(sw->accessibleName(), QStringLiteral("Kassenbuch"));
        // Each call of toggleCashBookSwitch flips whether the switch can be operated: the first
        // call disables it and the second enables it again.
        f.page->toggleCashBookSwitch();
        QVERIFY(!sw->isEnabled());
        f.page->toggleCashBookSwitch();
        QVERIFY(sw->isEnabled());
    }
};

QTEST_MAIN(TestCashBookPage)
#include "tst_cashbookpage.moc"
