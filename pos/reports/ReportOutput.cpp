#include "ReportOutput.h"
#include "Errors.h"
#include "Logging.h"
#include "ReportDocument.h"
#include "WindowSettings.h"
#include <QDir>

namespace {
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
ReportOutput* s_output = nullptr;
} // namespace

ReportOutput& ReportOutput::instance() {
    return s_output ? *s_output : s_discarding;
}

void ReportOutput::setInstance(ReportOutput* output) {
    s_output = output;
}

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
    for (int copy = 0; copy < std::max(1, job.copies); ++copy) {
        const QString path = QDir(m_folder).filePath(
            QStringLiteral("%1-%2.pdf").arg(document.documentName()).arg(m_written.size() + 1));
        document.writePdf(path);
        m_written << path;
    }
}

void PdfFolderOutput::preview(const ReportDocument& document) {
    print(document, PrintJob{});
}

QString ChoosePrinter(const QString& configured, const QStringList& installed, const QString& systemDefault) {
    const QString name = configured.trimmed();
    if (name.isEmpty() || name.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0) {
        if (!systemDefault.isEmpty() && installed.contains(systemDefault)) return systemDefault;
        return installed.isEmpty() ? QString() : installed.first();
    }
    if (!installed.contains(name)) throw ETestException(QStringLiteral("Drucker nicht gefunden: ") + name);
    return name;
}
