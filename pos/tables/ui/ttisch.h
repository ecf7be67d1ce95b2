#pragma once
#include <QFrame>
#include <QPoint>
#include <QTimer>

class QLabel;

// One object of the floor plan: kind picture, name, number, open amount and credit on a panel
// whose colour tells whether the table has open positions. A tap is a click; a long press or
// the right button asks for the context menu; moves with the left button held ask to be dragged.
class ttisch : public QFrame {
    Q_OBJECT
public:
    // roomPanel is the panel of the object's room; nullptr leaves the object without a parent,
    // so it is never shown.
    ttisch(int tableNumber, QWidget* roomPanel);

    int tableNumber() const { return m_tableNumber; } // the object's tag
    // The object's name (Titel). It stands beside the number when it fits there, else on a line of
    // its own under the number across the whole object, cut with "…" only when even that is short.
    // Its accessible name is the name and the number.
    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setKindPicture(int bild);
    int kindPicture() const { return m_bild; }
    // A tap as screen readers and automation give it.
    void activate() { Q_EMIT clicked(this); }
    // Red when occupied, FREE_TABLE_COLOUR otherwise.
    void setOccupied(bool occupied);
    bool occupied() const { return m_occupied; }
    // Open at another till: marked "in Arbeit" (and said so to screen readers).
    void setHeldElsewhere(bool held);
    bool heldElsewhere() const { return m_heldElsewhere; }

    QLabel* imagetisch;
    QLabel* lbl_tischconst;
    QLabel* lbl_tischnummer;
    QLabel* lbl_info1;
    QLabel* lbl_info2;
    QLabel* lbl_guthaben;
    QLabel* lbl_inarbeit;
    QFrame* pnl_mittag;
    QFrame* pnl_abend;

    static constexpr int LongPressMs = 600;

Q_SIGNALS:
    void pressed(ttisch* object);
    void hovered(ttisch* object);
    void clicked(ttisch* object);
    void contextMenuRequested(ttisch* object, const QPoint& globalPos);
    // Left button held and moved: delta is the current point minus the press point.
    void dragged(ttisch* object, const QPoint& delta);
    // An arrow key asks for the next object in that direction.
    void navigate(ttisch* object, Qt::Key direction);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    // Keys: Return, Enter or Space open the object like a tap; arrows move to the next object.
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void applyColour();
    void applyFrame();

    int m_tableNumber;
    QString m_title;
    int m_bild = 0;
    bool m_occupied = false;
    bool m_heldElsewhere = false;
    QPoint m_pressPoint;
    QPoint m_pressGlobal;
    bool m_leftDown = false;
    bool m_longPressed = false;
    QTimer m_longPress;
};
