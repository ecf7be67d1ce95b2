/*
 * Moves the marked positions of one table to another inside a single database transaction. run()
 * checks that the tables differ and asks for confirmation. It then wraps move() with the visit's
 * order watch, so kitchen and bar tickets follow the moved positions, and reports any failure.
 * move() locks the position-number sequence and checks that the source rows are unchanged. It then
 * moves or splits each marked row and logs the moved orders for the fiscal step before it commits.
 */
#include "PositionTransfer.h"
#include "DbHelpers.h"
#include "Errors.h"
#include "FiscalStep.h"
#include "Prompter.h"
#include "SaleVisit.h"
#include "Sql.h"
#include "TablePositions.h"
#include "Tdm_datenbank.h"
#include "Texts.h"
#include "VisitTickets.h"
#include <algorithm>
#include <cmath>

namespace PositionTransfer {

double movedQuantity(const Position& p) {
    // Only a part moves when the marked and total quantities have the same sign and the marked
    // quantity is smaller. Menge 5 with 2 marked moves 2. Menge −3 with 2 marked moves all −3.
    const bool part = p.MengeAbrechnen * p.Menge > 0 && std::fabs(p.MengeAbrechnen) < std::fabs(p.Menge);
    return part ? p.MengeAbrechnen : p.Menge;
}

int move(TablePositions& source, const SaleVisit& visit, int target, const Progress& progress) {
    Tdm_barverkaeufe_g dm(source.database());
    FiscalStep& fiscal = FiscalStep::instance();
    const bool logged = fiscal.logsOrders();
    const QList<Position> rows = source.rows();

    Transaction t(dm.db());
    // Both tables' positions are locked, the lower table number first (two moves in opposite
    // directions then never wait for each other), and the marked positions must still be there.
    Tdm_datenbank::LockNumberSequence(dm.db(), Tdm_datenbank::NumberSequence::PositionNumber,
                                      std::min(source.table(), target));
    if (!source.lockUnchanged()) throw ETestException(TablePositions::kChangedElsewhere);
    // Starts one below the target's next free number, so the first ++n yields it. If the next free
    // number is 7, the moved rows get 7, 8 and so on.
    int n = dm.nextPositionNumber(target) - 1;
    if (progress) progress(0, int(rows.size()));
    QList<OrderLine> lines;
    int moved = 0;
    int walked = 0;
    for (const Position& p : rows) {
        if (p.WirdAbgerechnet()) {
            ++n;
            const double quantity = movedQuantity(p);
            // Exact comparison is sound because movedQuantity returns p.Menge itself for a whole
            // move.
            if (quantity == p.Menge) {
                dm.movePosition(source.table(), p.Position_X, target, n);
            } else {
                // A part of the quantity is marked: that part goes as a position of its own, the
                // rest stays with the source.
                Position part = p;
                part.Tischnummer = target;
                part.Position_X = n;
                part.Menge = quantity;
                part.MengeAbrechnen = quantity;
                // Price 4.50, quantity 2 and discount 10 give 4.50 × 2 × 90 / 100 = 8.10.
                part.Gesamt = RoundToCents(p.Preis * quantity * (100.0 - p.Rabatt) / 100.0);
                dm.insertPosition(part);
                dm.setQuantity(source.table(), p.Position_X, p.Menge - quantity);
                // The remainder stays on the source unmarked, so it is not counted as marked
                // again.
                dm.setMarkedQuantity(source.table(), p.Position_X, 0);
            }
            ++moved;
            // Ordered in this visit and not logged yet: it joins the target's order.
            if (logged && p.ZeitStempel == visit.visitTime)
                lines << OrderLine{quantity, p.ArtikelName, p.Preis};
        }
        // Progress counts every source row, marked or not, so it ends at rows.size().
        if (progress) progress(++walked, int(rows.size()));
    }
    if (logged && !lines.isEmpty()) fiscal.logMovedOrders(target, lines);
    if (logged && moved > 0) fiscal.startTable(target);
    t.commit();
    return moved;
}

Outcome run(TablePositions& source, SaleVisit& visit, int target, const QString& kindName,
            const Progress& progress) {
    if (target == source.table()) {
        Prompter::instance().message(Texts::get(QStringLiteral("sm_60")));
        return Outcome::SameTable;
    }
    const QString question = Texts::get(QStringLiteral("sm_61")) + QStringLiteral("\r\n") + kindName +
                             QLatin1Char(' ') + QString::number(target);
    if (!Prompter::instance().confirm(question)) return Outcome::Declined;
    try {
        VisitOrderWatch order(visit, source.database(), source.table());
        move(source, visit, target, progress);
        // Reached only when move() did not throw; on an exception the watch is left without a
        // target.
        order.committed(target);
        source.markAll();
    } catch (const std::exception& e) {
        const QString message = errorMessage(e);
        Prompter::instance().message(Texts::get(QStringLiteral("sm_13")) + message);
        // An audit failure is swallowed so that the message already shown and the Failed outcome
        // still stand.
        try {
            Tdm_datenbank::instance().audit(
                (QStringLiteral("Fehler Gastroartikeltransfer ") + message).left(150));
        } catch (const std::exception&) {
        }
        return Outcome::Failed;
    }
    return Outcome::Moved;
}

} // namespace PositionTransfer
