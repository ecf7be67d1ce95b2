#pragma once
#include "ReportOutput.h"
#include <QList>
#include <QPageSize>
#include <QStringList>

class QPrinter;

// Printouts on the system's printers (CUPS on Linux) and on screen. The roll paper ("Custom") gets
// one page of 80 mm × the content; a named paper the printer knows is used as it is, the content
// continued on further pages when longer. The paper bin, when not "Default", goes to CUPS as
// InputSlot. No printer installed throws, like a named printer that is gone.
class PrinterReportOutput : public ReportOutput {
public:
    void print(const ReportDocument& document, const PrintJob& job) override;
    // The preview window: maximised, at 100 %, without a print button; returns when it is closed.
    void preview(const ReportDocument& document) override;

protected:
    virtual QStringList installedPrinters() const;
    virtual QString defaultPrinter() const;
    // The page sizes the printer knows (a named paper is looked up among them).
    virtual QList<QPageSize> pageSizes(const QString& printer) const;
    // Points the printer at the chosen system printer.
    virtual void selectPrinter(QPrinter& printer, const QString& name) const;
};
