#include "TicketPrinting.h"
#include "AppState.h"
#include "MainWindowSettings.h"
#include "ReportOutput.h"
#include "ReportPrinter.h"
#include "Tdm_datenbank.h"

namespace {
ReportPrinter printer() {
    // Tickets print no amounts: the receipt settings only name the currency.
    return ReportPrinter(Tdm_datenbank::instance().db(),
                         ReceiptSettings::fromSettings(mainWindowSettings(), saleWindowSettings(),
                                                       {0, 0, 0, 0}, AppState::instance().CurrencySymbol));
}
} // namespace

void TicketPrinting::printKitchenTicket(int tableNumber, const QString& visitStamp) {
    const PrintJob job = PrinterFromSettings(mainWindowSettings(), 2);
    if (job.copies <= 0) return;
    printer().PrintKitchenTicket(tableNumber, visitStamp, job.printerName, false, job.copies, job.paperBin,
                                 job.paperName);
}

void TicketPrinting::printBarTicket(int tableNumber, const QString& visitStamp) {
    const PrintJob job = PrinterFromSettings(mainWindowSettings(), 1);
    if (job.copies <= 0) return;
    printer().PrintBarTicket(tableNumber, visitStamp, job.printerName, false, job.copies, job.paperBin,
                             job.paperName);
}
