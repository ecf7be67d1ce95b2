/*
 * Holds the rows of one table's positions, with a current row, an optional sort and the table
 * total, and writes every change through m_dm or Tdm_tischeverwaltung. After each write, refresh
 * reads the rows again, sorts them, finds the current row again by its Position_X, reads the total
 * and emits rowsReset and totalChanged. SaleScreen connects totalChanged to its own totals, so
 * each change here also updates the screen's tip and VAT split. Quantity steps go through
 * changeQuantity first. An earlier visit's position either gets a new row for this visit
 * (orderOneMore) or has its cancellation logged before it shrinks. Rows are ignored until open has
 * been called.
 */
#include "TablePositions.h"
#include "AppState.h"
#include "DbHelpers.h"
#include "FiscalStep.h"
#include "Logging.h"
#include "Prompter.h"
#include "SaleVisit.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "Tdm_tischeverwaltung.h"
#include <QHash>
#include <algorithm>
#include <cmath>

const QString TablePositions::kQuantityBelowMarked =
    QStringLiteral("Abrechnungsmenge darf nicht größer als Bestellmenge sein!");
const QString TablePositions::kQuantityNotZero =
    QStringLiteral("Die Menge kann nicht 0 werden. Eine Position wird mit \"Löschen\" entfernt.");

namespace {
// Value of a column for sorting: numbers and times compare as such, texts without regard to case.
int compareBy(TablePositions::Column column, const Position& a, const Position& b) {
    // A three-way compare built from operator< alone, so it serves doubles, ints and QDateTime
    // alike.
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
    case TablePositions::Zeit:
        return cmp(a.ZeitStempel, b.ZeitStempel);
    case TablePositions::Menge:
        return cmp(a.Menge, b.Menge);
    case TablePositions::ArtikelName:
        return a.ArtikelName.compare(b.ArtikelName, Qt::CaseInsensitive);
    case TablePositions::Abr:
        return cmp(a.MengeAbrechnen, b.MengeAbrechnen);
    case TablePositions::Preis:
        return cmp(a.Preis, b.Preis);
    case TablePositions::Betrag:
        return cmp(a.Betrag(0), b.Betrag(0));
    case TablePositions::Einheit:
        return a.Einheit.compare(b.Einheit, Qt::CaseInsensitive);
    case TablePositions::Rabatt:
        return cmp(a.Rabatt, b.Rabatt);
    case TablePositions::Artikel:
        return a.Artikel.compare(b.Artikel, Qt::CaseInsensitive);
    // Columns without a case compare equal, so the stable sort leaves rows in the order the
    // statement returned them.
    default:
        return 0;
    }
}
} // namespace

TablePositions::TablePositions(QSqlDatabase db, QObject* parent)
    : QObject(parent), m_dm(db), m_db(std::move(db)) {}

// Opening always starts unsorted, in the statement's order, so the first sortBy after it sorts
// ascending whatever column was chosen before.
void TablePositions::open(int table) {
    m_table = table;
    m_open = true;
    m_sorted = false;
    m_sortColumn = ArtikelName;
    m_sortOrder = Qt::AscendingOrder;
    m_current = -1;
    refresh();
}

// Both signals go out so that views and the screen's totals see an empty table with a total of 0.
void TablePositions::close() {
    m_open = false;
    m_rows.clear();
    m_current = -1;
    m_total = 0;
    Q_EMIT rowsReset();
    Q_EMIT totalChanged(m_total);
}

// A closed table stays empty; nothing is read.
void TablePositions::reopen() {
    if (m_open) refresh();
}

// The current row is kept by its Position_X, not by its index. For example, if row 7 sits at index
// 2 and is at index 4 after the reload, the current index becomes 4. If row 7 is gone, the current
// row falls back to the first row, or to -1 when the table is empty.
void TablePositions::refresh() {
    const int keep = current() ? current()->Position_X : -1;
    m_rows = m_dm.positions(m_table);
    sortRows();
    m_current = m_rows.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].Position_X == keep) m_current = i;
    // The total comes from the database's TableAmount for the table, not from a sum over the rows
    // held here.
    m_total = Tdm_tischeverwaltung(m_db).TableAmount(m_table);
    Q_EMIT rowsReset();
    Q_EMIT totalChanged(m_total);
}

