#pragma once
#include "VisitTickets.h"

// Kitchen tickets on printer 2 and bar tickets on printer 1 of the main window's settings, each as
// many times as that printer's copy count (none for 0). Installed by the till at start; reads
// the till's main connection.
class TicketPrinting : public VisitTickets {
public:
    void printKitchenTicket(int tableNumber, const SaleVisit& visit) override;
    void printBarTicket(int tableNumber, const SaleVisit& visit) override;
};
