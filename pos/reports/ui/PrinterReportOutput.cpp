/*
 * Sends a ReportDocument to a system printer through QPrinter and QPainter, or opens it in the
 * preview dialog. print() picks the printer and sets copies, page layout and paper bin. It then
 * paints the document one page height at a time and throws if printing fails to start or finish.
 * The printer lookups are virtual members, so a subclass can supply other printers, sizes and
 * selection.
 */
#include "PrinterReportOutput.h"
#include "Errors.h"
#include "Logging.h"
#include "ReportDocument.h"
#include "ReportPreview.h"
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>

namespace {
// Qt's CUPS engine takes printer options through this property (name, value, name, value, …).
const auto CupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// A named paper (not the roll) among the printer's sizes; unknown to it, the roll.
QPageLayout sheetLayout(const ReportDocument& document, const QString& paper, const QString& printerName,
                        const QList<QPageSize>& printerSizes) {
    // A paper matches by its display name or by its key; the page is portrait, in millimetres,
    // with no margins.
    for (const QPageSize& size : printerSizes)
        if (size.name() == paper || size.key() == paper)
            return QPageLayout(size, QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
    qCWarning(lcApp).noquote() << "paper" << paper << "unknown to" << printerName << "- printing on the roll";
    return document.pageLayout();
}
} // namespace

QStringList PrinterReportOutput::installedPrinters() const {
    return QPrinterInfo::availablePrinterNames();
}

QString PrinterReportOutput::defaultPrinter() const {
    return QPrinterInfo::defaultPrinterName();
}

QList<QPageSize> PrinterReportOutput::pageSizes(const QString& printer) const {
    return QPrinterInfo::printerInfo(printer).supportedPageSizes();
}

void PrinterReportOutput::selectPrinter(QPrinter& printer, const QString& name) const {
    printer.setPrinterName(name);
}

void PrinterReportOutput::print(const ReportDocument& document, const PrintJob& job) {
    const QString name = ChoosePrinter(job.printerName, installedPrinters(), defaultPrinter());
    QPrinter printer(QPrinter::HighResolution);
    selectPrinter(printer, name);
    printer.setDocName(document.documentName());
    // A copy count of 0 or below still prints once.
    printer.setCopyCount(std::max(1, job.copies));
    // With full-page mode the painter's origin is the paper's corner, not the printable area, so
    // the document's own positions hold.
    printer.setFullPage(true);
    const QPageLayout layout = IsRollPaper(job.paperName)
                                   ? document.pageLayout()
                                   : sheetLayout(document, job.paperName, name, pageSizes(name));
    printer.setPageLayout(layout);
    const QString bin = job.paperBin.trimmed();
    // A blank bin, or "Default" in any letter case, leaves the bin to the printer.
    if (!bin.isEmpty() && bin.compare(QLatin1String("Default"), Qt::CaseInsensitive) != 0)
        printer.printEngine()->setProperty(CupsOptions, QStringList{QStringLiteral("InputSlot"), bin});

    QPainter painter;
    if (!painter.begin(&printer))
        throw ETestException(
            QStringLiteral("Drucker %1 kann nicht drucken (%2)").arg(name, document.documentName()));
    // Each printed page shows one page height of the document; the roll uses the document's own
    // layout.
    const double pageMm = layout.fullRect(QPageLayout::Millimeter).height();
    // The 0.05 mm leeway keeps rounding from adding an empty page. On a 297 mm sheet, a 600 mm
    // document prints at tops 0, 297 and 594 (three pages), while a 594.03 mm one prints two.
    for (double top = 0; top < document.heightMm() - 0.05; top += pageMm) {
        if (top > 0) printer.newPage();
        document.paint(painter, top, pageMm);
    }
    // painter.end() finishes the job; if it fails or the printer is in an error state, an
    // exception names the printer and the document.
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw ETestException(
            QStringLiteral("Drucker %1: Druck fehlgeschlagen (%2)").arg(name, document.documentName()));
}

void PrinterReportOutput::preview(const ReportDocument& document) {
    ReportPreview window(document);
    window.exec();
}
