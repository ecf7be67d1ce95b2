#pragma once
#include "ReportPrintDialog.h"
#include <QStringList>

class QWidget;

// The system's print dialog before a closing report is printed: the printer of the settings and its
// copies preselected, changeable; no printing to a file, no page range. Without any printer installed
// no dialog is shown: the printout then reports the missing printer as every printout does.
class SystemPrintDialog : public ReportPrintDialog {
public:
    explicit SystemPrintDialog(QWidget* parent = nullptr) : m_parent(parent) {}
    bool confirm(PrintJob& job, const QString& documentName) override;

protected:
    virtual QStringList installedPrinters() const;
    virtual QString defaultPrinter() const;

private:
    QWidget* m_parent;
};
