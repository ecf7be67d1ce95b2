/*
 * Builds the table objects of the three room panels from the database and keeps them in step with
 * it. BuildFloorPlan clears every slot, reads kinds, rows and amounts through
 * Tdm_tischeverwaltung, and creates one ttisch per usable row via makeObject, which wires that
 * object's signals to the plan. A timer started in the constructor calls refreshFromOtherTills to
 * update amounts and held-elsewhere marks. Presses, hovers, arrow keys and the context menu set
 * m_current, and openCurrentTable, tischLoeschenClick and nameClick act on that number. m_fixed
 * chooses between opening tables and dragging them, and each add, move or removal refits the
 * affected panel's minimum size.
 */
#include "FloorPlan.h"
#include "AppState.h"
#include "DbHelpers.h"
#include "Errors.h"
#include "KindPictures.h"
#include "Prompter.h"
#include "RoomPictures.h"
#include "Sql.h"
#include "TableClaims.h"
#include "Tdm_datenbank.h"
#include "Tfrm_tischerzeugen.h"
#include "ttisch.h"
#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolTip>

namespace {
// Shared by every FloorPlan instance; while empty, handleError falls back to the prompter message.
std::function<void(const std::exception&)> g_errorHandler;

QString currency() {
    return AppState::instance().CurrencySymbol;
}
} // namespace

void FloorPlan::setErrorHandler(std::function<void(const std::exception&)> handler) {
    g_errorHandler = std::move(handler);
}

void FloorPlan::handleError(const std::exception& error) {
    // A set handler replaces the default message entirely.
    if (g_errorHandler) return g_errorHandler(error);
    Prompter::instance().message(errorClassName(error) + QLatin1Char('\r') + errorMessage(error));
}

FloorPlan::FloorPlan(QWidget* mainWindow, std::array<QWidget*, 3> roomPanels, WindowSettings& settings,
                     QObject* parent)
    : QObject(parent), m_mainWindow(mainWindow), m_rooms(roomPanels), m_settings(settings) {
    // Panel k holds room k+1. A null panel gets no filter and no picture, so its m_pictures entry
    // stays null, which roomPicture returns and LoadRoomPictures skips.
    for (int k = 0; k < 3; ++k) {
        QWidget* panel = m_rooms[k];
        if (!panel) continue;
        panel->setMouseTracking(true);
        panel->installEventFilter(this);
        m_pictures[k] = new RoomPicture(k + 1, panel, m_settings);
        // Moving a room picture can change what the panel must hold, so the panel is refitted.
        connect(m_pictures[k], &RoomPicture::moved, this, [this, panel] { fitRoom(panel); });
    }
    m_menu = new QMenu(mainWindow);
    m_menu->setObjectName(QStringLiteral("pm_tisch"));
    m_menu->addSeparator();
    // The menu actions read m_current when they run, so whoever opens the menu must set it first,
    // as onContextMenu does.
    QAction* del = m_menu->addAction(QStringLiteral("Tisch löschen"), this, &FloorPlan::tischLoeschenClick);
    del->setObjectName(QStringLiteral("mi_tischloeschen"));
    m_menu->addSeparator();
    QAction* name = m_menu->addAction(QStringLiteral("Name"), this, &FloorPlan::nameClick);
    name->setObjectName(QStringLiteral("mi_name"));

    // Parented to this and started at once, so refreshes run even before BuildFloorPlan; with
    // empty slots they only read.
    m_refresh = new QTimer(this);
    m_refresh->setInterval(RefreshMilliseconds);
    connect(m_refresh, &QTimer::timeout, this, &FloorPlan::refreshFromOtherTills);
    m_refresh->start();
}

// m_slots holds QPointers, so objects already destroyed with their panel read as null here and are
// skipped.
FloorPlan::~FloorPlan() {
    // Objects of rooms 1–3 belong to their panels; objects of other rooms have no parent.
    for (auto& slot : m_slots)
        if (slot && !slot->parentWidget()) delete slot.data();
}

