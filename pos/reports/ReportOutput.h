#pragma once
#include <QString>
#include <QStringList>

class ReportDocument;

// Printer settings of one printout, as the settings page stores them for printer 1 and 2.
struct PrintJob {
    QString printerName = QStringLiteral("Default"); // "Default" (or empty): the system's default printer
    QString paperName = QStringLiteral("Custom");    // "Custom": the roll, 80 mm × the content
    QString paperBin = QStringLiteral("Default");
    int copies = 1;
};

class WindowSettings;
// Printer 1 (receipts and drinks) or 2 (kitchen) of the main window's settings:
// cb_druckerN.Text, cb_papierN.Text, cb_zufuhrN.Text, ed_anzahl_N.Value.
PrintJob PrinterFromSettings(const WindowSettings& mainWindow, int printer);

// Where printouts go. The till installs the printer output of the ui (CUPS printers and the screen
// preview); core code and tests never need widgets and install their own.
class ReportOutput {
public:
    virtual ~ReportOutput() = default;
    // Prints on the job's printer. Throws ETestException when the printer is missing (also when the
    // till has no printer at all) or fails. Callers skip printing themselves when it is switched off.
    virtual void print(const ReportDocument& document, const PrintJob& job) = 0;
    // Shows the document on screen (maximised, at 100 %, without a print button) until closed.
    virtual void preview(const ReportDocument& document) = 0;

    static ReportOutput& instance();
    // Installs an output (not owned); nullptr restores the default, which prints nothing and logs.
    static void setInstance(ReportOutput* output);
};

// Writes every printout as a PDF file into a folder: "<document name>-<n>.pdf", n counting from 1
// (one file per copy). For trying templates and for tests.
class PdfFolderOutput : public ReportOutput {
public:
    explicit PdfFolderOutput(QString folder) : m_folder(std::move(folder)) {}
    void print(const ReportDocument& document, const PrintJob& job) override;
    void preview(const ReportDocument& document) override;
    const QStringList& written() const { return m_written; }

private:
    QString m_folder;
    QStringList m_written;
};

// The printer a job goes to: the configured name when installed; for "Default" (or empty) the
// system's default printer, else the first installed one. Throws ETestException when there is no
// printer at all (NoPrinterInstalled) or a named printer is not installed.
QString ChoosePrinter(const QString& configured, const QStringList& installed, const QString& systemDefault);
extern const QString NoPrinterInstalled;

// Printing a printer's printouts is switched off in the settings on purpose: copy count 0 (or less).
bool PrintingSwitchedOff(const PrintJob& job);

// The paper of a roll printer: "Custom" (also "Default" or empty) is the 80 mm roll, as long as the
// content. It is the default paper and heads every printer's list of papers.
extern const QString RollPaper;
bool IsRollPaper(const QString& paper);
// The papers offered for a printer: the roll first, then the printer's own papers.
QStringList PaperChoices(const QStringList& printerPapers);

// What the start of the till says about printing: the missing-printer warning when no printer is
// installed, and a note that receipts are not printed when the receipt printer's copy count switches
// printing off. Empty when there is nothing to say.
QString StartPrinterWarning(const PrintJob& receiptPrinter, const QStringList& installed);
extern const QString NoPrinterWarning;
extern const QString ReceiptPrintingOffWarning;
