/*
 * Shows a table's booked positions in a read-only grid and feeds taps back into the position list.
 * PositionsModel reads every row straight from the shared TablePositions and does a full model
 * reset whenever that list reports rowsReset. PositionsGrid owns the model, forwards header taps
 * as sort requests and row taps as the new current index, and after each reset selects and scrolls
 * to the list's current row. Column widths and row height come only from the font and header
 * titles, so they are refitted on font changes and header edits.
 */
#include "PositionsGrid.h"
#include "AppState.h"
#include "TablePositions.h"
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QLocale>

PositionsModel::PositionsModel(TablePositions& positions, QObject* parent)
    : QAbstractTableModel(parent),
      m_positions(positions), m_titles{QStringLiteral("Zeit"),    QStringLiteral("M"),
                                       QStringLiteral("Artikel"), QStringLiteral("Abr"),
                                       QStringLiteral("Preis"),   QStringLiteral("Betrag"),
                                       QStringLiteral("EH"),      QStringLiteral("Rab."),
                                       QStringLiteral("Artikel")} {
    // Any change to the list is shown as a full reset, never as row inserts or moves, so views
    // drop all cached rows and the grid's modelReset handler reselects the current row.
    connect(&positions, &TablePositions::rowsReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int PositionsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_positions.rows().size());
}

int PositionsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(TablePositions::ColumnCount);
}

QVariant PositionsModel::data(const QModelIndex& index, int role) const {
    // Guards against views asking for a row the list no longer has; they get an empty value.
    if (!index.isValid() || index.row() >= m_positions.rows().size()) return {};
    const Position& p = m_positions.rows().at(index.row());
    // The default locale formats quantities and amounts, so separators follow the system settings.
    const QLocale locale;
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case TablePositions::Zeit:
            return p.ZeitStempel.toString(QStringLiteral("hh:mm"));
        case TablePositions::Menge:
            return locale.toString(p.Menge);
        case TablePositions::ArtikelName:
            return p.ArtikelName;
        case TablePositions::Abr:
            return markText(p);
        case TablePositions::Preis:
            return locale.toString(p.Preis, 'f', 2);
        case TablePositions::Betrag:
            // The amount is computed at display time with the app-wide rounding mode, so changing
            // that mode changes the shown amounts on the next repaint.
            return locale.toString(p.Betrag(AppState::instance().RoundingMode), 'f', 2);
        case TablePositions::Einheit:
            return p.Einheit;
        case TablePositions::Rabatt:
            return locale.toString(p.Rabatt);
        case TablePositions::Artikel:
            return p.Artikel;
        default:
            return {};
        }
    }
    // Positions marked "N" get a bold article name; every other column and mark keeps the view's
    // font.
    if (role == Qt::FontRole && index.column() == TablePositions::ArtikelName &&
        p.Markierung == QLatin1String("N")) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    // Numeric columns align right so decimals line up, and the mark is centred; other columns use
    // the view's default alignment.
    if (role == Qt::TextAlignmentRole) {
        if (index.column() == TablePositions::Preis || index.column() == TablePositions::Betrag ||
            index.column() == TablePositions::Menge)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (index.column() == TablePositions::Abr) return int(Qt::AlignCenter);
    }
    return {};
}

// Example: Menge 3 and MengeAbrechnen 3 show the check mark, MengeAbrechnen 2 shows "2", and a
// position that is not billed shows nothing.
QString PositionsModel::markText(const Position& p) {
    if (!p.WirdAbgerechnet()) return QString();
    if (p.MengeAbrechnen == p.Menge) return checkMark();
    return QLocale().toString(p.MengeAbrechnen);
}

QVariant PositionsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display titles come from m_titles; sections outside its range and vertical
    // or other roles fall back to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_titles.size())
        return m_titles.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool PositionsModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                   int role) {
    // Only horizontal EditRole edits within the title list are taken; anything else returns false
    // and changes nothing.
    if (orientation != Qt::Horizontal || role != Qt::EditRole || section < 0 || section >= m_titles.size())
        return false;
    m_titles[section] = value.toString();
    // The grid listens for this signal to refit its column widths to the new title.
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

PositionsGrid::PositionsGrid(TablePositions& positions, QWidget* parent)
    : QTableView(parent), m_positions(positions), m_model(new PositionsModel(positions, this)) {
    setObjectName(QStringLiteral("gr_barverkauf"));
    setAccessibleName(QStringLiteral("gr_barverkauf"));
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setStyleSheet(QStringLiteral("QTableView { background: black; alternate-background-color: rgb(40,40,40); "
                                 "color: yellow; selection-background-color: rgb(0,90,180); "
                                 "selection-color: white; gridline-color: rgb(70,70,70); }"));
    verticalHeader()->hide();
    // Row heights and column widths follow the font, never the rows: a table of hundreds of
    // positions opens as fast as a table of two.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The article name takes whatever width the fixed columns leave, so the grid fills its width
    // without scrolling sideways.
    horizontalHeader()->setSectionResizeMode(TablePositions::ArtikelName, QHeaderView::Stretch);
    fitToFont();
    // The quantity, the mark and the amount of that quantity are what the booking bills; the unit
    // price stays with the other details.
    for (int hidden :
         {TablePositions::Preis, TablePositions::Einheit, TablePositions::Rabatt, TablePositions::Artikel})
        setColumnHidden(hidden, true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { m_positions.sortBy(TablePositions::Column(section)); });
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { m_positions.setCurrentIndex(index.row()); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // The row is made current before the signal goes out, so handlers of rowDoubleClicked act
        // on the row that was tapped.
        m_positions.setCurrentIndex(index.row());
        Q_EMIT rowDoubleClicked();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &PositionsGrid::showCurrent);
    // Translated titles may be wider than the design ones.
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, &PositionsGrid::fitToFont);
}

void PositionsGrid::fitToFont() {
    const QFontMetrics fm(font());
    // For example, a font 16 pixels high gives rows 28 pixels high.
    verticalHeader()->setDefaultSectionSize(fm.height() + 12); // roomy enough to hit a row
    setColumnWidth(TablePositions::Zeit, fm.horizontalAdvance(QStringLiteral("00:00")) + 16);
    // Quantity and mark columns take the wider of their title and a sample value, plus 16 pixels
    // of padding, so a translated title is never cut off.
    setColumnWidth(
        TablePositions::Menge,
        std::max(fm.horizontalAdvance(
                     m_model->headerData(TablePositions::Menge, Qt::Horizontal, Qt::DisplayRole).toString()),
                 fm.horizontalAdvance(QStringLiteral("-999"))) +
            16);
    setColumnWidth(
        TablePositions::Abr,
        std::max(fm.horizontalAdvance(
                     m_model->headerData(TablePositions::Abr, Qt::Horizontal, Qt::DisplayRole).toString()),
                 fm.horizontalAdvance(PositionsModel::checkMark())) +
            16);
    setColumnWidth(TablePositions::Preis, fm.horizontalAdvance(QStringLiteral("9.999,99")) + 16);
    setColumnWidth(TablePositions::Betrag, fm.horizontalAdvance(QStringLiteral("9.999,99")) + 16);
}

void PositionsGrid::changeEvent(QEvent* event) {
    // The base class applies the new font first, so fitToFont measures with the font now in
    // effect.
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitToFont();
}

void PositionsGrid::showCurrent() {
    const int row = m_positions.currentIndex();
    // A negative current index means no position is current, so any old selection is cleared.
    if (row < 0) {
        clearSelection();
        return;
    }
    selectRow(row);
    scrollTo(m_model->index(row, TablePositions::ArtikelName));
}
