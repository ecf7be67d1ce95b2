/*
 * Drives the closing module's small dialogs through their real event loops: the report-destination
 * chooser, the payment-type dialog and its caller rules, the language texts they show, and the
 * print-dialog step before a printout. Each blocking call (choose(), exec(), confirm()) is
 * preceded by a zero-delay timer whose lambda finds the active modal widget and presses a button
 * or answers it, so the timer must be armed before the call. init() gives every test a fresh
 * temporary program folder and resets the texts to their design state, so a language file loaded
 * in one test cannot leak into the next.
 */
#include "Languages.h"
#include "PaymentTypeChoice.h"
#include "SystemPrintDialog.h"
#include "TestFixtures.h"
#include "Texts.h"
#include "Tfrm_reportzielauswahl.h"
#include "Tfrm_zahlungsart.h"
#include <QComboBox>
#include <QFile>
#include <QPrintDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {
// Clicks the named button of the active modal dialog once the event loop runs.
void clickLater(const QString& name) {
    // A zero timeout fires only once an event loop runs, which here is the modal loop started by
    // the call made right after clickLater; a failing QVERIFY inside the lambda records the
    // failure and returns from the lambda alone.
    QTimer::singleShot(0, [name] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        auto* button = dialog->findChild<QPushButton*>(name);
        QVERIFY(button);
        button->click();
    });
}
// The system's print dialog over pretend printers.
class PretendPrinters : public SystemPrintDialog {
public:
    // Entry 0 doubles as the default printer; an empty list means no printer is installed, and
    // value(0) then yields an empty string.
    QStringList printers;

protected:
    QStringList installedPrinters() const override { return printers; }
    QString defaultPrinter() const override { return printers.value(0); }
};
} // namespace

class TestClosingUi : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> folder;

