/*
 * Builds a visit's kitchen or bar tickets. It reads the positions carrying the visit's stamp, adds
 * the orders the visit recorded as having left its table, sorts them by table, and makes one
 * ticket per table. VisitOrderWatch takes a snapshot of the visit's order before a step; once the
 * step has committed, it adds any quantity that went missing from that order to the visit's
 * leftOrders, so later tickets still show it, on the target table when moved. instance() returns
 * the installed implementation, or a plain default object when none is set.
 */
#include "VisitTickets.h"
#include "Logging.h"
#include "SaleBooking.h"
#include "SaleScreen.h"
#include "Sql.h"
#include "Tdm_barverkaeufe_g.h"
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>

const QString VisitTickets::qry_besuchsbestellung = QStringLiteral(
    "select GastroPositionen.*\n"
    "from GastroPositionen\n"
    "where\n"
    "GastroPositionen.Tischnummer =:ptischnummer and\n"
    "GastroPositionen.ZeitStempelString =:pzeitstempel\n"
    "order by GastroPositionen.Position_X");

namespace {
// The default used while no implementation is installed; setInstance(nullptr) returns to it.
VisitTickets g_none;
VisitTickets* g_tickets = nullptr;

// Quantities are whole units; a float difference near 0 is no change.
constexpr double kNothing = 1e-9;
} // namespace

VisitTickets& VisitTickets::instance() {
    return g_tickets ? *g_tickets : g_none;
}
void VisitTickets::setInstance(VisitTickets* tickets) {
    g_tickets = tickets;
}

QList<TicketOrder> VisitTickets::readOrder(QSqlDatabase db, int table, const QString& visitStamp) {
    QSqlQuery q =
        Sql::run(db, qry_besuchsbestellung, {{":ptischnummer", table}, {":pzeitstempel", visitStamp}});
    QList<TicketOrder> orders;
    while (q.next()) {
        const Position p = Position::fromRecord(q.record());
        TicketOrder o;
        o.Position_X = p.Position_X;
        o.row.Tischnummer = p.Tischnummer;
        o.row.ZeitStempel = p.ZeitStempel;
        o.row.Artikel = p.Artikel;
        o.row.ArtikelName = p.ArtikelName;
        o.row.KuechenInfo = p.KuechenInfo;
        o.row.Bilddatei = p.Bilddatei;
        o.row.Menge = p.Menge;
        // A dish whose article was deleted meanwhile is still cooked: the position carries its text.
        o.kitchen = p.IstKuechenArtikel == 1;
        o.bar = p.IstSchankArtikel == 1;
        orders << o;
    }
    return orders;
}

QList<TicketData> VisitTickets::tickets(QSqlDatabase db, TicketKind kind, int table, const SaleVisit& visit) {
    QList<TicketRow> rows;
    // Current rows from the database come first, then the orders that left the table.
    for (const QList<TicketOrder>& part : {readOrder(db, table, visit.visitStamp), visit.leftOrders})
        for (const TicketOrder& o : part)
            if (kind == TicketKind::Kitchen ? o.kitchen : o.bar) rows << o.row;
    // The visit's table first, then the others by number; within a table in ticket order.
    const auto rank = [table](const TicketRow& r) { return r.Tischnummer == table ? -1 : r.Tischnummer; };
    // Stable, so rows equal on table, article, kitchen note and picture keep their read order. For
    // a visit at table 5 with rows moved to table 3, table 5's rows come first.
    std::stable_sort(rows.begin(), rows.end(), [&](const TicketRow& a, const TicketRow& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        if (a.Artikel != b.Artikel) return a.Artikel < b.Artikel;
        if (a.KuechenInfo != b.KuechenInfo) return a.KuechenInfo < b.KuechenInfo;
        return a.Bilddatei < b.Bilddatei;
    });
    QList<TicketData> tickets;
    // Groups runs of the same table, which the sort has made contiguous; a ticket with no lines is
    // dropped.
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype end = i + 1;
        while (end < rows.size() && rows.at(end).Tischnummer == rows.at(i).Tischnummer)
            ++end;
        TicketData ticket = BuildTicket(kind, rows.mid(i, end - i));
        if (!ticket.lines.isEmpty()) tickets << ticket;
        i = end;
    }
    return tickets;
}

VisitOrderWatch::VisitOrderWatch(SaleVisit& visit, QSqlDatabase db, int table)
    : m_visit(visit), m_db(std::move(db)), m_table(table) {
    // The step itself must not depend on the watch: a failed read only costs the tickets.
    try {
        m_before = VisitTickets::readOrder(m_db, m_table, m_visit.visitStamp);
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "visit order not read before the step:" << e.what();
    }
}

void VisitOrderWatch::committed(int movedTo) {
    // An empty snapshot means the read before the step failed, so nothing is recorded.
    if (!m_before) return;
    QHash<int, double> after;
    try {
        for (const TicketOrder& o : VisitTickets::readOrder(m_db, m_table, m_visit.visitStamp))
            after.insert(o.Position_X, o.row.Menge);
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "visit order not read after the step:" << e.what();
        return;
    }
    for (TicketOrder o : *m_before) {
        // A position that vanished gives its whole quantity; 3 before and 1 after leaves 2. A
        // grown quantity gives a negative amount, which is recorded too.
        const double left = o.row.Menge - after.value(o.Position_X, 0.0);
        if (std::abs(left) <= kNothing) continue;
        o.row.Menge = left;
        // A move sends the missing quantity to the target table's ticket.
        if (movedTo != 0) o.row.Tischnummer = movedTo;
        m_visit.leftOrders << o;
    }
    m_before.reset(); // one step, recorded once
}

bool BookVisit(SaleBooking& booking, const BookingButton& button, SaleScreen& screen) {
    // Built before booking, so the snapshot holds the order as it stood before the step.
    VisitOrderWatch order(screen.visit(), screen.positions().database(), screen.positions().table());
    const bool booked = booking.book(button, screen);
    // Only a completed booking records missing quantities; a refused or failed one records
    // nothing.
    if (booked) order.committed();
    return booked;
}
