/*
 * A table model over a replaceable list of keyed rows. setRows resets the whole model, key lookup
 * is a linear scan, cells are shown as text only with doubles formatted in the default locale, and
 * column titles are kept per column in a hash.
 */
#include "ListModel.h"
#include <QLocale>

ListModel::ListModel(int columns, QObject* parent) : QAbstractTableModel(parent), m_columns(columns) {}

void ListModel::setRows(QList<Row> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ListModel::indexOf(const QVariant& key) const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].key == key) return i;
    return -1;
}

QVariant ListModel::keyAt(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows[row].key : QVariant();
}

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns) return {};
    // A row with fewer cells than columns yields an invalid cell, shown as empty text.
    const QVariant cell = m_rows[index.row()].cells.value(index.column());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        // Doubles show two decimals in the default locale, e.g. 4.2 as "4,20" under German, and
        // are right-aligned.
        if (cell.typeId() == QMetaType::Double) return QLocale().toString(cell.toDouble(), 'f', 2);
        return cell.toString();
    }
    if (role == Qt::TextAlignmentRole && cell.typeId() == QMetaType::Double)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole))
        return m_titles.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    // Only horizontal titles of existing columns are stored, for the edit or display role.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    m_titles[section] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}
