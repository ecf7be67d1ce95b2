/*
 * Shows the system print dialog for a print job with its printer and copy count preselected, and
 * writes the user's choice back into the job; false means the user cancelled.
 */
#include "SystemPrintDialog.h"
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

QStringList SystemPrintDialog::installedPrinters() const {
    return QPrinterInfo::availablePrinterNames();
}

QString SystemPrintDialog::defaultPrinter() const {
    return QPrinterInfo::defaultPrinterName();
}

bool SystemPrintDialog::confirm(PrintJob& job, const QString& documentName) {
    const QStringList installed = installedPrinters();
    // With no printer installed, this returns true without showing a dialog.
    if (installed.isEmpty()) return true;
    // The configured printer when it is installed, else the system's default.
    const QString configured = job.printerName.trimmed();
    // An empty name, or "Default" in any letter case, counts as unnamed. A named printer that is
    // not installed also falls back to the system default.
    const bool named =
        !configured.isEmpty() && configured.compare(QLatin1String("Default"), Qt::CaseInsensitive) != 0;
    QPrinter printer(QPrinter::HighResolution);
    const QString preselected = named && installed.contains(configured) ? configured : defaultPrinter();
    if (!preselected.isEmpty()) printer.setPrinterName(preselected);
    // At least one copy: 0 copies in the job prints 1.
    printer.setCopyCount(std::max(1, job.copies));
    printer.setDocName(documentName);

    QPrintDialog dialog(&printer, m_parent);
    dialog.setObjectName(QStringLiteral("dlg_drucken"));
    dialog.setOptions(QAbstractPrintDialog::PrintCollateCopies);
    if (dialog.exec() != QDialog::Accepted) return false;
    // A printer the dialog cannot name (none chosen) keeps the configured one.
    if (!printer.printerName().isEmpty()) job.printerName = printer.printerName();
    job.copies = std::max(1, printer.copyCount());
    return true;
}