void TablePositions::sortRows() {
    if (!m_sorted) return; // the statement's own order
    const Column column = m_sortColumn;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    // The compare is inverted for descending order rather than the list being reversed, so rows
    // that tie keep their relative order in both directions.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Position& a, const Position& b) {
        const int c = compareBy(column, a, b);
        return descending ? c > 0 : c < 0;
    });
}

// Returns null when there are no rows or the index is -1.
const Position* TablePositions::current() const {
    return m_current >= 0 && m_current < m_rows.size() ? &m_rows[m_current] : nullptr;
}

// An index outside the rows is ignored, and the current row stays.
void TablePositions::setCurrentIndex(int index) {
    if (index >= 0 && index < m_rows.size()) m_current = index;
}

void TablePositions::prior() {
    if (m_current > 0) --m_current;
}

void TablePositions::next() {
    if (m_current + 1 < m_rows.size()) ++m_current;
}

// Pressing the sorted column again flips its direction; any other column, or the first sort,
// starts ascending. For example, ArtikelName ascending, then ArtikelName again gives descending,
// then Menge gives ascending.
void TablePositions::sortBy(Column column) {
    if (m_sorted && m_sortColumn == column)
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        m_sortOrder = Qt::AscendingOrder;
    m_sorted = true;
    m_sortColumn = column;
    // While closed only the choice is stored, and the next open discards it again.
    if (!m_open) return;
    const int keep = current() ? current()->Position_X : -1;
    sortRows();
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].Position_X == keep) m_current = i;
    Q_EMIT rowsReset();
}

const QString TablePositions::kChangedElsewhere = QStringLiteral(
    "Die Positionen dieses Tisches wurden inzwischen an einer anderen Kasse geändert; es wurde "
    "nichts gebucht. Bitte die Positionen prüfen und nochmals versuchen.");

// Takes the lock on the table's position-number sequence and then reads the stored rows again.
// Returns true only when the counts match and every held row has a stored row with the same
// number, Artikel, Menge, MengeAbrechnen and Preis. Discount, time and other fields are not
// compared. An empty table that is also empty in storage counts as unchanged.
bool TablePositions::lockUnchanged() {
    Tdm_datenbank::LockNumberSequence(m_db, Tdm_datenbank::NumberSequence::PositionNumber, m_table);
    const QList<Position> stored = m_dm.positions(m_table);
    // Checking the count first also catches stored rows that are not held here, which the per-row
    // check below cannot see.
    if (stored.size() != m_rows.size()) return false;
    QHash<int, const Position*> byNumber;
    for (const Position& p : stored)
        byNumber.insert(p.Position_X, &p);
    return std::all_of(m_rows.begin(), m_rows.end(), [&](const Position& p) {
        const Position* s = byNumber.value(p.Position_X);
        return s && s->Artikel == p.Artikel && s->Menge == p.Menge && s->MengeAbrechnen == p.MengeAbrechnen &&
               s->Preis == p.Preis;
    });
}

int TablePositions::nextPositionNumber() {
    return m_dm.nextPositionNumber(m_table);
}

