#pragma once
#include "Tdm_tischeverwaltung.h"
#include "WindowSettings.h"
#include <QDialog>

class FloorPlan;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Tische usw. anlegen": creates floor-plan objects in the room it was opened for. It stays open
// beside the main window so several objects can be created in a row; each new object appears at
// once and the floor plan switches to designer mode so it can be dragged into place.
class Tfrm_tischerzeugen : public QDialog {
    Q_OBJECT
public:
    Tfrm_tischerzeugen(FloorPlan& plan, QWidget* mainWindow);

    // Room field := room, number field emptied, shown without blocking the main window.
    void openForRoom(int room);
    int room() const { return m_room; }
    // The room page shown now: a new object goes there, and the dialog says so.
    void setRoom(int room);

    QLineEdit* ed_tischnummer;
    QComboBox* cb_tischtyp;
    QLabel* lbl_ortnummer;
    QPushButton* btn_hinzufuegen;
    QPushButton* btn_schliessen;

public Q_SLOTS:
    // "Tisch hinzufügen". A refused row shows its message and throws on to the error handler.
    void btn_hinzufuegenClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void openKinds();

    FloorPlan& m_plan;
    WindowSettings m_settings;
    QList<ObjectKind> m_kinds;
    int m_room = 0;
    bool m_placed = false;
};
