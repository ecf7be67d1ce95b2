#pragma once
#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// The rows a master-data dialog lists: one key and the texts and numbers of its visible columns.
// Column titles are set from outside (the text table's grid titles).
class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        QVariant key;
        QVariantList cells;
    };

    ListModel(int columns, QObject* parent = nullptr);

    void setRows(QList<Row> rows);
    const QList<Row>& rows() const { return m_rows; }
    // Row index of a key, −1 when it is not listed.
    int indexOf(const QVariant& key) const;
    QVariant keyAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

private:
    int m_columns;
    QList<Row> m_rows;
    QHash<int, QString> m_titles;
};
