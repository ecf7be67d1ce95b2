#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>

// One order line as the fiscal log takes it: quantity, article name and unit price.
struct OrderLine {
    double quantity = 0;
    QString articleName;
    double unitPrice = 0;
};

// A receipt written inside a booking's (or cancellation's) transaction, as the fiscal step signs
// or logs it. The step stores its result on the receipt's rows itself.
struct FiscalReceipt {
    int firma = 1;
    int periode = 0;
    int nummer = 0;                  // Barverkauf_nr
    QDateTime bookingTime;           // Erfassung
    double total = 0;                // receipt total, rounded to cents (negative for a cancellation)
    std::array<double, 4> gross{};   // VAT + net of the slots A to D
    int paymentType = 0;             // 0 cash ("Bar"), else card ("Unbar")
    bool cancellation = false;       // a counter-receipt
    bool training = false;           // booked in training (or the counter-receipt of such a receipt)
    int table = 0;
    bool allSettled = false;         // every position of the table was settled
};

// The fiscal steps the sale takes part in. The sale calls them at their places; the country's fiscal
// library implements them and installs itself with setInstance(). The default does nothing, which
// is the behaviour with neither fiscal mode on. Receipt signing joins this interface with booking.
//
// Every method that logs may throw; the caller then rolls back or keeps what it was about to change.
class FiscalStep {
public:
    virtual ~FiscalStep() = default;

    // True when orders are logged at all (German mode on and the security module ready). The sale
    // asks before it collects order lines, so nothing is read while no fiscal mode is on.
    virtual bool logsOrders() const { return false; }

    // Closing the sale window without a booking: the table's start is recorded when it has none,
    // then this visit's new orders (quantity above 0, by position number) are logged as one order.
    // lines may be empty: the start is still recorded.
    virtual void logVisitOrders(int tableNumber, const QList<OrderLine>& lines) {
        Q_UNUSED(tableNumber);
        Q_UNUSED(lines);
    }

    // Deleting a position ordered in an earlier visit: one order line with the negated quantity.
    // Throwing keeps the position.
    virtual void logCancelledOrder(int tableNumber, const OrderLine& negatedLine) {
        Q_UNUSED(tableNumber);
        Q_UNUSED(negatedLine);
    }

    // Moving positions: the moved positions ordered in this visit, as one order for the target table
    // (called inside the move's transaction, only with lines). Throwing rolls the move back.
    virtual void logMovedOrders(int targetTable, const QList<OrderLine>& lines) {
        Q_UNUSED(targetTable);
        Q_UNUSED(lines);
    }

    // Records the table's transaction start when it has none (after positions were moved to it).
    virtual void startTable(int tableNumber) { Q_UNUSED(tableNumber); }
    // Clears the table's transaction start (a booking that settled every position of the table).
    virtual void resetTable(int tableNumber) { Q_UNUSED(tableNumber); }

    // Before a receipt is made: false when the fiscal device cannot sign now (the step has shown its
    // message and written its audit entry); nothing is booked then.
    virtual bool readyForReceipt(bool cancellation) {
        Q_UNUSED(cancellation);
        return true;
    }
    // True when what the fiscal device signed for a receipt names its payment type (Germany: "Bar"
    // or "Unbar"): a receipt's payment type is then changed by a counter-receipt and a new receipt,
    // each logged, never on the signed receipt itself.
    virtual bool signsPaymentType() const { return false; }
    // Inside the transaction, after the receipt's rows were written: signs (Austria) or logs
    // (Germany) the receipt and stores the result on its rows. Throwing rolls the booking back.
    virtual void recordReceipt(const FiscalReceipt& receipt) { Q_UNUSED(receipt); }

    // The installed step, or the default that does nothing.
    static FiscalStep& instance();
    // Installs a step (not owned); nullptr restores the default.
    static void setInstance(FiscalStep* step);
};
