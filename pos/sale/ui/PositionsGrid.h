#pragma once
#include <QAbstractTableModel>
#include <QTableView>

class TablePositions;
struct Position;

// The rows of the positions grid: "Zeit" (hh:mm), "M" (the quantity), "Artikel" (bold for positions
// of this visit), "Abr" (the mark), "Betrag" (the amount of the quantity), and the hidden "Preis"
// (unit price), "EH", "Rab." and article number.
class PositionsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PositionsModel(TablePositions& positions, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;

    // The check mark of "Abr".
    static QString checkMark() { return QStringLiteral("✔"); }
    // "Abr": the check mark for a fully marked position, the marked quantity for a partly marked
    // one, nothing for an unmarked one.
    static QString markText(const Position& p);

private:
    TablePositions& m_positions;
    QStringList m_titles;
};

// The read-only grid gr_barverkauf: yellow text on black, alternate rows, whole rows selected. A tap
// on a row makes it the current position, a double tap flips its mark, a tap on a column title sorts.
class PositionsGrid : public QTableView {
    Q_OBJECT
public:
    explicit PositionsGrid(TablePositions& positions, QWidget* parent = nullptr);
    PositionsModel* positionsModel() const { return m_model; }
    // Shows the current position of the list as the selected row.
    void showCurrent();

Q_SIGNALS:
    void rowDoubleClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitToFont();
    TablePositions& m_positions;
    PositionsModel* m_model;
};
