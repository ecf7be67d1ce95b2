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
    // Prints on the job's printer. Throws ETestException when a configured printer is missing or
    // fails; returns without printing when the till has no printer at all and none is named.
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
// system's default printer, else the first installed one. Empty when there is no printer at all and
// none was named: printing is then skipped (the till warns about a missing printer at start).
// A named printer that is not installed throws ETestException.
QString ChoosePrinter(const QString& configured, const QStringList& installed, const QString& systemDefault);
