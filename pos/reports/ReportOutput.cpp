/*
 * Decides where printouts go and works out printer, paper and start-up warnings from the settings.
 * All output goes through one process-wide ReportOutput: instance() returns the installed one, or
 * a fallback that only logs, so callers never check for null. PdfFolderOutput stands in for a
 * printer by writing numbered PDF files. The free functions resolve printer names and papers and
 * build the warning text before a job reaches print().
 */
#include "ReportOutput.h"
#include "Errors.h"
#include "Logging.h"
#include "ReportDocument.h"
#include "WindowSettings.h"
#include <QDir>

namespace {
// Fallback output: each call only logs a warning with the document name, so printing with no
// output installed neither throws nor shows anything.
class DiscardingOutput : public ReportOutput {
public:
    void print(const ReportDocument& document, const PrintJob& job) override {
        qCWarning(lcApp).noquote() << "no report output installed; not printed:" << document.documentName()
                                   << "for" << job.printerName;
    }
    void preview(const ReportDocument& document) override {
        qCWarning(lcApp).noquote() << "no report output installed; not shown:" << document.documentName();
    }
};

DiscardingOutput s_discarding;
// Set by setInstance and not owned, so the installed object must outlive its use here.
ReportOutput* s_output = nullptr;
} // namespace

ReportOutput& ReportOutput::instance() {
    return s_output ? *s_output : s_discarding;
}

void ReportOutput::setInstance(ReportOutput* output) {
    s_output = output;
}

// Reads the four settings of printer N by building the control keys from its number; printer 2,
// for example, reads cb_drucker2.Text and ed_anzahl_2.Value.
PrintJob PrinterFromSettings(const WindowSettings& mainWindow, int printer) {
    const QString n = QString::number(printer);
    PrintJob job;
    job.printerName = mainWindow.text(QStringLiteral("cb_drucker%1.Text").arg(n));
    job.paperName = mainWindow.text(QStringLiteral("cb_papier%1.Text").arg(n));
    job.paperBin = mainWindow.text(QStringLiteral("cb_zufuhr%1.Text").arg(n));
    job.copies = mainWindow.number(QStringLiteral("ed_anzahl_%1.Value").arg(n));
    return job;
}

void PdfFolderOutput::print(const ReportDocument& document, const PrintJob& job) {
    QDir().mkpath(m_folder);
    // Each call writes at least one file, even for a copy count of 0. Numbers continue over
    // m_written, so after two files the next document gets number 3, e.g. BON-3.pdf.
    for (int copy = 0; copy < std::max(1, job.copies); ++copy) {
        const QString path = QDir(m_folder).filePath(
            QStringLiteral("%1-%2.pdf").arg(document.documentName()).arg(m_written.size() + 1));
        document.writePdf(path);
        m_written << path;
    }
}

void PdfFolderOutput::preview(const ReportDocument& document) {
    // A default PrintJob has one copy, so a preview writes a single file.
    print(document, PrintJob{});
}

const QString NoPrinterInstalled = QStringLiteral(
    "Kein Drucker installiert! Bitte einen Drucker einrichten oder den Druck in den Einstellungen "
    "(Drucker, Anzahl Drucke 0) ausschalten.");

QString ChoosePrinter(const QString& configured, const QStringList& installed, const QString& systemDefault) {
    const QString name = configured.trimmed();
    // The name is trimmed and compared without case, so " default " also means the system default.
    if (name.isEmpty() || name.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0) {
        if (!systemDefault.isEmpty() && installed.contains(systemDefault)) return systemDefault;
        if (installed.isEmpty()) throw ETestException(NoPrinterInstalled);
        return installed.first();
    }
    if (!installed.contains(name)) throw ETestException(QStringLiteral("Drucker nicht gefunden: ") + name);
    return name;
}

bool PrintingSwitchedOff(const PrintJob& job) {
    return job.copies <= 0;
}

const QString RollPaper = QStringLiteral("Custom");

bool IsRollPaper(const QString& paper) {
    const QString p = paper.trimmed();
    return p.isEmpty() || p.compare(RollPaper, Qt::CaseInsensitive) == 0 ||
           p.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0;
}

QStringList PaperChoices(const QStringList& printerPapers) {
    QStringList out{RollPaper};
    // Roll names (empty, Custom, Default) and duplicates are dropped, so the roll appears once, at
    // the head.
    for (const QString& paper : printerPapers)
        if (!IsRollPaper(paper) && !out.contains(paper)) out << paper;
    return out;
}

const QString NoPrinterWarning = QStringLiteral(
    "Bitte einen Standarddrucker in den Druckereinstellungen des Systems festlegen, da Sie ansonsten "
    "Fehlermeldungen bekommen!\r\rPlease set a default printer in the system's printer settings, "
    "otherwise you get error messages!");
const QString ReceiptPrintingOffWarning = QStringLiteral(
    "Der Belegdruck ist in den Einstellungen ausgeschaltet (Anzahl Drucke 0): Belege werden nicht "
    "gedruckt.\r\rReceipt printing is switched off in the settings (number of prints 0): receipts are "
    "not printed.");

QString StartPrinterWarning(const PrintJob& receiptPrinter, const QStringList& installed) {
    QStringList parts;
    // Without a system default the first installed printer serves: only no printer at all is missing.
    if (installed.isEmpty()) parts << NoPrinterWarning;
    if (PrintingSwitchedOff(receiptPrinter)) parts << ReceiptPrintingOffWarning;
    // Empty when neither warning applies; two warnings are separated by an empty line.
    return parts.join(QStringLiteral("\r\r"));
}