// A price level outside 1–3 falls back to 1, which selects PreisEffektiv[0]. The key decides both
// how many rows are written and the quantity each row gets. A closed table adds nothing.
void TablePositions::addArticle(const TArtikelDatenX& article, QuantityKey key, int priceLevel,
                                const SaleVisit& visit) {
    if (!m_open) return;
    const int level = priceLevel >= 1 && priceLevel <= 3 ? priceLevel : 1;
    const int count = rowsFor(key);
    const double menge = quantityFor(key);
    const TPreisDaten prices = PriceData(article, menge);

    Position p;
    p.Tischnummer = m_table;
    p.Artikel = article.Artikel;
    p.Angestellter = QStringLiteral("zanqPro");
    p.Menge = menge;
    p.MengeAbrechnen = menge;
    p.ArtikelName = article.Name_AR;
    p.Einheit = article.Einheit;
    p.IstKuechenArtikel = article.IstKuechenArtikel;
    p.IstSchankArtikel = article.IstSchankArtikel;
    p.MWSTSatz = article.MWST;
    p.Lagerfuehrung = article.Lagerfuehrung ? 1 : 0;
    p.Preis = prices.PreisEffektiv[level - 1];
    p.PreisOriginal = p.Preis;
    p.Einkaufspreis = prices.Einkaufspreis;
    // Gesamt is rounded to cents per row, from price, quantity and the position's Rabatt.
    p.Gesamt = RoundToCents(p.Preis * p.Menge * (100.0 - p.Rabatt) / 100.0);
    p.ZeitStempel = visit.visitTime;
    p.ZeitStempelString = visit.visitStamp;
    p.Markierung = QStringLiteral("N");

    // "20" and an article write twenty rows: a crash leaves all of them or none.
    Transaction t(m_db);
    // The last number written becomes the current row after the reload, so the cursor rests on the
    // newest row.
    int last = 0;
    for (int i = 0; i < count; ++i) {
        // Each row draws its own number inside the transaction, so a rollback also leaves no row
        // holding a drawn number.
        p.Position_X = m_dm.nextPositionNumber(m_table);
        m_dm.insertPosition(p);
        last = p.Position_X;
    }
    t.commit();
    refresh();
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].Position_X == last) m_current = i;
    Q_EMIT rowsReset();
}

// A check only; nothing is written. Unless Menge is 0, the new quantity must keep its sign and
// must not be 0. For example, Menge 1 with step -1 gives 0 and is refused, while Menge 2 with step
// -1 gives 1 and is allowed. A fully marked position stays fully marked. A partly marked one keeps
// its mark, which must be 0, or of the same sign and no larger in size than the new quantity.
TablePositions::QuantityChange TablePositions::changeQuantity(const Position& p, int step) {
    QuantityChange c;
    c.menge = p.Menge + step;
    // 0 would make a position that shows nothing and vanishes unseen at the next booking; past 0 an
    // order would turn into a return by accident.
    if (p.Menge != 0 && c.menge * p.Menge <= 0) {
        c.refusal = kQuantityNotZero;
        return c;
    }
    if (p.MengeAbrechnen == p.Menge) {
        c.mengeAbrechnen = c.menge; // fully marked stays fully marked
    } else {
        c.mengeAbrechnen = p.MengeAbrechnen;
        const bool within = c.mengeAbrechnen == 0 || (c.mengeAbrechnen * c.menge > 0 &&
                                                      std::fabs(c.mengeAbrechnen) <= std::fabs(c.menge));
        if (!within) {
            c.refusal = kQuantityBelowMarked;
            return c;
        }
    }
    c.allowed = true;
    return c;
}

// With no current row this returns true and changes nothing. A refusal shows its message and
// returns false. Database or log errors are only logged, and the call still returns true.
bool TablePositions::stepCurrent(int step, const SaleVisit& visit) {
    const Position* current = this->current();
    if (!current) return true;
    const Position p = *current;
    const QuantityChange c = changeQuantity(p, step);
    if (!c.allowed) {
        Prompter::instance().message(c.refusal);
        return false;
    }
    // Earlier visits are told apart here by the stamp string; deleteCurrent compares ZeitStempel
    // instead.
    const bool earlierVisit = p.ZeitStempelString != visit.visitStamp;
    try {
        // An earlier visit's position that grows is left as it was, and a new row for this visit
        // is written instead. For example, Menge 2 from an earlier visit plus one gives a new row
        // with Menge 1, while minus one logs -1 and sets Menge to 1.
        if (earlierVisit && std::fabs(c.menge) > std::fabs(p.Menge)) {
            orderOneMore(p, step, visit);
            return true;
        }
        // One unit less of what an earlier visit ordered: the order log learns of it first; when
        // that fails the position keeps its quantity.
        FiscalStep& fiscal = FiscalStep::instance();
        if (earlierVisit && fiscal.logsOrders())
            fiscal.logCancelledOrder(m_table, OrderLine{c.menge - p.Menge, p.ArtikelName, p.Preis});
        // Quantity and mark change together: a crash between them would bill another quantity.
        Transaction t(m_db);
        m_dm.setQuantity(m_table, p.Position_X, c.menge);
        if (c.mengeAbrechnen != p.MengeAbrechnen)
            m_dm.setMarkedQuantity(m_table, p.Position_X, c.mengeAbrechnen);
        t.commit();
        refresh();
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "quantity not changed:" << e.what();
    }
    return true;
}

