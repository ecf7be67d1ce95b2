#pragma once
#include "Pricing.h"
#include "Tdm_barverkaeufe_g.h"
#include <QObject>
#include <QSqlDatabase>

class SaleVisit;

// The open positions of the table being served, as the sale screen lists them, with the current
// position and every change the screen makes to them. Each change is written to the database at
// once; the list is then read again and the table total recomputed (totalChanged).
class TablePositions : public QObject {
    Q_OBJECT
public:
    // Columns of the positions grid: Zeit, Menge, Artikel, Abr, Preis (unit price), Betrag (the
    // amount of the quantity), then Einheit, Rabatt and the article number.
    enum Column { Zeit, Menge, ArtikelName, Abr, Preis, Betrag, Einheit, Rabatt, Artikel, ColumnCount };

    // Why a booking or move was refused when lockUnchanged() found other positions.
    static const QString kChangedElsewhere;
    // Why "+" or "-" was refused.
    static const QString kQuantityBelowMarked;
    static const QString kQuantityNotZero;

    // What "+" (step 1) or "-" (step −1) makes of a position. A fully marked position stays fully
    // marked; an unmarked or partly marked one keeps its mark, which must stay within the quantity.
    // The quantity never reaches 0 or changes its sign (a position is removed with "Löschen").
    struct QuantityChange {
        bool allowed = false;
        QString refusal; // the message when not allowed
        double menge = 0;
        double mengeAbrechnen = 0;
    };
    static QuantityChange changeQuantity(const Position& p, int step);

    explicit TablePositions(QSqlDatabase db, QObject* parent = nullptr);

    // Opens the table's positions in the default order (article name, then newest first).
    void open(int table);
    void close();
    bool isOpen() const { return m_open; }
    int table() const { return m_table; }
    QSqlDatabase database() const { return m_db; }
    // Reads the positions again, keeping sort order and the current position where it still exists.
    void reopen();

    const QList<Position>& rows() const { return m_rows; }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int currentIndex() const { return m_current; }
    const Position* current() const;
    void setCurrentIndex(int index);
    // Positions up and down: one back or forward.
    void prior();
    void next();

    // The table total after the last change (TableAmount of the table).
    double total() const { return m_total; }

    // Title click: ascending by the column; the same column again descending, then ascending again.
    void sortBy(Column column);
    Column sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    bool isSorted() const { return m_sorted; }

    // One row per unit (rowsFor(key) rows) for the article, written in one transaction: all or none.
    // priceLevel is 1–3. The new rows carry the visit's time and stamp and are marked "N".
    void addArticle(const TArtikelDatenX& article, QuantityKey key, int priceLevel, const SaleVisit& visit);

    // "+" and "-" on the current position as changeQuantity says; a refusal is shown and returns
    // false. Database errors are swallowed (the position keeps its values). A position ordered in an
    // earlier visit already stands on that visit's tickets and order log: "+" on it orders one more
    // as a new position of this visit (marked as the position is), so the extra unit reaches this
    // visit's tickets and order; "-" on it logs one unit as cancelled before lowering the quantity.
    bool increase(const SaleVisit& visit);
    bool decrease(const SaleVisit& visit);
    // Mark (MengeAbrechnen := Menge), unmark (:= 0), and the double click that flips the mark.
    void markCurrent();
    void unmarkCurrent();
    void toggleCurrent();
    // "Alles anhaken" and "Nichts anhak.".
    void markAll();
    void markNothing();
    // The table's discount: shown on every position, in force on discountable articles. Only with
    // positions; errors propagate.
    void applyDiscount(double percent);
    // Subtracts the settled quantities; positions reaching 0 disappear. Only with positions.
    void removeSettledQuantities();
    // Deletes the current position with its audit entry; a position ordered in an earlier visit is
    // first logged as cancelled. Returns false when the position stays (nothing to delete, or the
    // log failed).
    bool deleteCurrent(const SaleVisit& visit);
    // The handwritten note of a position.
    void setPictureFile(int positionX, const QString& bilddatei);
    // Within a transaction: locks the table's positions until it ends (another till's booking or
    // move waits) and tells whether the stored positions are still those listed — the same numbers,
    // articles, quantities, marks and prices. Another till may have moved or settled them meanwhile.
    bool lockUnchanged();
    // Next position number of the open table.
    int nextPositionNumber();

Q_SIGNALS:
    // The list was read again (rows, order or current position may differ).
    void rowsReset();
    void totalChanged(double total);

private:
    bool stepCurrent(int step, const SaleVisit& visit);
    void orderOneMore(const Position& p, int step, const SaleVisit& visit);
    void refresh();
    void sortRows();
    Tdm_barverkaeufe_g m_dm;
    QSqlDatabase m_db;
    QList<Position> m_rows;
    bool m_open = false;
    int m_table = 0;
    int m_current = -1;
    double m_total = 0;
    bool m_sorted = false;
    Column m_sortColumn = ArtikelName;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
