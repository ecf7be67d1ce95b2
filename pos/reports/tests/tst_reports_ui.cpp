/*
 * Tests the report output and export dialogs through their real widgets and a printer double.
 * FakePrinters overrides PrinterReportOutput's printer lookup so that "printing" writes a PDF
 * file. mediaBoxMm reads that file's /MediaBox back in millimetres to check page sizes. The
 * preview and the grid export are modal and block the calling test, so their checks are queued
 * with a zero-time QTimer that runs inside the dialog's event loop. The export tests script the
 * expected prompts on a ScriptedPrompter and find the wizard's controls by object name through
 * child().
 */
#include "Errors.h"
#include "ExportWizard.h"
#include "PrinterReportOutput.h"
#include "ReportDocument.h"
#include "ReportPreview.h"
#include "TestFixtures.h"
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

namespace {
// The system's printers as a test sets them; "printing" writes the printer's PDF file.
class FakePrinters : public PrinterReportOutput {
public:
    // Returned as it is by installedPrinters; clearing it makes the system look as if it had no
    // printer at all.
    QStringList installed;
    QString systemDefault;
    QString pdfFile;
    // Mutable because selectPrinter is const. It records the last name the base class resolved,
    // and stays empty when printing stops before a printer is chosen.
    mutable QString selected;

protected:
    QStringList installedPrinters() const override { return installed; }
    QString defaultPrinter() const override { return systemDefault; }
    // Every printer offers the same two sizes whatever its name, so a paper like "Rolle 57mm" is
    // unknown to all of them and must fall back to the roll.
    QList<QPageSize> pageSizes(const QString&) const override {
        return {QPageSize(QPageSize::A4), QPageSize(QPageSize::Letter)};
    }
    void selectPrinter(QPrinter& printer, const QString& name) const override {
        selected = name;
        // PDF output to pdfFile takes the place of a device, so each print leaves a file the tests
        // can inspect, and a refused print leaves none.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFile);
    }
};

// A receipt with a 22 pt heading and the given number of plain lines; the line count sets how long
// the content runs and so how long the roll page must be.
ReportDocument receipt(int lines) {
    QString html = QStringLiteral("<p style=\"font-size: 22pt\">Company</p>");
    for (int i = 0; i < lines; ++i)
        html += QStringLiteral("<p>Zeile %1</p>").arg(i);
    return ReportDocument(QStringLiteral("BON"), html);
}

// Takes the first /MediaBox in the PDF and converts points to millimetres as pt × 25.4 / 72, so
// about 226.8 pt wide gives 80 mm. An unreadable file or no match returns an empty size, which
// then fails the size checks.
QSizeF mediaBoxMm(const QString& pdfPath) {
    QFile f(pdfPath);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"))
            .match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72)
                        : QSizeF();
}

// One row holding a date, a text and a number, so the exports show how each type is written; the
// CSV check expects the text quoted and the amount as 50,00.
std::unique_ptr<QStandardItemModel> listModel() {
    auto model = std::make_unique<QStandardItemModel>(1, 3);
    model->setHorizontalHeaderLabels(
        {QStringLiteral("Datum"), QStringLiteral("Vorgang"), QStringLiteral("Betrag")});
    model->setData(model->index(0, 0), QDate(2024, 3, 10));
    model->setData(model->index(0, 1), QStringLiteral("Einlage"));
    model->setData(model->index(0, 2), 50.0);
    return model;
}

// Finds a control by object name; qFatal stops the whole run on a missing name instead of letting
// a test dereference null.
template <class W> W* child(QWidget& parent, const char* name) {
    W* w = parent.findChild<W*>(QLatin1String(name));
    if (!w) qFatal("control %s missing", name);
    return w;
}
} // namespace

