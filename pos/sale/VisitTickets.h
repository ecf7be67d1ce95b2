#pragma once
#include "SaleVisit.h"
#include "TicketData.h"
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

struct BookingButton;
class SaleBooking;
class SaleScreen;

// Kitchen and bar tickets of one visit, printed when the sale window closes. The ticket printing
// installs itself with setInstance(); until then the default prints nothing.
//
// A visit's tickets list everything ordered in it once: what is still on the table with the visit's
// stamp, what a booking of the visit settled and what was moved away during the visit. Minus bookings
// reduce their article's line; a line that comes to nothing is not printed. Positions moved to
// another table print on a ticket of that table, where they are served, when the visit that ordered
// them closes; the target's later visits never print them again (they keep this visit's stamp).
class VisitTickets {
public:
    static const QString qry_besuchsbestellung; // :ptischnummer, :pzeitstempel

    virtual ~VisitTickets() = default;
    // The visit's order of the table (and of the tables it moved to) that goes to the kitchen.
    virtual void printKitchenTicket(int tableNumber, const SaleVisit& visit) {
        Q_UNUSED(tableNumber);
        Q_UNUSED(visit);
    }
    // The same for the bar.
    virtual void printBarTicket(int tableNumber, const SaleVisit& visit) {
        Q_UNUSED(tableNumber);
        Q_UNUSED(visit);
    }

    static VisitTickets& instance();
    // Installs the printing (not owned); nullptr restores the default.
    static void setInstance(VisitTickets* tickets);

    // The positions of the table carrying the visit stamp, minus bookings too, by position number.
    // A kitchen article whose article is gone from the article master is not cooked; the bar pours
    // by the position alone.
    static QList<TicketOrder> readOrder(QSqlDatabase db, int table, const QString& visitStamp);
    // The visit's tickets of one kind, one per table served: the visit's table first, then the
    // tables positions were moved to. Tickets with nothing to make are left out.
    static QList<TicketData> tickets(QSqlDatabase db, TicketKind kind, int table, const SaleVisit& visit);
};

// Watches the visit's order across one step that may take positions off its table: a booking or a
// move. What left the table is added to the visit only when committed() is called after the step
// succeeded, so a step that failed and rolled back leaves nothing behind.
class VisitOrderWatch {
public:
    // Reads the visit's positions on the table now.
    VisitOrderWatch(SaleVisit& visit, QSqlDatabase db, int table);
    // The step committed: what left the table since is kept in the visit, served at movedTo when it
    // was moved there (0: settled, still served at the visit's table).
    void committed(int movedTo = 0);

private:
    SaleVisit& m_visit;
    QSqlDatabase m_db;
    int m_table;
    std::optional<QList<TicketOrder>> m_before; // none when the positions could not be read
};

// Books the served table for the pressed button. What the booking settles of this visit's order is
// kept for the visit's kitchen and bar tickets (it is no longer on the table when they print).
bool BookVisit(SaleBooking& booking, const BookingButton& button, SaleScreen& screen);
