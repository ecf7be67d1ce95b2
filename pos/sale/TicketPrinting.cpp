/*
 * Prints a visit's kitchen tickets on printer 2 and its bar tickets on printer 1, laying out each
 * ticket from VisitTickets::tickets. A printer with no copies set is skipped before any ticket is
 * read.
 */
#include "TicketPrinting.h"
#include "MainWindowSettings.h"
#include "ReportOutput.h"
#include "ReportPrinter.h"
#include "Tdm_datenbank.h"

namespace {
void print(TicketKind kind, int printerNumber, int tableNumber, const SaleVisit& visit) {
    const PrintJob job = PrinterFromSettings(mainWindowSettings(), printerNumber);
    if (job.copies <= 0) return;
    for (const TicketData& ticket :
         VisitTickets::tickets(Tdm_datenbank::instance().db(), kind, tableNumber, visit))
        ReportOutput::instance().print(ReportPrinter::layoutTicket(ticket), job);
}
} // namespace

void TicketPrinting::printKitchenTicket(int tableNumber, const SaleVisit& visit) {
    print(TicketKind::Kitchen, 2, tableNumber, visit);
}

void TicketPrinting::printBarTicket(int tableNumber, const SaleVisit& visit) {
    print(TicketKind::Bar, 1, tableNumber, visit);
}