// The copy takes the step as its quantity. It is marked only when the original was fully marked,
// has its picture file and Erledigt cleared, carries this visit's time, and becomes the current
// row after the reload.
void TablePositions::orderOneMore(const Position& p, int step, const SaleVisit& visit) {
    Position more = p;
    more.Menge = step;
    more.MengeAbrechnen = p.MengeAbrechnen == p.Menge ? step : 0;
    more.Gesamt = RoundToCents(more.Preis * more.Menge * (100.0 - more.Rabatt) / 100.0);
    more.ZeitStempel = visit.visitTime;
    more.ZeitStempelString = visit.visitStamp;
    more.Erledigt = 0;
    more.Markierung = QStringLiteral("N");
    more.Bilddatei.clear();
    Transaction t(m_db);
    more.Position_X = m_dm.nextPositionNumber(m_table);
    m_dm.insertPosition(more);
    t.commit();
    refresh();
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].Position_X == more.Position_X) m_current = i;
    Q_EMIT rowsReset();
}

bool TablePositions::increase(const SaleVisit& visit) {
    return stepCurrent(1, visit);
}

bool TablePositions::decrease(const SaleVisit& visit) {
    return stepCurrent(-1, visit);
}

// Marking sets the marked quantity to the whole Menge.
void TablePositions::markCurrent() {
    const Position* p = current();
    if (!p) return;
    try {
        m_dm.setMarkedQuantity(m_table, p->Position_X, p->Menge);
        refresh();
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "position not marked:" << e.what();
    }
}

void TablePositions::unmarkCurrent() {
    const Position* p = current();
    if (!p) return;
    try {
        m_dm.setMarkedQuantity(m_table, p->Position_X, 0);
        refresh();
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "position not unmarked:" << e.what();
    }
}

void TablePositions::toggleCurrent() {
    const Position* p = current();
    if (!p) return;
    // WirdAbgerechnet decides which way the toggle goes.
    if (p->WirdAbgerechnet())
        unmarkCurrent();
    else
        markCurrent();
}

// Marks through Tdm_tischeverwaltung, the same call SaleScreen::show uses, instead of through
// m_dm.
void TablePositions::markAll() {
    if (!m_open) return;
    Tdm_tischeverwaltung(m_db).markAllForSettlement(m_table);
    refresh();
}

void TablePositions::markNothing() {
    if (!m_open) return;
    m_dm.markNothing(m_table);
    refresh();
}

// With no rows nothing is written. A discount typed before the first article therefore reaches the
// table only when it is applied again after rows exist, as SaleScreen::articleClick does.
void TablePositions::applyDiscount(double percent) {
    if (!m_open || m_rows.isEmpty()) return;
    m_dm.setDiscount(m_table, percent);
    refresh();
}

void TablePositions::removeSettledQuantities() {
    if (!m_open || m_rows.isEmpty()) return;
    m_dm.removeSettledQuantities(m_table);
    refresh();
}

bool TablePositions::deleteCurrent(const SaleVisit& visit) {
    const Position* current = this->current();
    if (!current) return false;
    const Position p = *current;
    // A failed audit entry is only logged, and the deletion still goes ahead.
    try {
        Tdm_datenbank::instance().audit((QStringLiteral("Artikel Gastrokasse ") + p.Artikel +
                                         QStringLiteral("/Tisch ") + QString::number(m_table))
                                            .left(150));
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "audit entry of a deletion not written:" << e.what();
    }
    try {
        FiscalStep& fiscal = FiscalStep::instance();
        // A position of an earlier visit was logged as ordered then; its deletion is logged too.
        if (fiscal.logsOrders() && p.ZeitStempel != visit.visitTime)
            fiscal.logCancelledOrder(m_table, OrderLine{-p.Menge, p.ArtikelName, p.Preis});
        m_dm.deletePosition(m_table, p.Position_X);
        refresh();
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "position not deleted:" << e.what();
        return false;
    }
    return true;
}

void TablePositions::setPictureFile(int positionX, const QString& bilddatei) {
    m_dm.setPictureFile(m_table, positionX, bilddatei);
    refresh();
}
