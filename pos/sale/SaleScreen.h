#pragma once
#include "ButtonGrid.h"
#include "DailyClosing.h"
#include "Pricing.h"
#include "SaleVisit.h"
#include "TablePositions.h"
#include <QObject>
#include <QSqlDatabase>

// What the showing and closing of the sale screen need from its window and from the window's
// stored settings. The sale window implements it; tests use a recording host.
class SaleScreenHost {
public:
    virtual ~SaleScreenHost() = default;

    // Stored settings of the window.
    virtual bool rksvMode() const = 0;
    virtual void switchRksvOn() = 0;
    virtual void showTillId(const QString& tillId) = 0;
    virtual bool kassenSichVMode() const = 0;
    virtual bool showArticlePictures() const = 0;
    virtual bool printKitchenTickets() const = 0;
    virtual bool printBarTickets() const = 0;

    // Showing: "0 Belege" and "FA" only in RKSV mode.
    virtual void showRksvButtons(bool shown) = 0;
    // The kitchen-note caption, the opening balance 0, the booking buttons enabled.
    virtual void prepareControls() = 0;
    // The page "Kasse" shown, the window maximised when the option says so.
    virtual void showSalePage() = 0;
    virtual void focusPositions() = 0;
    // Display format of the window's totals for the currency text.
    virtual void setCurrencyFormat(const QString& currency) = 0;

    // Closing: the datasets of the closing and journal pages.
    virtual void closePageDatasets() = 0;
    // The table's object on the floor plan.
    virtual void refreshTableObject(int table) = 0;
};

// The service charge a booking adds to the table: the tip article of the settings (the first whose
// name starts with ed_itemtip) at sp_tip percent of the marked total.
struct TipCharge {
    enum class State { None, AlreadyOnTable, Due };
    State state = State::None;
    double percent = 0;
    // The position the booking adds (Due); its Artikel is set whenever an article was found. The
    // position number is drawn when it is written.
    Position position;
    // Its amount under the rounding mode: what it adds to the amount to collect.
    double amount = 0;
};

// The totals the sale screen shows before a booking button is touched: the marked total, the tip the
// booking will add, the amount to collect (both together) and its VAT split, computed the way the
// booking computes its receipt.
struct SaleTotals {
    double marked = 0;
    TipCharge tip;
    double toCollect = 0;
    SlotAmounts slots;
};

// The sale screen of one table visit: the visit, the button grid, the positions, the quantity and
// price-level selectors and the discount field, and the steps of showing and closing the window.
class SaleScreen : public QObject {
    Q_OBJECT
public:
    static const QString kBothModes;

    explicit SaleScreen(QSqlDatabase db, QObject* parent = nullptr);

    SaleVisit& visit() { return m_visit; }
    const SaleVisit& visit() const { return m_visit; }
    ButtonGrid& grid() { return m_grid; }
    TablePositions& positions() { return m_positions; }

    // Sets the table to serve (the floor plan's opening).
    void setTable(int table, const QString& label);

    // Showing the window: a new visit, the table's positions fully marked with its discount, the
    // favourites page. Steps needing the database are left out while it is not connected.
    void show(SaleScreenHost& host);
    // Closing the window: this visit's orders to the fiscal log (no booking made), the table's
    // object on the floor plan, kitchen and bar tickets. An error of the fiscal log ends the steps.
    void close(SaleScreenHost& host);

    // Selectors: quantity ("-1", " 1", " 5", "10", "20") and price level 1–3.
    QuantityKey quantityKey() const { return m_quantity; }
    void setQuantityKey(QuantityKey key);
    int priceLevel() const { return m_priceLevel; }
    void setPriceLevel(int level);

    // A tap on article button index (0–27): adds its article to the table.
    void articleClick(int index);

    enum class DiscountInput { Applied, NotANumber, Refused };
    // The discount field as typed: a number 0–100 applies at once; another number is refused with
    // a message and the previous discount stays; a text that is no number changes nothing.
    DiscountInput discountEdited(const QString& text);
    // The discount in force and the field text that goes with it.
    double discount() const { return m_discount; }
    QString discountText() const { return m_discountText; }

    // The service charge a booking of the marked positions would add now (settings, article master
    // and the listed positions). Errors of the database propagate.
    TipCharge tipCharge() const;
    // The totals as of the last change of the positions or the discount.
    const SaleTotals& totals() const { return m_totals; }
    // Computes the totals again (after every change of the positions) and tells totalsChanged.
    void refreshTotals();

    // "Hinweis" and "Transfer" need a position; otherwise their message is shown and false returned.
    bool kitchenNotePossible();
    bool transferPossible();

    // After the button layout editor: groups from 1 and the favourites page.
    void buttonLayoutChanged();

    // The booking's end: the booked flag, so closing logs no order.
    void setBooked() { m_visit.booked = true; }

Q_SIGNALS:
    void totalsChanged();
    void selectorsChanged();
    void gridChanged();
    void discountChanged(const QString& text);

private:
    bool databaseConnected() const;
    void setDiscountField(double value);

    SaleVisit m_visit;
    ButtonGrid m_grid;
    TablePositions m_positions;
    QuantityKey m_quantity = QuantityKey::One;
    int m_priceLevel = 1;
    double m_discount = 0;
    QString m_discountText = QStringLiteral("0");
    SaleTotals m_totals;
};