RoomPicture* FloorPlan::roomPicture(int room) const {
    return room >= 1 && room <= 3 ? m_pictures[room - 1] : nullptr;
}

ttisch* FloorPlan::objectSlot(int tableNumber) const {
    // Slots are indexed by number minus one: table 1 lives in m_slots[0].
    if (!FloorPlanRules::isTableNumber(tableNumber)) return nullptr;
    return m_slots[tableNumber - 1].data();
}

ttisch* FloorPlan::makeObject(int tableNumber, int room, int bild) {
    // Expects a valid table number, as both callers check before calling. Any object already in
    // the slot is removed first, so a slot never holds two.
    removeObject(tableNumber);
    // Rooms outside 1–3 give an object with no parent; it is never shown and is deleted by the
    // destructor.
    QWidget* panel = room >= 1 && room <= 3 ? m_rooms[room - 1] : nullptr;
    auto* object = new ttisch(tableNumber, panel);
    object->setKindPicture(bild);
    object->lbl_info2->setText(FloorPlanRules::initialAmountText(currency()));
    // Each press resets the drag flag, so the clicked handler can tell a plain tap from the end of
    // a drag.
    connect(object, &ttisch::pressed, this, [this](ttisch* o) {
        m_current = QString::number(o->tableNumber());
        m_draggedSincePress = false;
    });
    connect(object, &ttisch::hovered, this,
            [this](ttisch* o) { m_current = QString::number(o->tableNumber()); });
    connect(object, &ttisch::clicked, this, [this](ttisch* o) {
        m_current = QString::number(o->tableNumber());
        // In designer mode a tap opens nothing: it says why, unless it ended a drag.
        if (!m_fixed) {
            if (!m_draggedSincePress) showDesignerHint(o);
            return;
        }
        openCurrentTable();
    });
    connect(object, &ttisch::navigate, this, &FloorPlan::focusNext);
    connect(object, &ttisch::dragged, this, &FloorPlan::onDragged);
    connect(object, &ttisch::contextMenuRequested, this, &FloorPlan::onContextMenu);
    // A QPointer, so the slot reads null by itself if the object is destroyed elsewhere.
    m_slots[tableNumber - 1] = object;
    // A parentless widget would appear as a top-level window, so only objects placed in a room are
    // shown.
    if (panel) object->show();
    return object;
}

void FloorPlan::removeObject(int tableNumber) {
    if (!FloorPlanRules::isTableNumber(tableNumber)) return;
    QPointer<ttisch>& slot = m_slots[tableNumber - 1];
    if (!slot) return;
    ttisch* object = slot.data();
    // Cleared before the deferred deletion, so objectSlot no longer returns the object meanwhile.
    slot.clear();
    // Hidden first because fitRoom skips hidden children; the panel's extent is then computed
    // without this object.
    object->hide();
    fitRoom(object->parentWidget());
    // The object may be inside one of its own event handlers (long press, context menu).
    object->deleteLater();
}

void FloorPlan::clearObjects() {
    // Goes through every possible number; empty slots return early in removeObject.
    for (int n = FloorPlanRules::MinTableNumber; n <= FloorPlanRules::MaxTableNumber; ++n)
        removeObject(n);
}

void FloorPlan::showAmount(ttisch* object, double amount) {
    object->lbl_info2->setText(FloorPlanRules::formatAmount(amount, currency()));
    // A sum of cent amounts can miss 0 by a rounding residue; what shows as 0.00 is free.
    object->setOccupied(RoundToCents(amount) != 0.0);
}

