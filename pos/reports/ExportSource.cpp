/*
 * Turns an executed SQL query or an item model into the ExportSource interface, so the export
 * reads either one row by row. Each source works out its column list once, in its constructor, and
 * then hands out values for the current row.
 */
#include "ExportSource.h"
#include <QAbstractItemModel>
#include <QSqlField>
#include <QSqlRecord>

SqlExportSource::SqlExportSource(QSqlQuery& query, const QList<std::pair<QString, ExportKind>>& kinds)
    : m_query(query) {
    // A scrollable query is rewound to before its first row, so the first next() lands on row one.
    // A forward-only query cannot seek, so it is read from where it stands.
    if (!m_query.isForwardOnly()) m_query.seek(QSql::BeforeFirstRow);
    const QSqlRecord record = m_query.record();
    for (int i = 0; i < record.count(); ++i) {
        ExportColumn column{record.fieldName(i)};
        // Names are matched without regard to case. When several entries name the same field, the
        // last one wins.
        for (const auto& [name, kind] : kinds)
            if (name.compare(column.title, Qt::CaseInsensitive) == 0) column.kind = kind;
        m_columns << column;
    }
}

ModelExportSource::ModelExportSource(QAbstractItemModel& model, QList<int> modelColumns)
    : m_model(model), m_modelColumns(std::move(modelColumns)) {
    // Every row is fetched first, because next() stops at rowCount() and would otherwise miss rows
    // the model has not loaded yet.
    while (m_model.canFetchMore(QModelIndex()))
        m_model.fetchMore(QModelIndex());
    if (m_modelColumns.isEmpty())
        for (int c = 0; c < m_model.columnCount(); ++c)
            m_modelColumns << c;
    for (int c : m_modelColumns)
        m_columns << ExportColumn{m_model.headerData(c, Qt::Horizontal).toString()};
}

// Here column is the position among the exported columns, not the model column it shows.
void ModelExportSource::setKind(int column, ExportKind kind, int decimals) {
    m_columns[column].kind = kind;
    m_columns[column].decimals = decimals;
}

bool ModelExportSource::next() {
    // m_row starts at −1, so the first call moves to row 0. With 3 rows, the calls return true for
    // rows 0, 1 and 2, and false when m_row reaches 3.
    return ++m_row < m_model.rowCount();
}

QVariant ModelExportSource::value(int column) const {
    const QModelIndex index = m_model.index(m_row, m_modelColumns.at(column));
    const QVariant edit = m_model.data(index, Qt::EditRole);
    return edit.isValid() ? edit : m_model.data(index, Qt::DisplayRole);
}
