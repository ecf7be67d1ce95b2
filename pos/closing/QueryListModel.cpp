/*
 * Shows an executed query as a read-only list whose columns are either query fields or values
 * computed from the whole row. show maps each column to its field index by name, then hands the
 * query to the base model. data reads mapped columns from the base model and calls compute for the
 * rest. close hides every column until the next show.
 */
#include "QueryListModel.h"
#include "Errors.h"
#include "Texts.h"
#include <QSqlError>
#include <QSqlQuery>

QueryListModel::QueryListModel(QList<Column> columns, QObject* parent)
    : QSqlQueryModel(parent), m_columns(std::move(columns)) {}

void QueryListModel::show(QSqlQuery&& query) {
    if (query.lastError().isValid()) throw EDatabaseError(query.lastError().text());
    const QSqlRecord record = query.record();
    QList<int> sources;
    for (const Column& c : m_columns) {
        // A computed column gets -1. A named field the query lacks throws before any member
        // changes, so the list shown before stays as it was.
        const int i = c.compute ? -1 : record.indexOf(c.field);
        if (!c.compute && i < 0) throw EDatabaseError(QStringLiteral("Feld nicht gefunden: ") + c.field);
        sources << i;
    }
    // Set before setQuery so that views refreshing on the model reset already see the new mapping
    // and a non-zero columnCount.
    m_sourceColumns = sources;
    m_open = true;
    setQuery(std::move(query)); // resets the model
    // The base model's own error after taking the query. The model is already open at this point.
    if (lastError().isValid()) throw EDatabaseError(lastError().text());
}

void QueryListModel::close() {
    m_open = false;
    clear();
}

void QueryListModel::fetchAll() {
    while (canFetchMore())
        fetchMore();
}

QSqlRecord QueryListModel::rowRecord(int row) const {
    // QSqlQueryModel::record(row) reads through data(), which shows this model's columns.
    QSqlRecord r = QSqlQueryModel::record();
    for (int i = 0; i < r.count(); ++i)
        r.setValue(i, QSqlQueryModel::data(createIndex(row, i), Qt::EditRole));
    return r;
}

QVariant QueryListModel::field(int row, const QString& name) const {
    const int i = QSqlQueryModel::record().indexOf(name);
    // A name the query lacks gives an invalid QVariant instead of throwing.
    return i < 0 ? QVariant() : QSqlQueryModel::data(createIndex(row, i), Qt::EditRole);
}

int QueryListModel::columnCount(const QModelIndex& parent) const {
    // A closed list reports no columns, so a grid shows nothing even though the base model may
    // still hold rows.
    return parent.isValid() || !m_open ? 0 : int(m_columns.size());
}

QVariant QueryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= m_columns.size()) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    // Mapping lookup by column. A missing entry counts as computed, like the -1 that show stores.
    const int source = m_sourceColumns.value(index.column(), -1);
    if (source >= 0) return QSqlQueryModel::data(createIndex(index.row(), source), role);
    return m_columns[index.column()].compute(rowRecord(index.row()));
}

QVariant QueryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.size())
        return Texts::contains(m_columns[section].title) ? Texts::get(m_columns[section].title)
                                                         : m_columns[section].title;
    return QSqlQueryModel::headerData(section, orientation, role);
}