void FloorPlan::BuildFloorPlan() {
    clearObjects();
    Tdm_tischeverwaltung dm;
    // QHash::insert replaces an existing key, so with duplicate ID_TypNr the last kind read wins.
    QHash<int, ObjectKind> kinds;
    for (const ObjectKind& k : dm.kinds())
        kinds.insert(k.ID_TypNr, k);
    // Errors while reading the amounts leave the objects with their initial amount text.
    std::vector<double> amounts;
    // On failure amounts stays empty, which the per-row check below uses to keep the initial text.
    try {
        amounts = dm.TableAmounts(AppState::instance().RoundingMode);
    } catch (const std::exception&) {
    }

    for (const FloorObjectRow& row : dm.objects()) {
        const auto kind = kinds.constFind(row.ID_TypNr);
        if (kind == kinds.constEnd()) {
            // One message per row whose kind is missing; the row gets no object.
            Prompter::instance().message(QStringLiteral("Tabletype not found!"));
            continue;
        }
        // Rows whose kind has a picture number outside 1..KindPictures::Count are skipped without
        // a message.
        if (kind->Bild < 1 || kind->Bild > KindPictures::Count) continue;
        if (!FloorPlanRules::isTableNumber(row.Tischnummer)) continue; // no slot to hold it
        ttisch* object = makeObject(row.Tischnummer, row.Ort, kind->Bild);
        object->move(FloorPlanRules::shownPosition(row.XPosition),
                     FloorPlanRules::shownPosition(row.YPosition));
        object->setTitle(row.Titel);
        object->lbl_guthaben->setVisible(row.GuthabenAktiv > 0);
        if (row.GuthabenAktiv > 0) object->lbl_guthaben->setText(FloorPlanRules::formatCredit(row.Guthaben));
        // amounts is indexed by the table number itself (table 5 reads amounts[5]), unlike
        // m_slots, which uses number minus one.
        if (!amounts.empty()) showAmount(object, amounts[row.Tischnummer]);
    }
    // Panels are fitted once, after every object has been placed.
    fitRooms();
}

void FloorPlan::RefreshTableObject(int tableNumber) {
    Tdm_tischeverwaltung dm;
    // The database work runs even when no object exists for the number; only the display step
    // depends on the slot.
    dm.markAllForSettlement(tableNumber);
    const double amount = dm.TableAmount(tableNumber);
    if (ttisch* object = objectSlot(tableNumber)) showAmount(object, amount);
}

void FloorPlan::LoadRoomPictures() {
    for (RoomPicture* picture : m_pictures) {
        if (!picture) continue;
        try {
            // A picture that fails to load is hidden, so the following fitRooms no longer counts
            // its size.
            picture->load();
        } catch (const std::exception&) {
            picture->hide();
        }
    }
    fitRooms();
}

void FloorPlan::fitRoom(QWidget* panel) {
    if (!panel) return;
    QList<QRect> contents;
    for (const QObject* child : panel->children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        // Only visible ttisch and RoomPicture children count; other child widgets of the panel do
        // not affect the minimum size.
        if (w && !w->isHidden() && (qobject_cast<const ttisch*>(w) || qobject_cast<const RoomPicture*>(w)))
            contents << w->geometry();
    }
    panel->setMinimumSize(FloorPlanRules::roomExtent(contents));
}

void FloorPlan::fitRooms() {
    for (QWidget* panel : m_rooms)
        fitRoom(panel);
}

void FloorPlan::setPositionsFixed(bool fixed) {
    // The early return also ends the loop between the switch's toggled signal and setChecked,
    // which are connected both ways in createFixSwitch.
    if (m_fixed == fixed) return;
    m_fixed = fixed;
    Q_EMIT positionsFixedChanged(fixed);
}

QCheckBox* FloorPlan::createFixSwitch(QWidget* parent) {
    auto* sw = new QCheckBox(QStringLiteral("Tischposition fixieren"), parent);
    sw->setObjectName(QStringLiteral("sw_fixieren"));
    // Large enough for a finger; red while fixed, the state in which orders can be taken.
    sw->setStyleSheet(
        QStringLiteral("QCheckBox { padding: 6px; border-radius: 4px; background: rgb(200,200,200); }"
                       "QCheckBox:checked { background: rgb(220,0,0); color: white; }"
                       "QCheckBox::indicator { width: 24px; height: 24px; }"));
    sw->setChecked(m_fixed);
    connect(sw, &QCheckBox::toggled, this, &FloorPlan::setPositionsFixed);
    // Keeps the switch right when setPositionsFixed is called from elsewhere; setChecked with an
    // unchanged state emits no toggled.
    connect(this, &FloorPlan::positionsFixedChanged, sw, &QCheckBox::setChecked);
    return sw;
}