// All tests write into one temporary directory that lives as long as this object, so each test
// uses its own file names.
class TestReportsUi : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private Q_SLOTS:
    // The roll printer gets one page, 80 mm wide and as long as the receipt.
    void printsOneRollPage() {
        FakePrinters out;
        out.installed = {QStringLiteral("Bon"), QStringLiteral("Kueche")};
        out.systemDefault = QStringLiteral("Kueche");
        out.pdfFile = dir.filePath(QStringLiteral("bon.pdf"));
        const ReportDocument doc = receipt(40);
        PrintJob job;
        job.printerName = QStringLiteral("Bon");
        // The job names the printer, so "Bon" is chosen even though "Kueche" is the system
        // default.
        out.print(doc, job);
        QCOMPARE(out.selected, QStringLiteral("Bon"));
        const QSizeF page = mediaBoxMm(out.pdfFile);
        QVERIFY2(qAbs(page.width() - 80) < 0.2, qPrintable(QString::number(page.width())));
        // The roll's length follows the content: doc.heightMm() is the expected page height,
        // within 0.2 mm.
        QVERIFY2(qAbs(page.height() - doc.heightMm()) < 0.2, qPrintable(QString::number(page.height())));
        QFile f(out.pdfFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The trailing newline keeps "/Type /Pages" from matching, so a count of one page object
        // means the receipt was not split across pages.
        QCOMPARE(f.readAll().count("/Type /Page\n"), qsizetype(1));

        // "Default" resolves to the systemDefault set above, so "Kueche" must be selected.
        job.printerName = QStringLiteral("Default");
        out.print(doc, job);
        QCOMPARE(out.selected, QStringLiteral("Kueche"));
    }

    // A configured printer that is gone stops the printout, and so does no printer at all: a
    // receipt is never left unprinted without a word.
    void missingPrinters() {
        FakePrinters out;
        out.installed = {QStringLiteral("Bon")};
        out.pdfFile = dir.filePath(QStringLiteral("missing.pdf"));
        PrintJob job;
        job.printerName = QStringLiteral("Kueche");
        // A named printer missing from installed must throw before any output, so no PDF file may
        // appear.
        QVERIFY_THROWS_EXCEPTION(ETestException, out.print(receipt(3), job));
        QVERIFY(!QFile::exists(out.pdfFile));

        out.installed.clear();
        job.printerName = QStringLiteral("Default");
        try {
            out.print(receipt(3), job);
            QFAIL("printed without a printer");
        } catch (const ETestException& e) {
            // With nothing installed, even "Default" fails, and it fails with the
            // NoPrinterInstalled message rather than another error.
            QCOMPARE(e.message(), NoPrinterInstalled);
        }
        // An empty selected shows that selectPrinter was never reached.
        QVERIFY(out.selected.isEmpty());
        QVERIFY(!QFile::exists(out.pdfFile));
    }

    // The roll ("Custom", also an empty paper) is 80 mm × the content; a paper the printer knows
    // gives its own page size; a paper it does not know falls back to the roll.
    void paperToPageSize_data() {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QSizeF>("pageMm"); // empty: the roll
        QTest::newRow("Custom") << "Custom" << QSizeF();
        QTest::newRow("empty") << "" << QSizeF();
        QTest::newRow("A4") << "A4" << QSizeF(210, 297);
        QTest::newRow("unknown") << "Rolle 57mm" << QSizeF();
    }
    void paperToPageSize() {
        QFETCH(QString, paper);
        QFETCH(QSizeF, pageMm);
        FakePrinters out;
        out.installed = {QStringLiteral("Bon")};
        out.pdfFile = dir.filePath(QStringLiteral("paper.pdf"));
        // Every row writes the same file; removing it first keeps a previous row's PDF from
        // passing this row's check.
        QFile::remove(out.pdfFile);
        PrintJob job;
        job.printerName = QStringLiteral("Bon");
        job.paperName = paper;
        const ReportDocument doc = receipt(5);
        out.print(doc, job);
        const QSizeF page = mediaBoxMm(out.pdfFile);
        // Roll rows expect 80 mm by the document's height, and A4 its own 210 × 297 mm, each
        // within 0.5 mm.
        const QSizeF expected = pageMm.isEmpty() ? QSizeF(80, doc.heightMm()) : pageMm;
        QVERIFY2(qAbs(page.width() - expected.width()) < 0.5 && qAbs(page.height() - expected.height()) < 0.5,
                 qPrintable(QStringLiteral("%1 × %2").arg(page.width()).arg(page.height())));
    }

    // The preview is maximised, at 100 %, and has no print button.
    void preview() {
        PrinterReportOutput out;
        const ReportDocument doc = receipt(5);
        bool checked = false;
        // out.preview blocks in the preview's modal loop, so the checks are queued to run inside
        // it. Clicking the only button closes the window and lets preview return.
        QTimer::singleShot(0, this, [&] {
            auto* window = qobject_cast<ReportPreview*>(QApplication::activeModalWidget());
            QVERIFY(window);
            QVERIFY(window->windowState() & Qt::WindowMaximized);
            QCOMPARE(window->previewWidget()->zoomMode(), QPrintPreviewWidget::CustomZoom);
            QCOMPARE(window->previewWidget()->zoomFactor(), 1.0);
            QCOMPARE(window->findChildren<QToolBar*>().size(), 0);
            const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
            QCOMPARE(buttons.size(), 1);
            QCOMPARE(buttons[0]->text(), QStringLiteral("Schliessen"));
            checked = true;
            buttons[0]->click();
        });
        out.preview(doc);
        // Shows that the queued checks ran through before preview returned.
        QVERIFY(checked);
    }

    // Export erfolgreich! only when the file was written; the file name follows the format.
    void wizardExports() {
        ScriptedPrompter prompter;
        // Exactly one message is scripted: the success notice.
        prompter.expectMessage();
        auto model = listModel();
        ExportWizard wizard([&] { return std::make_unique<ModelExportSource>(*model); },
                            QStringLiteral("Kassenbuch"));
        // Defaults: text format selected and no title row.
        QVERIFY(child<QRadioButton>(wizard, "rb_text")->isChecked());
        QVERIFY(!child<QCheckBox>(wizard, "cb_titelzeile")->isChecked());
        child<QLineEdit>(wizard, "ed_datei")->setText(dir.filePath(QStringLiteral("kassenbuch.csv")));
        // Switching the format swaps the file name's extension from .csv to .xlsx and keeps the
        // folder and base name.
        child<QRadioButton>(wizard, "rb_xlsx")->click();
        QCOMPARE(child<QLineEdit>(wizard, "ed_datei")->text(),
                 dir.filePath(QStringLiteral("kassenbuch.xlsx")));
        child<QPushButton>(wizard, "btn_exportieren")->click();
        // Accepted after the export; the size check that follows shows the xlsx file was really
        // written.
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QVERIFY(QFile(dir.filePath(QStringLiteral("kassenbuch.xlsx"))).size() > 0);
        QCOMPARE(prompter.shown(), QStringList{QStringLiteral("Export erfolgreich!")});
        // No prompt appeared beyond the scripted ones.
        QVERIFY(prompter.unexpected().isEmpty());
    }

    // Cancelling says nothing and writes nothing.
    void wizardCancelled() {
        // Nothing is scripted, so any prompt would show up in shown().
        ScriptedPrompter prompter;
        auto model = listModel();
        ExportWizard wizard([&] { return std::make_unique<ModelExportSource>(*model); },
                            QStringLiteral("Kassenbuch"));
        child<QLineEdit>(wizard, "ed_datei")->setText(dir.filePath(QStringLiteral("abgebrochen.csv")));
        // Cancel rejects the dialog, and nothing is written to the typed path.
        child<QPushButton>(wizard, "btn_abbrechen")->click();
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
        QVERIFY(prompter.shown().isEmpty());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("abgebrochen.csv"))));
    }

    // A failed write says why and keeps the dialog open; another folder then works. An existing file is
    // replaced only when the user agrees.
    void wizardFailsAndRetries() {
        ScriptedPrompter prompter;
        // Scripted in call order: the failure message, a refused overwrite, an accepted overwrite,
        // then the success message.
        prompter.expectMessage().expectConfirm(false).expectConfirm(true).expectMessage();
        auto model = listModel();
        ExportWizard wizard([&] { return std::make_unique<ModelExportSource>(*model); },
                            QStringLiteral("Journal"));
        QFile plain(dir.filePath(QStringLiteral("vorhanden.csv")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("alt");
        plain.close();
        auto* file = child<QLineEdit>(wizard, "ed_datei");
        // An existing regular file used as a folder makes the write fail.
        file->setText(dir.filePath(QStringLiteral("vorhanden.csv/journal.csv")));
        child<QPushButton>(wizard, "btn_exportieren")->click();
        // result() is still 0 after the failed export, and the same dialog is used for the next
        // tries.
        QCOMPARE(wizard.result(), 0);
        // The message is a fixed heading and a carriage return, followed by the reason.
        QVERIFY(prompter.shown().value(0).startsWith(
            QStringLiteral("Export fehlgeschlagen!\rExport nicht möglich: ")));

        file->setText(dir.filePath(QStringLiteral("vorhanden.csv")));
        child<QPushButton>(wizard, "btn_exportieren")->click(); // not replaced
        QCOMPARE(wizard.result(), 0);
        QFile check(dir.filePath(QStringLiteral("vorhanden.csv")));
        QVERIFY(check.open(QIODevice::ReadOnly));
        // The refused confirmation left the old content untouched.
        QCOMPARE(check.readAll(), QByteArray("alt"));
        check.close();
        // Same path again; this time the scripted confirmation agrees and the file is replaced.
        child<QPushButton>(wizard, "btn_exportieren")->click(); // replaced
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QVERIFY(check.open(QIODevice::ReadOnly));
        // The replacing file is CSV with semicolons, the text quoted and the amount written with a
        // decimal comma.
        QVERIFY(check.readAll().contains("\"Einlage\";50,00"));
        QCOMPARE(prompter.shown().last(), QStringLiteral("Export erfolgreich!"));
        QVERIFY(prompter.unexpected().isEmpty());
    }

    // A grid exports its shown columns in their shown order; the clipboard needs no file.
    void gridToClipboard() {
        ScriptedPrompter prompter;
        prompter.expectMessage();
        auto model = listModel();
        QTableView view;
        view.setModel(model.get());
        // Hiding the text column and moving the amount to the front gives the shown order Betrag,
        // Datum, which the clipboard text must follow.
        view.setColumnHidden(1, true);
        view.horizontalHeader()->moveSection(2, 0);
        // exportView runs the wizard modally, so the choices are made from a queued call inside
        // its loop.
        QTimer::singleShot(0, this, [&] {
            auto* wizard = qobject_cast<ExportWizard*>(QApplication::activeModalWidget());
            QVERIFY(wizard);
            child<QRadioButton>(*wizard, "rb_zwischenablage")->click();
            // The clipboard target disables the file name field, so no path is needed.
            QVERIFY(!child<QLineEdit>(*wizard, "ed_datei")->isEnabled());
            child<QCheckBox>(*wizard, "cb_titelzeile")->setChecked(true);
            child<QPushButton>(*wizard, "btn_exportieren")->click();
        });
        QVERIFY(ExportWizard::exportView(view, QStringLiteral("Kassenbuch")));
        // The title row, then one data row, tab-separated and newline-terminated, with the amount
        // as 50,00 and the date written day first.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Betrag\tDatum\n50,00\t10.03.2024\n"));
        QCOMPARE(prompter.shown(), QStringList{QStringLiteral("Export erfolgreich!")});
    }
};

// QTEST_MAIN sets up the application object that the widgets, the clipboard and the modal dialogs
// need.
QTEST_MAIN(TestReportsUi)
#include "tst_reports_ui.moc"
