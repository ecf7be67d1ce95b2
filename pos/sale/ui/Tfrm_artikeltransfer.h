#pragma once
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <array>

class FloorPlanLink;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTabWidget;
class SaleScreen;

// One target of the transfer map: a button, at least a finger in size, with a lowered inner and raised
// outer bevel showing the object's table number, with the object's kind as hint. Its accessible name is
// the number.
class TransferTarget : public QPushButton {
    Q_OBJECT
public:
    TransferTarget(int tableNumber, const QString& kindName, QWidget* parent);
    int tableNumber() const { return m_table; }
    QString kindName() const { return m_kind; }
    // Its place on the floor plan, kept to place it again when the map changes size.
    QPoint storedPosition;
    // The shorter side is never below what a finger hits reliably.
    static constexpr int MinSide = 48;

Q_SIGNALS:
    void hovered(TransferTarget* target);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    int m_table;
    QString m_kind;
};

// "Artikel transferieren": the floor-plan objects of the three rooms as a small map; touching an
// object moves the marked positions of the served table to it.
class Tfrm_artikeltransfer : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_artikeltransfer(QWidget* parent = nullptr);
    ~Tfrm_artikeltransfer() override;

    // Sets source label and number, the room captions, the cancel caption and the title, then shows
    // the window modally.
    void openFor(SaleScreen& screen, FloorPlanLink* link);
    // The same without showing (tests drive the shown window).
    void prepareFor(SaleScreen& screen, FloorPlanLink* link);

    // Target buttons by table number.
    TransferTarget* target(int tableNumber) const { return m_targets.value(tableNumber); }
    int targetCount() const { return int(m_targets.size()); }
    QTabWidget* rooms() const { return m_rooms; }
    QProgressBar* progress() const { return pb_transfer; }

    // The map's place of an object: stored position × room area / (floor-plan client size − 40 in
    // height, − 50 in width), rounded to whole pixels.
    static QPoint mapPosition(QPoint stored, QSize roomArea, QSize floorPlanClient);
    // The size of a target: the floor plan's object scaled as the map scales the floor plan, so
    // objects and the room between them keep their proportions; made larger (in the same shape)
    // where its shorter side would fall below MinSide.
    static QSize targetSize(QSize roomArea, QSize floorPlanClient);

    void Panel3Click(TransferTarget* target);
    void Panel3MouseMove(TransferTarget* target);
    void btn_schliessenClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createTargets();
    void placeTargets(int room);
    void destroyTargets();

    QTabWidget* m_rooms;
    std::array<QWidget*, 3> m_areas{};
    QLabel* lbl_tisch;
    QLineEdit* ed_tisch;
    QLineEdit* ed_tablenumber;
    QProgressBar* pb_transfer;
    QPushButton* btn_schliessen;
    QHash<int, TransferTarget*> m_targets;
    QPointer<SaleScreen> m_screen;
    FloorPlanLink* m_link = nullptr;
};
