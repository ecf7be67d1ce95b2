#pragma once
#include "ReportOutput.h"
#include <QString>

// The print dialog a closing report passes before it goes to the printer: the person at the till
// sees the printer and the copies and may change them or cancel; printing to a file is not offered.
// The window installs the Qt dialog (Tfrm_reportdruckdialog); tests install a stand-in.
class ReportPrintDialog {
public:
    virtual ~ReportPrintDialog() = default;
    // job comes from the settings of printer 1 and leaves with what the dialog chose. False: cancelled,
    // nothing is printed.
    virtual bool confirm(PrintJob& job, const QString& documentName) = 0;
};
