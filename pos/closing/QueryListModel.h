#pragma once
#include <QList>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <functional>

// A read-only list over a query for a page's grid: chosen fields of the query and values computed
// from its record, each with its title. Rows are fetched as the grid needs them, so a long list
// does not sit in memory at once.
class QueryListModel : public QSqlQueryModel {
public:
    struct Column {
        QString title; // a key of the text table (gr_…) is shown as its current text
        QString field; // a field of the query, or
        std::function<QVariant(const QSqlRecord&)> compute; // a value computed from the row
    };
    explicit QueryListModel(QList<Column> columns, QObject* parent = nullptr);

    // Shows an executed, scrollable query. Throws EDatabaseError when it failed.
    void show(QSqlQuery&& query);
    // Empties the list (a closed list, as when its page is left).
    void close();
    bool isOpen() const { return m_open; }
    // Every row fetched (for walking a short list completely).
    void fetchAll();

    // The value of a field of a row, shown or not; a row's whole record.
    QVariant field(int row, const QString& name) const;
    QSqlRecord rowRecord(int row) const;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<Column> m_columns;
    QList<int> m_sourceColumns; // per column: the query's field index, −1 when computed
    bool m_open = false;
};