private Q_SLOTS:
    // The texts are reset both in the table and in what was loaded, so every test starts with the
    // German design texts.
    void init() {
        folder = std::make_unique<TempProgramFolder>(false);
        Texts::resetToDesign();
        ForgetLoadedTexts();
    }
    void cleanup() { folder.reset(); }

    void destination_data() {
        // The destination is held as an int so QTEST can compare it with the int cast of
        // choose()'s result.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("destination");
        QTest::newRow("Ausdrucken") << "btn_ausdrucken" << int(ReportDestination::Printer);
        QTest::newRow("Vorschau") << "btn_vorschau" << int(ReportDestination::Screen);
        QTest::newRow("Abbrechen") << "btn_abbrechen" << int(ReportDestination::None);
    }
    void destination() {
        QFETCH(QString, button);
        clickLater(button);
        QTEST(int(Tfrm_reportzielauswahl::choose()), "destination");
    }

    // Closing the window instead of pressing a button must count as cancelling: choose() gives
    // None.
    void closingTheDialogPrintsNothing() {
        QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
        QCOMPARE(Tfrm_reportzielauswahl::choose(), ReportDestination::None);
    }

    // Button texts from the language file, the caption from the text table; the accessible names
    // follow the texts.
    void textsFromTheLanguageFile() {
        // The file lands in the test's own folder; its [Strings] section feeds the caption and the
        // [Reportzielauswahl] section the button text.
        QFile ini(folder->file(QStringLiteral("Englisch.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Strings]\nlbl_reportzielauswahl_Caption=Choice\n[Reportzielauswahl]\n"
                  "btn_vorschau_Caption=Preview\n");
        ini.close();
        Tfrm_reportzielauswahl dialog;
        // Before LoadTexts the accessible name is still the design text.
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("btn_vorschau"))->accessibleName(),
                 QStringLiteral("Vorschau"));
        // Loading happens after the dialog exists, so the open dialog must pick the new texts up
        // itself.
        LoadTexts(3);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Choice"));
        auto* preview = dialog.findChild<QPushButton*>(QStringLiteral("btn_vorschau"));
        QCOMPARE(preview->text(), QStringLiteral("Preview"));
        // The accessible name changes with the text, not only the visible label.
        QCOMPARE(preview->accessibleName(), QStringLiteral("Preview"));
    }

    // The payment dialog is captioned in the chosen language, German before any file is loaded.
    void paymentDialogCaptionFollowsTheLanguage() {
        QFile ini(folder->file(QStringLiteral("Englisch.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Strings]\nlbl_zahlungsart_Caption=Payment type\n");
        ini.close();
        Tfrm_zahlungsart dialog;
        // Nothing has been loaded yet, so the caption is the design text.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Zahlungsart"));
        LoadTexts(3);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Payment type"));
    }

    // The payment-type change of an open-day receipt: its code pressed, another chosen, taken over.
    void paymentTypeTakenOver() {
        // Value 1 is stored before the dialog exists; pressing it checks the btn_bankomat button,
        // as the lambda verifies.
        PaymentTypeChoice::setValue(1);
        Tfrm_zahlungsart dialog;
        dialog.choice().setCaller(PaymentTypeChoice::TagesabrechnungGastrokassa);
        dialog.press(PaymentTypeChoice::value());
        // The lambda runs inside dialog.exec(), while the dialog still exists; btn_bar followed by
        // btn_uebernehmen stores 0 and accepts.
        QTimer::singleShot(0, [&dialog] {
            QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("btn_bankomat"))->isChecked());
            dialog.findChild<QPushButton*>(QStringLiteral("btn_bar"))->click();
            dialog.findChild<QPushButton*>(QStringLiteral("btn_uebernehmen"))->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(PaymentTypeChoice::value(), 0);
    }

    // With value 2, pressing btn_rechnung and then rejecting must leave 2: only taking over writes
    // the value.
    void closingWithoutTakingOverKeepsTheValue() {
        PaymentTypeChoice::setValue(2);
        Tfrm_zahlungsart dialog;
        dialog.choice().setCaller(PaymentTypeChoice::TagesabrechnungGastrokassa);
        QTimer::singleShot(0, [&dialog] {
            dialog.findChild<QPushButton*>(QStringLiteral("btn_rechnung"))->click();
            dialog.reject();
        });
        dialog.exec();
        QCOMPARE(PaymentTypeChoice::value(), 2);
    }

    void callerRules_data() {
        QTest::addColumn<int>("caller");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("messages");
        // Worked rows: with caller 0 accept() refuses, keeps 5 and shows the message; callers 1
        // and 3 take the pressed 4; caller 2 closes but keeps 5.
        QTest::newRow("keiner") << 0 << false << 5
                                << QStringList{QStringLiteral("kann die Zahlungsart nicht zuweisen!")};
        QTest::newRow("Tagesabrechnung Shopkassa") << 1 << true << 4 << QStringList{};
        QTest::newRow("Gastrokassa") << 2 << true << 5 << QStringList{};
        QTest::newRow("Tagesabrechnung Gastrokassa") << 3 << true << 4 << QStringList{};
    }
    void callerRules() {
        QFETCH(int, caller);
        ScriptedPrompter prompter;
        // Only the caller-less case may prompt; any other prompt is listed as unexpected by the
        // prompter.
        if (caller == 0) prompter.expectMessage();
        PaymentTypeChoice::setValue(5);
        PaymentTypeChoice c;
        c.setCaller(PaymentTypeChoice::Caller(caller));
        c.press(4);
        // For the Gastrokassa caller shown() clears the pressed value to 0, as the next comparison
        // expects; the other callers keep 4.
        c.shown();
        QCOMPARE(c.pressed(), caller == PaymentTypeChoice::Gastrokassa ? 0 : 4);
        QTEST(c.accept(), "closes");
        QTEST(PaymentTypeChoice::value(), "value");
        QTEST(prompter.shown(), "messages");
    }

    // Before a closing report is printed the print dialog shows, with the copies of the settings and
    // without printing to a file; cancelling it prints nothing.
    void printDialog_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("Drucken") << true;
        QTest::newRow("Abbrechen") << false;
    }
    void printDialog() {
        QFETCH(bool, accept);
        PretendPrinters dialog;
        dialog.printers = {QStringLiteral("Bon")};
        // toFile starts true so the check below fails unless the lambda actually inspected the
        // dialog.
        bool shown = false, toFile = true;
        QStringList printerEntries;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            shown = true;
            // Either option being on counts: the dialog must offer neither printing to a file nor
            // a page range.
            toFile = d->testOption(QAbstractPrintDialog::PrintToFile) ||
                     d->testOption(QAbstractPrintDialog::PrintPageRange);
            // Every combo box entry is collected so a "File" pseudo-printer in any list shows up,
            // and the failure text lists them all.
            for (const QComboBox* box : d->findChildren<QComboBox*>())
                for (int i = 0; i < box->count(); ++i)
                    printerEntries << box->itemText(i);
            if (accept)
                d->accept();
            else
                d->reject();
        });
        PrintJob job;
        job.copies = 3;
        // confirm() answers as the dialog was answered; the job's 3 copies are expected to be
        // preset in the dialog.
        QCOMPARE(dialog.confirm(job, QStringLiteral("Tagesabrechnung")), accept);
        QVERIFY(shown);
        QVERIFY(!toFile);
        QVERIFY2(!printerEntries.join(QLatin1Char('|')).contains(QStringLiteral("File")),
                 qPrintable(printerEntries.join(QLatin1Char('|'))));
        // Only an accepted dialog must hand back the copies unchanged.
        if (accept) QCOMPARE(job.copies, 3);
    }

    // With no printer installed there is nothing to choose: no dialog, the printout goes on and
    // reports the missing printer itself.
    void noPrinterNoDialog() {
        // The printer list is left empty and no timer is armed: confirm() is expected to return
        // true without any modal dialog.
        PretendPrinters dialog;
        PrintJob job;
        QVERIFY(dialog.confirm(job, QStringLiteral("Tagesabrechnung")));
        // The job then carries "Default" as its printer name.
        QCOMPARE(job.printerName, QStringLiteral("Default"));
    }
};

QTEST_MAIN(TestClosingUi)
#include "tst_closing_ui.moc"
