/*
 * Tests the settings pages dialog against the settings store: controls named after their keys show
 * and write values as soon as they change, the VAT field refuses text that is no number, a new PIN
 * has to be entered twice and is stored only as a hash, printer choices refill from a catalogue,
 * F4 reveals hidden fields, and changing the language translates the pages and the database.
 * FakePrinters stands in for the installed printers, so the paper and bin lists are known. Dialogs
 * raised by the pages go through a prompter, which the tests replace with ScriptedPrompter or
 * answer through a zero-time QTimer. init and cleanup give every test a fresh program folder and
 * the texts as designed.
 */
#include "AppState.h"
#include "Errors.h"
#include "Languages.h"
#include "Login.h"
#include "MainWindowSettings.h"
#include "PrinterCatalog.h"
#include "QtPrompter.h"
#include "SettingsPages.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include "Texts.h"
#include "Tfrm_land.h"
#include "VatRates.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

namespace {
// Two receipt printers that share a paper name, so a kept paper would go unnoticed.
class FakePrinters : public PrinterCatalog {
public:
    // Epson has one bin and Star has two, with "Roll" first, so choosing Star shows whether the
    // first bin is taken.
    QStringList printers() const override {
        return {QStringLiteral("Epson TM-T88"), QStringLiteral("Star TSP100")};
    }
    QStringList papers(const QString& printer) const override {
        if (printer == QLatin1String("Star TSP100"))
            return {QStringLiteral("72mm Roll"), QStringLiteral("80mm Roll")};
        return {QStringLiteral("A4"), QStringLiteral("80mm Roll")};
    }
    QStringList bins(const QString& printer) const override {
        if (printer == QLatin1String("Star TSP100"))
            return {QStringLiteral("Roll"), QStringLiteral("Manual")};
        return {QStringLiteral("Auto")};
    }
};
} // namespace

