/*
 * Unit tests for the report helpers: German-style number formatting, template syntax checking,
 * template file encoding, printer choice, paper lists, the copy-count switch, start-up printer
 * warnings and PDF output. Most tests are data-driven, where the _data slot defines columns and
 * rows and the slot of the same name fetches each row and checks it. Some rows use marker values:
 * an empty fault means the template is sound, and "!" means the call must throw. Tests that change
 * the program folder set it back before they return.
 */
#include "Errors.h"
#include "ProgramFolder.h"
#include "ReportDocument.h"
#include "Money.h"
#include "ReportOutput.h"
#include "ReportTemplate.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestReportBasics : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void numberTexts_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("amount") << 1234.5 << 2 << "1.234,50";
        QTest::newRow("million") << -1234567.891 << 2 << "-1.234.567,89";
        // Rounding comes before grouping: 999.999 becomes 1000.00 and so gains a thousands point.
        QTest::newRow("below thousand") << 999.999 << 2 << "1.000,00";
        // A value that rounds to zero loses its minus sign.
        QTest::newRow("minus rounding to zero") << -0.001 << 2 << "0,00";
        QTest::newRow("quantity") << 2.0 << 0 << "2";
        QTest::newRow("quantity thousands") << -1500.0 << 0 << "-1.500";
        QTest::newRow("rate") << 10.7 << 2 << "10,70";
    }
    void numberTexts() {
        QFETCH(double, x);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(FormatNumber(x, decimals, true), text);
    }

    void templateText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fault"); // empty: sound
        QTest::newRow("fields and sections") << "{{a}}{{#r}}{{{b}}}{{^r}}x{{/r}}{{/r}}{{! note }}"
                                             << "";
        QTest::newRow("plain html") << "<p>{ not a field }</p>"
                                    << "";
        QTest::newRow("unclosed section") << "{{#reg_a}}\n{{#reg_b}}{{/reg_b}}"
                                          << "\"reg_a\" aus Zeile 1";
        QTest::newRow("crossed sections") << "{{#a}}{{#b}}{{/a}}{{/b}}"
                                          << "\"b\" (Zeile 1) wird mit \"a\"";
        QTest::newRow("close without open") << "x\n\n{{/reg_a}}"
                                            << "Zeile 3: Abschnitt \"reg_a\" wird geschlossen";
        QTest::newRow("unclosed field") << "{{Name_AR"
                                        << "Feld in Zeile 1";
        QTest::newRow("unclosed raw field") << "{{{im_qrcode}}"
                                            << "}}} fehlt";
        QTest::newRow("partial") << "{{> kopf}}"
                                 << "wird nicht unterstützt";
        QTest::newRow("delimiters") << "{{=<% %>=}}"
                                    << "wird nicht unterstützt";
        QTest::newRow("empty field") << "{{ }}"
                                     << "leeres Feld";
    }
    void templateText() {
        QFETCH(QString, text);
        QFETCH(QString, fault);
        const QString got = CheckTemplateText(text);
        // Faults are matched by substring, so only the telling part of each message is fixed.
        if (fault.isEmpty())
            QCOMPARE(got, QString());
        else
            QVERIFY2(got.contains(fault), qPrintable(got));
    }

    // A template saved by an editor in Windows-1252 reads as well as one in UTF-8.
    void templateEncodings() {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("Reports"));
        // Points the program folder at the temporary directory so ReportTemplate::load finds
        // Reports/t.html there.
        ProgramFolder::set(dir.path());
        QFile file(dir.filePath(QStringLiteral("Reports/t.html")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The bytes are written raw rather than as UTF-8; the literal is split so the hex escape
        // \xfc stops before the following "c", which would otherwise be read as another hex digit.
        file.write("<p>F\xfcr K\xfc"
                   "che {{x}}</p>");
        file.close();
        // fromStdString reads the loaded text as UTF-8, so this passes only if load turned the
        // single-byte file into UTF-8.
        QVERIFY(QString::fromStdString(ReportTemplate::load(QStringLiteral("t.html")).text())
                    .contains(QStringLiteral("Für Küche")));
        // Clears the program folder so later tests do not look in the deleted temporary directory.
        ProgramFolder::set(QString());
    }

    void choosePrinter_data() {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("systemDefault");
        QTest::addColumn<QString>("chosen"); // "!" when it throws
        const QStringList two{QStringLiteral("Bon"), QStringLiteral("Kueche")};
        QTest::newRow("named") << "Kueche" << two << "Bon"
                               << "Kueche";
        QTest::newRow("Default") << "Default" << two << "Kueche"
                                 << "Kueche";
        QTest::newRow("empty setting") << "" << two << "Bon"
                                       << "Bon";
        QTest::newRow("no system default") << "Default" << two << ""
                                           << "Bon";
        QTest::newRow("no printer at all") << "Default" << QStringList() << ""
                                           << "!";
        QTest::newRow("no printer, a stale system default") << "" << QStringList() << "Bon"
                                                            << "!";
        QTest::newRow("named printer gone") << "Bon 2" << two << "Bon"
                                            << "!";
        QTest::newRow("named, no printer at all") << "Bon" << QStringList() << ""
                                                  << "!";
    }
    void choosePrinter() {
        QFETCH(QString, configured);
        QFETCH(QStringList, installed);
        QFETCH(QString, systemDefault);
        QFETCH(QString, chosen);
        if (chosen == QLatin1String("!")) {
            QVERIFY_THROWS_EXCEPTION(ETestException, ChoosePrinter(configured, installed, systemDefault));
            return;
        }
        QCOMPARE(ChoosePrinter(configured, installed, systemDefault), chosen);
    }

    // The roll heads every printer's papers, once, whatever the printer calls its own papers.
    void paperChoices_data() {
        QTest::addColumn<QStringList>("printerPapers");
        QTest::addColumn<QStringList>("offered");
        // "Custom" always comes first; with no printer it is the only choice.
        QTest::newRow("no printer") << QStringList() << QStringList{"Custom"};
        QTest::newRow("sheet sizes, sorted by the system")
            << QStringList{"11x14", "A4", "Letter"} << QStringList{"Custom", "11x14", "A4", "Letter"};
        QTest::newRow("the printer names the roll itself")
            << QStringList{"A4", "custom", "Default", "80mm Roll"}
            << QStringList{"Custom", "A4", "80mm Roll"};
    }
    void paperChoices() {
        QFETCH(QStringList, printerPapers);
        QFETCH(QStringList, offered);
        QCOMPARE(PaperChoices(printerPapers), offered);
        // A freshly built PrintJob starts on RollPaper.
        QCOMPARE(PrintJob{}.paperName, RollPaper); // the default paper is the roll
    }

    // Copy count 0 or less switches a printer's printouts off; 1 and up print.
    void printingSwitchedOff_data() {
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("off");
        QTest::newRow("below 0") << -1 << true;
        QTest::newRow("0") << 0 << true;
        QTest::newRow("1") << 1 << false;
        QTest::newRow("99") << 99 << false;
    }
    void printingSwitchedOff() {
        QFETCH(int, copies);
        QFETCH(bool, off);
        PrintJob job;
        job.copies = copies;
        QCOMPARE(PrintingSwitchedOff(job), off);
    }

    // At start: no printer at all is warned about; receipt printing switched off on purpose is named.
    void startPrinterWarning_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<int>("copies");
        QTest::addColumn<QStringList>("parts");
        const QStringList one{QStringLiteral("Bon")};
        QTest::newRow("printer, printing on") << one << 1 << QStringList{};
        QTest::newRow("no printer") << QStringList() << 1 << QStringList{NoPrinterWarning};
        QTest::newRow("printer, printing off") << one << 0 << QStringList{ReceiptPrintingOffWarning};
        QTest::newRow("no printer, printing off")
            << QStringList() << 0 << QStringList{NoPrinterWarning, ReceiptPrintingOffWarning};
    }
    void startPrinterWarning() {
        QFETCH(QStringList, installed);
        QFETCH(int, copies);
        QFETCH(QStringList, parts);
        PrintJob receipts;
        receipts.copies = copies;
        // Warnings are joined by two carriage returns, so with none the result is an empty string.
        QCOMPARE(StartPrinterWarning(receipts, installed), parts.join(QStringLiteral("\r\r")));
        // Pins the start of each warning's wording as well as its use.
        QVERIFY(NoPrinterWarning.startsWith(QStringLiteral("Bitte einen Standarddrucker")));
        QVERIFY(ReceiptPrintingOffWarning.contains(QStringLiteral("Anzahl Drucke 0")));
    }

    // One PDF per copy; a folder that cannot be written says why and leaves no file.
    void pdfFiles() {
        QTemporaryDir dir;
        const ReportDocument doc(QStringLiteral("BON"), QStringLiteral("<p>Hallo</p>"));
        PdfFolderOutput out(dir.filePath(QStringLiteral("pdf")));
        PrintJob job;
        job.copies = 2;
        // Two copies give two files, the second named with the suffix -2.
        out.print(doc, job);
        QCOMPARE(out.written().size(), 2);
        QVERIFY(out.written().last().endsWith(QStringLiteral("BON-2.pdf")));
        QVERIFY(QFile(out.written().last()).size() > 0);

        // A target below a file, and a target that is a folder (written, then not renamed): each
        // throws with the reason and leaves nothing behind.
        QDir(dir.path()).mkdir(QStringLiteral("ziel"));
        QFile plain(dir.filePath(QStringLiteral("datei")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // A snapshot of the directory, so each failing write below can be shown to leave nothing
        // behind.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString& target :
             {dir.filePath(QStringLiteral("datei/bon.pdf")), dir.filePath(QStringLiteral("ziel"))}) {
            try {
                doc.writePdf(target);
                QFAIL("no error");
            } catch (const ETestException& e) {
                // The message is the fixed prefix, the target path and then the reason in
                // parentheses.
                QVERIFY2(e.message().startsWith(QStringLiteral("PDF kann nicht geschrieben werden: ") +
                                                target + " ("),
                         qPrintable(e.message()));
            }
            QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
            // Writing onto the folder must not leave a partial file inside it either.
            QVERIFY(QDir(dir.filePath(QStringLiteral("ziel"))).isEmpty());
        }
    }
};

QTEST_MAIN(TestReportBasics)
#include "tst_reportbasics.moc"
