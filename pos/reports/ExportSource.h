#pragma once
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

class QAbstractItemModel;

// How a column's values are written. Auto decides by each value: whole numbers, decimal numbers,
// dates and times (also the ISO texts the database keeps them as), Booleans, text.
enum class ExportKind { Auto, Text, Integer, Number, Currency, Date, DateTime, Time, Boolean };

struct ExportColumn {
    QString title;
    ExportKind kind = ExportKind::Auto;
    int decimals = 2; // of Number and Currency
};

// The rows of a list to export, read once from the first row on.
class ExportSource {
public:
    virtual ~ExportSource() = default;
    virtual QList<ExportColumn> columns() const = 0;
    // Moves to the next row; false after the last.
    virtual bool next() = 0;
    virtual QVariant value(int column) const = 0;
};

// The rows of an executed query (not owned). A scrollable query is read from its first row, so a list's
// query can be exported again; a forward-only one from where it stands (right after exec, the first
// row). Columns are the query's fields; kinds given by field name override Auto.
class SqlExportSource : public ExportSource {
public:
    explicit SqlExportSource(QSqlQuery& query, const QList<std::pair<QString, ExportKind>>& kinds = {});
    QList<ExportColumn> columns() const override { return m_columns; }
    bool next() override { return m_query.next(); }
    QVariant value(int column) const override { return m_query.value(column); }

private:
    QSqlQuery& m_query;
    QList<ExportColumn> m_columns;
};

// The rows of a list's model (a grid's columns as shown). Titles are the horizontal header texts;
// values the edit role (the unformatted value), else the display role. Only the given columns, in
// their order; all when empty. A model that fetches lazily is fetched completely first.
class ModelExportSource : public ExportSource {
public:
    explicit ModelExportSource(QAbstractItemModel& model, QList<int> modelColumns = {});
    QList<ExportColumn> columns() const override { return m_columns; }
    void setKind(int column, ExportKind kind, int decimals = 2);
    bool next() override;
    QVariant value(int column) const override;

private:
    QAbstractItemModel& m_model;
    QList<int> m_modelColumns;
    QList<ExportColumn> m_columns;
    int m_row = -1;
};