class TestSettingsPages : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;
    FakePrinters m_printers;

    // Looks a control up by its object name. A missing name stops the whole run with the name in
    // the message, instead of failing later on a null pointer.
    template <class W> static W* child(QWidget& w, const char* name) {
        W* c = w.findChild<W*>(QLatin1String(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }
    void install(const QString& name) {
        // Copies a delivered file, such as a language file, from ZV_DELIVERY_DIR into the test's
        // program folder under the same name.
        QVERIFY(QFile::copy(QStringLiteral(ZV_DELIVERY_DIR "/") + name, m_folder->file(name)));
    }

private Q_SLOTS:
    void init() {
        m_folder = std::make_unique<TempProgramFolder>(false);
        Texts::resetToDesign();
        // Both the texts and the record of loaded texts are reset, so a language loaded in one
        // test does not carry over into the next.
        ForgetLoadedTexts();
    }
    void cleanup() {
        m_folder.reset();
        Texts::resetToDesign();
    }

    // Each row gives what is typed into field C and the text the settings must hold afterwards. A
    // refused entry leaves the previous "10,7". An empty entry is accepted as typed and later
    // reads as 0.
    void vatFieldRefusesTextThatIsNoNumber_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("letters") << "abc"
                                 << "10,7";
        QTest::newRow("number with letters") << "7x"
                                             << "10,7";
        QTest::newRow("two separators") << "7,5,1"
                                        << "10,7";
        QTest::newRow("decimal comma") << "7,5"
                                       << "7,5";
        QTest::newRow("decimal point") << "13.5"
                                       << "13.5";
        QTest::newRow("empty reads 0") << ""
                                       << "";
    }
    void vatFieldRefusesTextThatIsNoNumber() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        SettingsPages pages(m_printers);
        // The page is shown so that isVisible reflects whether the hint has been shown or hidden.
        pages.show();
        auto* field = child<QLineEdit>(pages, "ed_mwst_c");
        auto* hint = child<QLabel>(pages, "lbl_mwst_keinezahl");
        QVERIFY(!hint->isVisible());
        field->setFocus();
        field->selectAll();
        // selectAll followed by insert replaces the whole text in a single change, so the check
        // sees the final text and none of the partial strings that typing key by key would
        // produce.
        field->insert(typed); // as pasted: one edit
        // A row counts as refused when the stored text differs from the typed one, for example
        // "7x" against "10,7".
        const bool refused = stored != typed;
        QCOMPARE(hint->isVisible(), refused);
        // A refused text must never reach the settings, not even for a moment while the field is
        // being edited.
        QCOMPARE(mainWindowSettings().text(QStringLiteral("ed_mwst_c.Text")), stored);
        QTest::keyClick(field, Qt::Key_Return); // leaving the field
        // On leaving the field, a refused entry is replaced by the stored value.
        QCOMPARE(field->text(), stored);
        QCOMPARE(hint->isVisible(), refused); // still says why the old value came back
        QVERIFY(ReadVatRates().valid);
    }

    void handEditedVatTextIsNamedAtStart() {
        // The bad text is written straight into the settings, as if the file had been edited by
        // hand, before the pages are built.
        mainWindowSettings().setValue(QStringLiteral("ed_mwst_b.Text"), QStringLiteral("abc"));
        SettingsPages pages(m_printers);
        pages.show();
        // The pages are expected to flag the bad value as soon as they open.
        QVERIFY(child<QLabel>(pages, "lbl_mwst_keinezahl")->isVisible());
        try {
            ReadVatRates();
            QFAIL("no error");
        } catch (const EConvertError& e) {
            // The error message names the field, its key and the rejected text.
            QCOMPARE(errorMessage(e),
                     QStringLiteral("MwSt B (ed_mwst_b.Text): 'abc' is not a valid floating point "
                                    "value"));
        }
    }

    void pinInputHidesTheDigits() {
        QtPrompter prompter;
        QLineEdit::EchoMode mode = QLineEdit::Normal;
        // The zero-time timer fires once the modal input dialog runs its own event loop. It
        // records the echo mode and rejects the dialog, so inputSecret returns with ok set to
        // false.
        QTimer::singleShot(0, [&] {
            if (auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
                mode = d->textEchoMode();
                d->reject();
            }
        });
        bool ok = true;
        prompter.inputSecret(QStringLiteral("PIN"), QStringLiteral("Input your PIN"), &ok);
        QVERIFY(!ok);
        QCOMPARE(mode, QLineEdit::Password);
    }

    // Each row gives the second entry of the new PIN 2468 and whether that prompt is cancelled.
    // The PIN changes only when both entries match and the prompt is not cancelled.
    void newPinIsTypedTwice_data() {
        QTest::addColumn<QString>("again");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("changed");
        QTest::newRow("typed alike") << "2468" << false << true;
        QTest::newRow("typed otherwise") << "2486" << false << false;
        QTest::newRow("repeat cancelled") << "2468" << true << false;
    }
    void newPinIsTypedTwice() {
        QFETCH(QString, again);
        QFETCH(bool, cancel);
        QFETCH(bool, changed);
        ScriptedPrompter prompter;
        SettingsPages pages(m_printers);
        pages.show();
        // The PIN field is among the fields hidden until F4 is pressed, as
        // shiftF4ShowsHiddenFields shows.
        pages.toggleF4();
        auto* pin = child<QLineEdit>(pages, "ed_login");
        QCOMPARE(pin->echoMode(), QLineEdit::Password); // the digits are never shown
        prompter.expectInput(again, !cancel);
        // When the two entries differ, the pages are expected to show a message. A cancelled
        // prompt needs none.
        if (!changed && !cancel) prompter.expectMessage();
        pin->setFocus();
        QTest::keyClicks(pin, QStringLiteral("2468"));
        QTest::keyClick(pin, Qt::Key_Return);
        // Any prompt the script did not expect is listed in the failure text.
        QVERIFY2(prompter.unexpected().isEmpty(), qPrintable(prompter.unexpected().join(" | ")));
        QVERIFY(prompter.allAnswered());
        // The field is cleared afterwards in every row, so the typed digits do not remain on
        // screen.
        QVERIFY(pin->text().isEmpty());
        QCOMPARE(CheckPin(QStringLiteral("2468")), changed);
        QCOMPARE(CheckPin(QStringLiteral("1234")), !changed); // the delivered PIN until then
    }

    void controlsShowAndWriteTheirKeys() {
        // The value is set before the pages are built, so the first check shows that the page
        // reads the settings when it is created.
        mainWindowSettings().setValue(QStringLiteral("ed_firma.Text"), QStringLiteral("Gasthof Adler"));
        SettingsPages pages(m_printers);
        QCOMPARE(child<QLineEdit>(pages, "ed_firma")->text(), QStringLiteral("Gasthof Adler"));
        // "10,7" is field C's default, which ReadVatRates also uses when the settings file cannot
        // be read.
        QCOMPARE(child<QLineEdit>(pages, "ed_mwst_c")->text(), QStringLiteral("10,7"));
        // The pages are never shown here: each change below must reach the settings at once,
        // without the field having to be left.
        child<QLineEdit>(pages, "ed_mwst_d")->setText(QString());
        child<QCheckBox>(pages, "cb_firma")->setChecked(false);
        child<QSpinBox>(pages, "ed_anzahl_2")->setValue(3);
        child<QCheckBox>(pages, "cb_intransaktion")->setChecked(true);
        child<QLineEdit>(pages, "ed_plz")->setText(QStringLiteral("80331"));
        child<QLineEdit>(pages, "ed_steuernummer")->setText(QStringLiteral("143/123/45678"));
        const WindowSettings& s = mainWindowSettings();
        QCOMPARE(s.text(QStringLiteral("ed_plz.Text")), QStringLiteral("80331"));
        QCOMPARE(s.text(QStringLiteral("ed_steuernummer.Text")), QStringLiteral("143/123/45678"));
        QCOMPARE(ReadVatRates().D, 0.0);
        QVERIFY(!s.checked(QStringLiteral("cb_firma.Checked")));
        QCOMPARE(s.number(QStringLiteral("ed_anzahl_2.Value")), 3);
        QVERIFY(s.checked(QStringLiteral("cb_intransaktion.Checked")));
    }

    void currencyTakesEffectAtOnce() {
        // The symbol is set first so that the change to CHF is visible as a change.
        AppState::instance().CurrencySymbol = QStringLiteral("€");
        SettingsPages pages(m_printers);
        auto* currency = child<QComboBox>(pages, "ed_waehrung");
        currency->setCurrentIndex(currency->findText(QStringLiteral("CHF")));
        QCOMPARE(AppState::instance().CurrencySymbol, QStringLiteral("CHF"));
        currency->setEditText(QStringLiteral(" Kč "));
        // The symbol in effect is trimmed, while the stored text keeps the blanks as typed.
        QCOMPARE(AppState::instance().CurrencySymbol, QStringLiteral("Kč"));
        QCOMPARE(mainWindowSettings().text(QStringLiteral("ed_waehrung.Text")), QStringLiteral(" Kč "));
    }

    // Choosing a printer refills its papers and selects the first: the roll ("Custom"), which heads
    // every list, so a receipt printer stays on the roll until the owner picks another paper; the
    // owner's pick is kept, and the roll can always be chosen again.
    void choosingAPrinterKeepsTheRoll_data() {
        // Each row gives the printer number, 1 or 2, and the paper stored for it. Every row starts
        // on the Epson printer.
        QTest::addColumn<int>("printer");
        QTest::addColumn<QString>("storedPaper");
        QTest::newRow("receipt printer on the roll") << 1 << "Custom";
        QTest::newRow("receipt printer on a paper of its own") << 1 << "80mm Roll";
        QTest::newRow("kitchen printer") << 2 << "A4";
    }
    void choosingAPrinterKeepsTheRoll() {
        QFETCH(int, printer);
        QFETCH(QString, storedPaper);
        const QString n = QString::number(printer);
        WindowSettings& s = mainWindowSettings();
        s.setValue(QStringLiteral("cb_drucker%1.Text").arg(n), QStringLiteral("Epson TM-T88"));
        s.setValue(QStringLiteral("cb_papier%1.Text").arg(n), storedPaper);
        SettingsPages pages(m_printers);
        auto* papers = pages.findChild<QComboBox*>(QStringLiteral("cb_papier%1").arg(n));
        // The stored paper is selected when the page opens, including "80mm Roll", which both
        // printers offer.
        QCOMPARE(papers->currentText(), storedPaper);
        QCOMPARE(papers->itemText(0), QStringLiteral("Custom"));
        QCOMPARE(papers->count(), 3); // the roll and the printer's two papers

        pages.findChild<QComboBox*>(QStringLiteral("cb_drucker%1").arg(n))
            ->setCurrentText(QStringLiteral("Star TSP100"));
        QCOMPARE(s.text(QStringLiteral("cb_drucker%1.Text").arg(n)), QStringLiteral("Star TSP100"));
        // After the switch the roll is selected, even when "80mm Roll" was stored and is also in
        // Star's list, so the previous paper is not carried over.
        QCOMPARE(papers->currentText(), QStringLiteral("Custom"));
        QCOMPARE(s.text(QStringLiteral("cb_papier%1.Text").arg(n)), QStringLiteral("Custom"));
        // The bin becomes Star's first one, "Roll".
        QCOMPARE(s.text(QStringLiteral("cb_zufuhr%1.Text").arg(n)), QStringLiteral("Roll"));
        // The owner picks another paper: it is stored, and the roll stays in the list.
        papers->setCurrentText(QStringLiteral("72mm Roll"));
        QCOMPARE(s.text(QStringLiteral("cb_papier%1.Text").arg(n)), QStringLiteral("72mm Roll"));
        papers->setCurrentIndex(papers->findText(QStringLiteral("Custom")));
        QCOMPARE(s.text(QStringLiteral("cb_papier%1.Text").arg(n)), QStringLiteral("Custom"));
        // The other printer stays as it was.
        QCOMPARE(s.text(QStringLiteral("cb_drucker%1.Text").arg(3 - printer)), QStringLiteral("Default"));
    }

    // The copy count goes down to 0: printing that printer's printouts switched off on purpose.
    void copyCountCanSwitchPrintingOff_data() {
        // Each row gives a typed copy count and the value stored for it. The field keeps counts
        // within 0 to 99, so -1 becomes 0 and 100 becomes 99.
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("0 switches off") << 0 << 0;
        QTest::newRow("below 0 is 0") << -1 << 0;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("99 at most") << 100 << 99;
    }
    void copyCountCanSwitchPrintingOff() {
        QFETCH(int, typed);
        QFETCH(int, stored);
        SettingsPages pages(m_printers);
        for (const char* name : {"ed_anzahl_1", "ed_anzahl_2"}) {
            auto* copies = child<QSpinBox>(pages, name);
            // Setting 5 first makes sure the value changes, and the change is stored, even when
            // the typed value equals the field's previous value.
            copies->setValue(5);
            copies->setValue(typed);
            QCOMPARE(mainWindowSettings().number(QLatin1String(name) + QStringLiteral(".Value")), stored);
        }
    }

    void emptyPrinterValuesAreRestored() {
        WindowSettings& s = mainWindowSettings();
        // Unlike emptyPrinterChoicesAreRestored, this test leaves the restoring to the pages: the
        // values are emptied before the pages are built.
        for (const char* k : {"cb_drucker1.Text", "cb_papier1.Text", "cb_zufuhr1.Text"})
            s.setValue(QLatin1String(k), QString());
        SettingsPages pages(m_printers);
        QCOMPARE(child<QComboBox>(pages, "cb_drucker1")->currentText(), QStringLiteral("Default"));
        QCOMPARE(child<QComboBox>(pages, "cb_papier1")->currentText(), QStringLiteral("Custom"));
        QCOMPARE(child<QComboBox>(pages, "cb_zufuhr1")->currentText(), QStringLiteral("Default"));
        // Building the page writes the restored paper back to the settings, not only to the
        // control.
        QCOMPARE(s.text(QStringLiteral("cb_papier1.Text")), QStringLiteral("Custom"));
    }

    void shiftF4ShowsHiddenFields() {
        SettingsPages pages(m_printers);
        pages.show();
        const char* group[] = {"cb_login", "ed_login", "cb_rappernrundung"};
        for (const char* n : group)
            QVERIFY(child<QWidget>(pages, n)->isHidden());
        auto* tip = child<QWidget>(pages, "ed_itemtip");
        QVERIFY(tip->isHidden());
        // The last tab is the one that F4 reveals.
        const int roomTab = pages.tabs()->count() - 1;
        QVERIFY(!pages.tabs()->isTabVisible(roomTab));
        pages.toggleF4();
        for (const char* n : group)
            QVERIFY(!child<QWidget>(pages, n)->isHidden());
        QVERIFY(!tip->isHidden());
        QVERIFY(pages.tabs()->isTabVisible(roomTab));
        // A second F4 hides the fields again.
        pages.toggleF4();
        for (const char* n : group)
            QVERIFY(child<QWidget>(pages, n)->isHidden());
        QVERIFY(tip->isHidden());
    }

    void newPinIsStoredHashed() {
        ScriptedPrompter prompter;
        // Answers the prompt that asks for the new PIN a second time.
        prompter.expectInput(QStringLiteral("8642")); // typed a second time
        SettingsPages pages(m_printers);
        auto* pin = child<QLineEdit>(pages, "ed_login");
        pin->setText(QStringLiteral("8642"));
        // The signal is emitted directly, so the pages react to a finished entry without being
        // shown or receiving keys.
        Q_EMIT pin->editingFinished();
        QVERIFY(prompter.allAnswered());
        QVERIFY(pin->text().isEmpty());
        const QString stored = mainWindowSettings().text(QStringLiteral("ed_login.Hash"));
        QVERIFY(stored.startsWith(QLatin1String("pbkdf2-sha256$")));
        QVERIFY(VerifyPinHash(QStringLiteral("8642"), stored));
        // The hash must be a stored value in the settings, not only a value the control holds.
        QVERIFY(mainWindowSettings().isStored(QStringLiteral("ed_login.Hash")));
    }

    void languageChangeTranslatesAtOnce() {
        // Both language files have to be in the program folder before the pages are built.
        install(QStringLiteral("Sprache.ini"));
        install(QStringLiteral("Englisch.ini"));
        Tdm_datenbank dm;
        dm.openMain();
        SettingsPages pages(m_printers);
        const int diverses = 0;
        QCOMPARE(pages.tabs()->tabText(diverses), QStringLiteral("Diverses"));
        // The button sets index 3, which is English in the country list of
        // ApplyFirstStartDefaults.
        child<QRadioButton>(pages, "rb_sprache3")->click();
        QCOMPARE(mainWindowSettings().number(QStringLiteral("rg_sprache.ItemIndex")), 3);
        QVERIFY(pages.tabs()->tabText(diverses) != QStringLiteral("Diverses"));
        QVERIFY(child<QLabel>(pages, "lbl_mwst_hinweis1")->text() !=
                QStringLiteral("Achtung die Felder nicht leeren."));
        // Both copy-count labels show the same text in the new language.
        QCOMPARE(child<QLabel>(pages, "lbl_anzahl_1")->text(), child<QLabel>(pages, "lbl_anzahl_2")->text());
        const QString english =
            Sql::scalar(dm.db(),
                        QStringLiteral("select Bezeichnung from GastroObjektTypen where ID_TypNr = 1"))
                .toString();
        // The name of object type 1 in the database is rewritten to the loaded language's text
        // sko_16, with surrounding blanks removed.
        QCOMPARE(english, Texts::get(QStringLiteral("sko_16")).trimmed());

        // Switching back to index 0 restores both the German tab text and the German object type
        // name "Tisch".
        child<QRadioButton>(pages, "rb_sprache0")->click();
        QCOMPARE(pages.tabs()->tabText(diverses), QStringLiteral("Diverses"));
        QCOMPARE(Sql::scalar(dm.db(),
                             QStringLiteral("select Bezeichnung from GastroObjektTypen where ID_TypNr = 1"))
                     .toString(),
                 QStringLiteral("Tisch"));
    }

    void firstStartDefaultsShowOnThePage() {
        SettingsPages pages(m_printers);
        // The pages are built before the defaults are applied, so the fields must follow settings
        // changed after the pages were created. Index 1 gives the Austrian rates.
        ApplyFirstStartDefaults(1);
        QCOMPARE(child<QLineEdit>(pages, "ed_mwst_a")->text(), QStringLiteral("20"));
        QCOMPARE(child<QLineEdit>(pages, "ed_floskel1")->text(), QStringLiteral("Danke für ihren Besuch"));
    }

    // Each row gives the locale the dialog starts with and the country entry it must preselect.
    void countryDialogPreselectsAndTakesOver_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("entry");
        QTest::newRow("Swiss German") << "de_CH"
                                      << "Schweiz";
        QTest::newRow("British English") << "en_GB"
                                         << "English";
        QTest::newRow("Greek") << "el_GR"
                               << "Greece";
    }
    void countryDialogPreselectsAndTakesOver() {
        QFETCH(QString, locale);
        QFETCH(QString, entry);
        Tfrm_land dialog{QLocale(locale)};
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Country/Land"));
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("rg_sprache"));
        QCOMPARE(list->currentItem()->text(), entry);
        // OK is pressed by a zero-time timer, which fires once exec runs the dialog's event loop.
        QTimer::singleShot(0, &dialog,
                           [&] { dialog.findChild<QPushButton*>(QStringLiteral("btn_ok"))->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        // The stored language index must map back, through countryEntries, to the entry that was
        // preselected.
        QCOMPARE(countryEntries().value(mainWindowSettings().number(QStringLiteral("rg_sprache.ItemIndex"))),
                 entry);
    }
};

// Runs the tests with a full application object, because they create and show widgets and dialogs.
QTEST_MAIN(TestSettingsPages)
#include "tst_settingspages.moc"