QList<ObjectPlacement> FloorPlan::placements() const {
    QList<ObjectPlacement> list;
    // Ascending table number order; empty slots are left out.
    for (int n = FloorPlanRules::MinTableNumber; n <= FloorPlanRules::MaxTableNumber; ++n)
        if (const ttisch* object = m_slots[n - 1].data())
            list << ObjectPlacement{n, object->x(), object->y()};
    return list;
}

void FloorPlan::setTableOpener(std::function<void(int, const QString&)> opener) {
    m_opener = std::move(opener);
}

void FloorPlan::newTable(int activePageIndex) {
    // Pages 0–2 are the rooms 1–3; any other page only gets the message.
    if (activePageIndex < 0 || activePageIndex > 2) {
        Prompter::instance().message(QStringLiteral("To add a table or object you must first select a "
                                                    "place\rwhere you can add the table or object!"));
        return;
    }
    creationDialog()->openForRoom(activePageIndex + 1);
}

void FloorPlan::showPage(int pageIndex) {
    // Never creates the dialog; only an existing one is moved to the shown room.
    if (m_creation && pageIndex >= 0 && pageIndex <= 2) m_creation->setRoom(pageIndex + 1);
}

QRect FloorPlan::shownPart(const QWidget* room) {
    if (!room || !room->parentWidget()) return {};
    const QWidget* view = room->parentWidget();
    // Example: a view of 800×600 scrolled so that room point (200,100) is at its top-left gives
    // (200,100, 800×600), cut to the room's own rect. Without a parent view the result is an
    // invalid QRect, which addNewObject tests.
    return QRect(room->mapFrom(view, QPoint(0, 0)), view->size()) & room->rect();
}

Tfrm_tischerzeugen* FloorPlan::creationDialog() {
    // Created on first use; since m_creation is a QPointer, a dialog that was deleted is replaced
    // by a new one on the next call.
    if (!m_creation) m_creation = new Tfrm_tischerzeugen(*this, m_mainWindow);
    return m_creation;
}

ttisch* FloorPlan::addNewObject(int tableNumber, int room, const ObjectKind& kind) {
    // An invalid number creates nothing and returns null.
    if (!FloorPlanRules::isTableNumber(tableNumber)) return nullptr;
    ttisch* object = makeObject(tableNumber, room, kind.Bild);
    object->setTitle(kind.Bezeichnung);
    showAmount(object, 0.0);
    if (QWidget* panel = object->parentWidget()) {
        QList<QRect> taken;
        // Only other visible table objects count as taken; room pictures may be covered.
        for (const QObject* child : panel->children())
            if (const auto* other = qobject_cast<const ttisch*>(child);
                other && other != object && !other->isHidden())
                taken << other->geometry();
        const QRect shown = shownPart(panel);
        const QSize bounds = m_mainWindow ? m_mainWindow->size() : QSize();
        // Without a scroll view the main window's size bounds the search for a place.
        object->move(FloorPlanRules::placeForNewObject(taken, shown.isValid() ? shown.size() : bounds));
    }
    fitRoom(object->parentWidget());
    return object;
}

