#pragma once
#include "TicketData.h"
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// A position of a visit's order as the kitchen and bar tickets see it.
struct TicketOrder {
    int Position_X = 0; // its number on the visit's table
    TicketRow row;      // Tischnummer: the table it is served at
    bool kitchen = false;
    bool bar = false;
};

// One visit of a table: the time the sale window was shown for it and what the window keeps while
// it is open. Positions created in the visit carry its time and stamp.
class SaleVisit {
public:
    // The table number as the window holds it (ed_tischnummer) and the table's label (lbl_tischbez).
    QString tableNumberText;
    QString tableLabel;
    QDateTime visitTime;
    QString visitStamp;
    // Set by a successful booking or pro-forma note; closing then logs no order.
    bool booked = false;
    // What of this visit's order left the table while the visit was open, settled by a booking or
    // moved to another table (Menge: the quantity that left). Its tickets carry it all the same.
    QList<TicketOrder> leftOrders;

    // The table number when the text holds one of 1–1000; a blank or other text serves no table.
    std::optional<int> table() const;
    // A new visit: clears the booked flag and what left the table, takes the time and builds the stamp.
    void begin(const QDateTime& now);

    // "YYYYMMDDHHMMSSZZZ": year, month, day, hour, minute, second, milliseconds.
    static QString stampOf(const QDateTime& time);
};
