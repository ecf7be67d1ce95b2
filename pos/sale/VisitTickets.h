#pragma once
#include <QString>

// Kitchen and bar tickets of one visit, printed when the sale window closes. The ticket printing
// installs itself with setInstance(); until then the default prints nothing.
class VisitTickets {
public:
    virtual ~VisitTickets() = default;
    // The positions of the table carrying the visit stamp that go to the kitchen.
    virtual void printKitchenTicket(int tableNumber, const QString& visitStamp) {
        Q_UNUSED(tableNumber);
        Q_UNUSED(visitStamp);
    }
    // The same for the bar.
    virtual void printBarTicket(int tableNumber, const QString& visitStamp) {
        Q_UNUSED(tableNumber);
        Q_UNUSED(visitStamp);
    }

    static VisitTickets& instance();
    // Installs the printing (not owned); nullptr restores the default.
    static void setInstance(VisitTickets* tickets);
};