namespace {
bool databaseOpen() {
    // Short-circuit: instance() is only reached when exists() is true.
    return Tdm_datenbank::exists() && Tdm_datenbank::instance().isConnected();
}

// While the table is open its claim is renewed; it is given back however the window ends.
class HeldTable {
public:
    // The claim is renewed on a timer while this lives and released in the destructor, which also
    // runs during stack unwinding.
    explicit HeldTable(int table) : m_table(table) {
        m_renew.setInterval(TableClaims::RenewMilliseconds);
        // The table number is captured by value; the connection ends when the member timer is
        // destroyed.
        QObject::connect(&m_renew, &QTimer::timeout, [table] {
            try {
                if (databaseOpen()) TableClaims(Tdm_datenbank::instance().db()).renew(table);
            } catch (const std::exception&) {
                // the next renewal tries again; the claim lasts longer than two intervals
            }
        });
        m_renew.start();
    }
    ~HeldTable() {
        m_renew.stop();
        try {
            if (databaseOpen()) TableClaims(Tdm_datenbank::instance().db()).release(m_table);
        } catch (const std::exception&) {
            // an unreleased claim expires by itself
        }
    }

private:
    int m_table;
    // Held by value with no parent, so it lives and stops exactly with the HeldTable.
    QTimer m_renew;
};
} // namespace

void FloorPlan::openCurrentTable() {
    // Checked again because the slot can be called directly, not only from a click.
    if (!m_fixed) return;
    try {
        Tdm_tischeverwaltung dm;
        const auto n = dm.prepareOpening(m_current);
        // An empty result means there is nothing to open.
        if (!n) return;
        {
            // The inner block makes the claim end as soon as the opener returns (or throws),
            // before the amount is refreshed.
            const HeldTable held(*n);
            const ttisch* object = objectSlot(*n);
            const QString title = object ? object->title() : QString();
            if (m_opener) m_opener(*n, title);
        }
        // After the sale window closes, the table's amount and colour are read again.
        RefreshTableObject(*n);
    } catch (const std::exception& e) {
        handleError(e);
    }
}

void FloorPlan::refreshFromOtherTills() {
    if (!databaseOpen()) return;
    try {
        QSqlDatabase db = Tdm_datenbank::instance().db();
        // SQLite counts the commits of other connections: nothing new, nothing to read — but now and
        // then the claims are read anyway, since one that expires changes no data.
        if (db.driverName() == QLatin1String("QSQLITE")) {
            const qint64 version = Sql::scalar(db, QStringLiteral("PRAGMA data_version")).toLongLong();
            // Example: starting from m_seenDataVersion −1, the first round always reads. After
            // that, unchanged rounds 1–9 return early and the tenth reads and resets the counter,
            // so at 3000 ms a quiet database is still read about every 30 s. Other drivers read
            // every round.
            if (version == m_seenDataVersion && ++m_quietRounds < 10) return;
            m_seenDataVersion = version;
            m_quietRounds = 0;
        }
        Tdm_tischeverwaltung tables(db);
        const std::vector<double> amounts = tables.TableAmounts(AppState::instance().RoundingMode);
        const QSet<int> held = TableClaims(db).heldElsewhere();
        for (int n = FloorPlanRules::MinTableNumber; n <= FloorPlanRules::MaxTableNumber; ++n) {
            ttisch* object = objectSlot(n);
            if (!object) continue;
            // Unlike BuildFloorPlan, the index is bounds-checked against the list read.
            if (n < int(amounts.size())) showAmount(object, amounts[n]);
            // Set on every round, so the mark disappears once another till's claim is gone.
            object->setHeldElsewhere(held.contains(n));
        }
    } catch (const std::exception&) {
        // a busy or vanished database: the next round tries again
    }
}

void FloorPlan::tischLoeschenClick() {
    try {
        Tdm_tischeverwaltung dm;
        const QString number = m_current;
        // deleteTable asks whether the object shows as occupied, which reflects the amount last
        // passed to showAmount.
        const auto outcome = dm.deleteTable(number, [this](int n) {
            const ttisch* object = objectSlot(n);
            return object && object->occupied();
        });
        // The object is removed only when the row was actually deleted.
        if (outcome == Tdm_tischeverwaltung::DeleteOutcome::Deleted) removeObject(number.trimmed().toInt());
    } catch (const std::exception& e) {
        handleError(e);
    }
    // The current number is cleared on success and on error alike.
    m_current.clear();
}

