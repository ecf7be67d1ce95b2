#pragma once
#include "DailyClosing.h"
#include "SaleBooking.h"
#include <QDateTime>
#include <QString>
#include <array>

struct Position;
class SaleScreen;
struct VatRates;

// The VAT split of the marked quantities of a table: every position's marked amount goes to the
// slot of its article's current VAT slot in the article master (1 = A … 4 = D; other slots count in
// none); per slot the VAT is taken from the gross sum, so gross = VAT + net exactly.
SlotAmounts TableSlotTotals(const QList<Position>& positions, const std::array<double, 4>& rates,
                            int roundingMode);

// Booking the marked quantities of the served table: numbers the receipt, writes its rows, passes it
// through the fiscal step, prints it, removes the settled quantities and enters the cash book, all
// in one transaction. The pro-forma note ("Hilfszettel") prints the marked positions and keeps
// nothing. Messages go through the Prompter; the sale window disables its controls around book().
class ReceiptBooking : public SaleBooking {
public:
    static const QString kBothModes;
    static const QString kTipAlreadyThere;
    static const QString kPeriodNotANumber;
    static const QString kNoReceiptNumber;
    static const QString kNothingPrinted;
    static const QString kErrorAudit;

    bool book(const BookingButton& button, SaleScreen& screen) override;

    // The number and totals of the last receipt written (after book() returned true).
    int lastReceiptNumber() const { return m_lastNumber; }
    const SlotAmounts& lastTotals() const { return m_lastTotals; }

private:
    // Adds the service charge position; false (with the message) when the tip is on the table already.
    bool addTip(SaleScreen& screen);
    // Takes the service charge added by this booking off the table again (the booking failed).
    void withdrawTip(SaleScreen& screen);
    void writeReceipt(const BookingButton& button, SaleScreen& screen, int period, const QDateTime& time,
                      const std::array<double, 4>& rates);

    int m_lastNumber = 0;
    int m_tipPositionX = 0; // the tip position this booking added, 0 for none
    SlotAmounts m_lastTotals;
};
