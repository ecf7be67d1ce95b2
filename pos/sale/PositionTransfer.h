#pragma once
#include <QString>
#include <functional>

class SaleVisit;
class TablePositions;
struct Position;

// Moving the marked positions of the served table to another floor-plan object. A wholly moved row
// changes only its table and position number; a partly marked one is split. The move runs in one
// transaction: on any error both tables stay as they were.
namespace PositionTransfer {

enum class Outcome { SameTable, Declined, Moved, Failed };

// Progress of the walk through the source positions: value of maximum.
using Progress = std::function<void(int value, int maximum)>;

// A tap on the target button of table target with hint kindName: the same-table check, the
// confirmation, the move, then "Alles anhaken" on the source. Failures are shown and written to the
// audit log; the source then keeps its positions. Positions of this visit that moved stay on the
// visit's kitchen and bar tickets, served at the target.
Outcome run(TablePositions& source, SaleVisit& visit, int target, const QString& kindName,
            const Progress& progress = {});

// What a marked position moves: its marked quantity when only a part of it is marked (the rest stays
// on the source), else its whole quantity.
double movedQuantity(const Position& p);

// The move alone: marked positions in list order get the target and the numbers after the target's
// highest Position_X; a partly marked one moves its marked part as a new position. Positions ordered in this
// visit are logged as the target's order, and a target that received positions is started, when orders are
// logged. Returns the number moved; throws after rolling back.
int move(TablePositions& source, const SaleVisit& visit, int target, const Progress& progress = {});

} // namespace PositionTransfer
