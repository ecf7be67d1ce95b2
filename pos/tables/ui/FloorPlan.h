#pragma once
#include "FloorPlanRules.h"
#include "Tdm_tischeverwaltung.h"
#include <QList>
#include <QObject>
#include <QPointer>
#include <array>
#include <exception>
#include <functional>

class QCheckBox;
class QMenu;
class QTimer;
class QWidget;
class RoomPicture;
class Tfrm_tischerzeugen;
class WindowSettings;
class ttisch;

// The floor plan on the three room pages of the main window: one object per row of
// GastroObjekte in ObjectSlots, their amounts and colours, opening a table, the context menu
// with "Tisch löschen" and "Name", table creation, dragging in designer mode and the room
// background pictures.
class FloorPlan : public QObject {
    Q_OBJECT
public:
    // mainWindow owns the context menu and the creation dialog; its size bounds dragging.
    // roomPanels are the panels of the rooms 1–3; settings are the main window's stored settings.
    FloorPlan(QWidget* mainWindow, std::array<QWidget*, 3> roomPanels, WindowSettings& settings,
              QObject* parent = nullptr);
    ~FloorPlan() override;

    // Creates every object from GastroObjekte (replacing any built before).
    void BuildFloorPlan();
    // Marks the table's positions fully, recomputes its amount and shows amount and colour.
    void RefreshTableObject(int tableNumber);
    void LoadRoomPictures();

    // "Tischposition fixieren": on, a tap opens the table; off, objects can be dragged.
    void setPositionsFixed(bool fixed);
    bool positionsFixed() const { return m_fixed; }
    // The switch "Tischposition fixieren" (objectName sw_fixieren), kept in step with the plan.
    QCheckBox* createFixSwitch(QWidget* parent);

    // Current left/top of every object in ObjectSlots.
    QList<ObjectPlacement> placements() const;

    // Shows the sale window for the table and returns when it has closed.
    void setTableOpener(std::function<void(int tableNumber, const QString& title)> opener);

    // Footer "neuer Tisch" for the active page of the main window.
    void newTable(int activePageIndex);
    // The main window shows page index: an open creation dialog follows a room page (0–2).
    void showPage(int pageIndex);

    // ObjectSlots: the object of table n, or nullptr.
    ttisch* objectSlot(int tableNumber) const;
    // Creates and shows the object of a new row at the initial place of its room, free, with
    // amount 0 — or, when something stands there already, at the first place beside or below it
    // where it hides nothing. Replaces an object left in that slot.
    ttisch* addNewObject(int tableNumber, int room, const ObjectKind& kind);

    // Number of the object under the mouse (or last touched); menu commands and clicks act on it.
    QString currentTableNumber() const { return m_current; }
    void setCurrentTableNumber(const QString& number) { m_current = number; }

    QMenu* contextMenu() const { return m_menu; }
    Tfrm_tischerzeugen* creationDialog();
    RoomPicture* roomPicture(int room) const;

    // Errors of menu commands, clicks and table creation reach this handler (the application's
    // error handler); the default shows class name, a line break and the message.
    static void setErrorHandler(std::function<void(const std::exception&)> handler);
    static void handleError(const std::exception& error);

public Q_SLOTS:
    // Object click: opens the current table when positions are fixed. The table is claimed for this
    // till while its sale window is open and given back when it closes.
    void openCurrentTable();
    // What other tills sharing the database changed: amounts and colours of every object, and which
    // tables they have open. Runs every RefreshMilliseconds; reads only.
    void refreshFromOtherTills();
    // Context menu commands on the current table.
    void tischLoeschenClick();
    void nameClick();
    // Arrow keys: the keyboard focus goes to the nearest object of the room in that direction.
    void focusNext(ttisch* from, Qt::Key direction);

public:
    static constexpr int RefreshMilliseconds = 3000;
    // What a tap in designer mode says (near the object, as a tooltip).
    static QString designerHint();

Q_SIGNALS:
    void positionsFixedChanged(bool fixed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ttisch* makeObject(int tableNumber, int room, int bild);
    void removeObject(int tableNumber);
    void clearObjects();
    void showAmount(ttisch* object, double amount);
    void onDragged(ttisch* object, const QPoint& delta);
    void onContextMenu(ttisch* object, const QPoint& globalPos);
    void showDesignerHint(ttisch* object);
    // The room grows to hold everything in it, so a scroll area around it reaches every object
    // (placed on a larger screen, say) without moving any.
    void fitRoom(QWidget* panel);
    void fitRooms();
    // The part of a room shown on screen, in room coordinates (its scroll area's view).
    static QRect shownPart(const QWidget* room);

    QWidget* m_mainWindow;
    std::array<QWidget*, 3> m_rooms;
    WindowSettings& m_settings;
    std::array<QPointer<ttisch>, FloorPlanRules::ObjectSlotCount> m_slots;
    std::array<RoomPicture*, 3> m_pictures{};
    QMenu* m_menu = nullptr;
    QPointer<Tfrm_tischerzeugen> m_creation;
    std::function<void(int, const QString&)> m_opener;
    QString m_current;
    bool m_fixed = true;
    bool m_draggedSincePress = false;
    QTimer* m_refresh = nullptr;
    qint64 m_seenDataVersion = -1;
    int m_quietRounds = 0;
};
