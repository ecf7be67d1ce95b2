/*
 * Lists printers, their page sizes and their paper sources through Qt's printer information,
 * behind the catalog interface the settings pages use. Each query first resolves the printer name
 * with infoFor. An unknown name falls back to the system default printer; when there is no default
 * either, each list comes back empty. system() hands out one catalog that lives until the program
 * ends.
 */
#include "PrinterCatalog.h"
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

namespace {
// A name Qt does not know, "Default" included, resolves to the default printer, so callers need no
// special case for it.
QPrinterInfo infoFor(const QString& printer) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    return info.isNull() ? QPrinterInfo::defaultPrinter() : info;
}

class QtPrinterCatalog : public PrinterCatalog {
public:
    QStringList printers() const override { return QPrinterInfo::availablePrinterNames(); }

    QStringList papers(const QString& printer) const override {
        QStringList out;
        const QPrinterInfo info = infoFor(printer);
        // Neither the named printer nor a default printer exists: no papers.
        if (info.isNull()) return out;
        for (const QPageSize& size : info.supportedPageSizes())
            out << size.name();
        return out;
    }

    QStringList bins(const QString& printer) const override {
        // Qt names paper sources only on Windows; elsewhere the printer's own default bin is used.
#ifdef Q_OS_WIN
        static const char* names[] = {"Upper",          "Lower",    "Middle",    "Manual",      "Envelope",
                                      "EnvelopeManual", "Auto",     "Tractor",   "SmallFormat", "LargeFormat",
                                      "LargeCapacity",  "Cassette", "FormSource"};
        QStringList out;
        const QPrinterInfo info = infoFor(printer);
        if (info.isNull()) return out;
        QPrinter p(info);
        for (QPrinter::PaperSource s : p.supportedPaperSources())
            if (int(s) >= 0 && int(s) < int(std::size(names))) out << QLatin1String(names[int(s)]);
        return out;
#else
        if (infoFor(printer).isNull()) return {};
        // One fixed entry, so the bin box is never empty while a printer exists.
        return {QStringLiteral("Default")};
#endif
    }
};
} // namespace

const PrinterCatalog& PrinterCatalog::system() {
    // Function-local static: built on the first call and shared by every later caller.
    static QtPrinterCatalog catalog;
    return catalog;
}
