#pragma once
#include <QString>
#include <QStringList>

// The printers the system knows, with their paper names and paper bins. The settings pages ask it;
// tests give them a catalog of their own.
class PrinterCatalog {
public:
    virtual ~PrinterCatalog() = default;
    virtual QStringList printers() const = 0;
    // "Default" (or an unknown name) means the system's default printer. The printer's own papers;
    // the settings page offers the roll ("Custom") in front of them (PaperChoices).
    virtual QStringList papers(const QString& printer) const = 0;
    virtual QStringList bins(const QString& printer) const = 0;

    // The system's printers through Qt (CUPS on Linux).
    static const PrinterCatalog& system();
};