void FloorPlan::nameClick() {
    try {
        Tdm_tischeverwaltung dm;
        const QString number = m_current;
        // A title comes back only when a rename took place; otherwise the object keeps its title.
        if (const auto titel = dm.renameTable(number)) {
            if (ttisch* object = objectSlot(number.trimmed().toInt())) {
                object->setTitle(*titel);
            }
        }
    } catch (const std::exception& e) {
        handleError(e);
    }
    m_current.clear();
}

void FloorPlan::onDragged(ttisch* object, const QPoint& delta) {
    if (m_fixed) return;
    // Any non-zero movement counts as a drag, so the click that ends it shows no designer hint.
    if (!delta.isNull()) m_draggedSincePress = true;
    const QSize bounds = m_mainWindow ? m_mainWindow->size() : QSize();
    // A dragged object stays whole inside the part of its room shown on screen.
    QWidget* room = object->parentWidget();
    object->move(FloorPlanRules::clampDraggedObject(object->pos() + delta, bounds, shownPart(room)));
    fitRoom(room);
}

QString FloorPlan::designerHint() {
    return QStringLiteral(
        "Tischpositionen sind nicht fixiert: zum Bonieren links unten \"Tischposition fixieren\" "
        "einschalten.\nTable positions are not fixed: switch on \"Fix table positions\" to take "
        "orders.");
}

void FloorPlan::showDesignerHint(ttisch* object) {
    // The tooltip appears at the object's lower-left corner.
    QToolTip::showText(object->mapToGlobal(QPoint(0, object->height())), designerHint(), object);
}

void FloorPlan::focusNext(ttisch* from, Qt::Key direction) {
    QWidget* room = from->parentWidget();
    if (!room) return;
    const QPoint here = from->geometry().center();
    ttisch* best = nullptr;
    // Lower scores are better; a tie keeps the object found first, since only a strictly lower
    // score replaces it.
    long bestScore = 0;
    for (QObject* child : room->children()) {
        auto* o = qobject_cast<ttisch*>(child);
        if (!o || o == from || o->isHidden()) continue;
        const QPoint d = o->geometry().center() - here;
        // Along the key's direction only; straight ahead counts more than off to the side.
        int ahead = 0, aside = 0;
        switch (direction) {
        case Qt::Key_Right:
            ahead = d.x(), aside = d.y();
            break;
        case Qt::Key_Left:
            ahead = -d.x(), aside = d.y();
            break;
        case Qt::Key_Down:
            ahead = d.y(), aside = d.x();
            break;
        case Qt::Key_Up:
            ahead = -d.y(), aside = d.x();
            break;
        default:
            // Any other key ends the whole search without moving focus.
            return;
        }
        if (ahead <= 0) continue;
        // Example for Key_Right: an object 100 px ahead and 20 px aside scores 100 + 60 = 160. One
        // 150 px straight ahead scores 150 and wins.
        const long score = long(ahead) + 3L * std::abs(aside);
        if (!best || score < bestScore) {
            best = o;
            bestScore = score;
        }
    }
    if (!best) return;
    best->setFocus(Qt::OtherFocusReason);
    // The current number follows the focus, so later menu commands act on the focused object.
    m_current = QString::number(best->tableNumber());
    // Scrolled into view when the room scrolls.
    if (auto* scroll =
            room->parentWidget() ? qobject_cast<QScrollArea*>(room->parentWidget()->parentWidget()) : nullptr)
        scroll->ensureWidgetVisible(best);
}

void FloorPlan::onContextMenu(ttisch* object, const QPoint& globalPos) {
    // Set before the popup, since the menu actions act on m_current.
    m_current = QString::number(object->tableNumber());
    m_menu->popup(globalPos);
}

bool FloorPlan::eventFilter(QObject* watched, QEvent* event) {
    // Moving over the bare room panel without the left button forgets the current table.
    if (event->type() == QEvent::MouseMove && !m_menu->isVisible()) {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (!(me->buttons() & Qt::LeftButton)) {
            for (QWidget* panel : m_rooms)
                if (watched == panel) m_current.clear();
        }
    }
    // Never consumes an event; the panels still receive all their events.
    return QObject::eventFilter(watched, event);
}
