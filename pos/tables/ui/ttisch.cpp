/*
 * Builds one floor-plan object as a framed panel whose child labels hold the picture, the name,
 * the number, info lines, credit and an "in Arbeit" badge, plus two hidden coloured markers.
 * Mouse, keyboard and accessibility input become signals (pressed, clicked, dragged,
 * contextMenuRequested, navigate, hovered), and the receiver decides what they do. applyColour
 * sets the panel colour from the occupied flag and repaints the name strip and the number badge
 * with it; applyFrame sets the frame from the keyboard focus. A factory installed once per process
 * makes every ttisch a pressable button for accessibility.
 */
#include "ttisch.h"
#include "FloorPlanRules.h"
#include "KindPictures.h"
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>

namespace {
QLabel* label(QWidget* parent, const char* name, int left, int top, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->move(left, top);
    // Child labels let clicks through, so the whole panel reacts to the mouse.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QFrame* marker(QWidget* parent, const char* name, int left, const QColor& colour) {
    auto* p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    // Each marker is 10 × 11 at y 73; with left 5 and 16 the two sit side by side near the bottom.
    p->setGeometry(left, 73, 10, 11);
    p->setFrameShape(QFrame::NoFrame);
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, colour);
    p->setPalette(pal);
    p->setAttribute(Qt::WA_TransparentForMouseEvents);
    p->hide();
    return p;
}
// A floor-plan object is a button to screen readers and automation: its press action taps it. The
// tap runs after the request returns, since it may open a modal window.
class TableObjectAccessible : public QAccessibleWidget {
public:
    explicit TableObjectAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action != pressAction()) return;
        // The widget is cast to ttisch without a check; the factory creates this interface only
        // for the class name ttisch.
        QMetaObject::invokeMethod(static_cast<ttisch*>(widget()), &ttisch::activate, Qt::QueuedConnection);
    }
    // No key bindings are reported for the press action.
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* tableObjectFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("ttisch") && object && object->isWidgetType())
        return new TableObjectAccessible(static_cast<QWidget*>(object));
    // For any other class the factory returns nullptr, so Qt falls back to its own interfaces.
    return nullptr;
}
} // namespace

ttisch::ttisch(int tableNumber, QWidget* roomPanel) : QFrame(roomPanel), m_tableNumber(tableNumber) {
    // The static initializer runs once, so the factory is installed by the first object built and
    // never again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(tableObjectFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("tisch_%1").arg(tableNumber));
    // Every object starts at the same initial place and size; callers move it afterwards.
    setGeometry(QRect(FloorPlanRules::InitialObjectPlace,
                      QSize(FloorPlanRules::ObjectWidth, FloorPlanRules::ObjectHeight)));
    applyFrame();
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus); // Tab and the arrow keys reach every object
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    // The picture takes no clicks: they reach the panel.
    imagetisch = new QLabel(this);
    imagetisch->setObjectName(QStringLiteral("imagetisch"));
    // The picture area is the 65 × 53 size that KindPictures renders, placed at (5, 18).
    imagetisch->setGeometry(5, 18, 65, 53);
    imagetisch->setScaledContents(true);
    imagetisch->setAttribute(Qt::WA_TransparentForMouseEvents);

    lbl_tischconst = label(this, "lbl_tischconst", 4, 4, QStringLiteral("Tischtyp"));

    lbl_tischnummer = label(this, "lbl_tischnummer", 46, 2, QString::number(tableNumber));
    // The number field spans x 46 to 70 (25 wide); setTitle and applyColour rely on the same 46
    // and 25.
    lbl_tischnummer->setGeometry(46, 2, 25, QFontMetrics(lbl_tischnummer->font()).height());
    lbl_tischnummer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont number = small;
    number.setPixelSize(13);
    number.setBold(true);
    lbl_tischnummer->setFont(number);
    // The height is fixed from the bold 13-pixel font, and applyColour reuses height() when it
    // resizes the badge.
    lbl_tischnummer->setFixedHeight(QFontMetrics(number).height());
    lbl_tischconst->setAutoFillBackground(false);
    // setTitle runs only after the number has its final font, because the room left for the name
    // depends on the number's width.
    setTitle(lbl_tischconst->text());

    // lbl_info1, lbl_info2 and lbl_guthaben share the spot (5, 72); only lbl_info2 starts visible,
    // right-aligned within 64 pixels.
    lbl_info1 = label(this, "lbl_info1", 5, 72, QStringLiteral(" "));
    lbl_info1->hide();
    lbl_info2 = label(this, "lbl_info2", 5, 72, QString());
    lbl_info2->setFixedWidth(64);
    lbl_info2->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lbl_guthaben = label(this, "lbl_guthaben", 5, 72, QStringLiteral(" "));
    lbl_guthaben->setStyleSheet(QStringLiteral("color: green"));
    lbl_guthaben->hide();
    // The badge lies across the middle of the picture and is as wide as the picture.
    lbl_inarbeit = label(this, "lbl_inarbeit", 5, 38, QStringLiteral("in Arbeit"));
    lbl_inarbeit->setFixedWidth(65);
    lbl_inarbeit->setAlignment(Qt::AlignCenter);
    lbl_inarbeit->setStyleSheet(
        QStringLiteral("color: white; background-color: rgb(0, 70, 160); font-weight: bold;"));
    lbl_inarbeit->hide();
    pnl_mittag = marker(this, "pnl_mittag", 5, QColor(0, 206, 0));
    pnl_abend = marker(this, "pnl_abend", 16, QColor(47, 187, 255));

    m_longPress.setSingleShot(true);
    m_longPress.setInterval(LongPressMs);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        // Marking the press as long stops the release from also emitting a click. The menu opens
        // at the press point, not where the pointer is now.
        m_longPressed = true;
        Q_EMIT contextMenuRequested(this, m_pressGlobal);
    });
    // Colour is applied last, once lbl_tischconst and lbl_tischnummer exist, because applyColour
    // touches both.
    applyColour();
}

void ttisch::setTitle(const QString& title) {
    m_title = title;
    lbl_tischconst->setToolTip(title);
    setAccessibleName(QStringLiteral("%1 %2").arg(title).arg(m_tableNumber));
    const QFontMetrics fm(lbl_tischconst->font());
    const int numberWidth = QFontMetrics(lbl_tischnummer->font()).horizontalAdvance(lbl_tischnummer->text());
    // Example: a number 14 pixels wide leaves 46 + 25 − 14 − 5 − 4 = 48 pixels for a name starting
    // at x 4.
    const int besideNumber = 46 + 25 - numberWidth - 5 - 4; // from left 4 to a little before the number
    const int fullWidth = FloorPlanRules::ObjectWidth - 2 * 4;
    if (fm.horizontalAdvance(title) <= besideNumber) {
        lbl_tischconst->setGeometry(4, 4, besideNumber, fm.height());
        lbl_tischconst->setText(title);
        lbl_tischconst->setAutoFillBackground(false);
        return;
    }
    // Its own line under the number, over the top of the picture, on the object's colour.
    lbl_tischconst->setGeometry(4, lbl_tischnummer->geometry().bottom() + 1, fullWidth, fm.height());
    lbl_tischconst->setText(fm.elidedText(title, Qt::ElideRight, fullWidth));
    lbl_tischconst->setAutoFillBackground(true);
    lbl_tischconst->raise();
    // Colour is reapplied so the strip's background matches the current occupied state.
    applyColour();
}

void ttisch::setKindPicture(int bild) {
    m_bild = bild;
    // The picture is rendered at the pixel ratio in effect at the time of the call.
    imagetisch->setPixmap(KindPictures::picture(bild, devicePixelRatioF()));
}

void ttisch::setHeldElsewhere(bool held) {
    // Passing the current value returns early, so the tooltip and the accessible text change only
    // on a real change.
    if (held == m_heldElsewhere) return;
    m_heldElsewhere = held;
    lbl_inarbeit->setVisible(held);
    // Raising keeps the badge above the picture and the name strip.
    if (held) lbl_inarbeit->raise();
    const QString why = QStringLiteral("an einer anderen Kasse geöffnet");
    setToolTip(held ? why : QString());
    setAccessibleDescription(held ? why : QString());
}

void ttisch::setOccupied(bool occupied) {
    m_occupied = occupied;
    // applyColour runs on every call, even when the value is unchanged.
    applyColour();
}

void ttisch::applyColour() {
    QPalette pal = palette();
    const QColor colour =
        m_occupied ? FloorPlanRules::occupiedTableColour() : FloorPlanRules::freeTableColour();
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
    // A name on its own line covers the picture's top edge in the object's colour, a little see-through.
    QPalette titlePal = lbl_tischconst->palette();
    QColor behind = colour;
    // The strip takes the panel colour at alpha 220 of 255.
    behind.setAlpha(220);
    titlePal.setColor(QPalette::Window, behind);
    lbl_tischconst->setPalette(titlePal);
    // Occupied, the number sits on a dark red badge that hugs its digits, its right edge where the
    // number's field ends.
    const FloorPlanRules::NumberColours n = FloorPlanRules::numberColours(m_occupied);
    QPalette numberPal = lbl_tischnummer->palette();
    numberPal.setColor(QPalette::WindowText, n.text);
    numberPal.setColor(QPalette::Window, n.background);
    lbl_tischnummer->setPalette(numberPal);
    lbl_tischnummer->setAutoFillBackground(m_occupied);
    const int digits = QFontMetrics(lbl_tischnummer->font()).horizontalAdvance(lbl_tischnummer->text());
    // Example: digits 14 wide give a badge 18 wide at x 53 to 70; wider numbers are capped at the
    // full 25.
    const int width = m_occupied ? std::min(25, digits + 4) : 25;
    lbl_tischnummer->setGeometry(46 + 25 - width, 2, width, lbl_tischnummer->height());
    lbl_tischnummer->setAlignment(m_occupied ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
}

void ttisch::applyFrame() {
    // The object with the keyboard focus has a thick frame.
    if (hasFocus()) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(3);
    } else {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(1);
    }
}

void ttisch::focusInEvent(QFocusEvent* e) {
    applyFrame();
    QFrame::focusInEvent(e);
}

void ttisch::focusOutEvent(QFocusEvent* e) {
    applyFrame();
    QFrame::focusOutEvent(e);
}

void ttisch::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The keys emit pressed and then clicked, the same order a tap produces over press and
        // release.
        Q_EMIT pressed(this);
        Q_EMIT clicked(this);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Arrows are not passed to QFrame, so Qt moves no focus itself; the receiver picks the
        // next object.
        Q_EMIT navigate(this, static_cast<Qt::Key>(e->key()));
        return;
    default:
        QFrame::keyPressEvent(e);
    }
}

void ttisch::mousePressEvent(QMouseEvent* e) {
    // Other buttons go to QFrame, and the right button reaches contextMenuEvent.
    if (e->button() != Qt::LeftButton) return QFrame::mousePressEvent(e);
    m_pressPoint = e->position().toPoint();
    m_pressGlobal = e->globalPosition().toPoint();
    m_leftDown = true;
    m_longPressed = false;
    // Each press restarts the long-press timer and clears the earlier long-press mark.
    m_longPress.start();
    Q_EMIT pressed(this);
}

void ttisch::mouseMoveEvent(QMouseEvent* e) {
    if (!m_leftDown || !(e->buttons() & Qt::LeftButton)) return QFrame::mouseMoveEvent(e);
    // Moving startDragDistance or more (Manhattan length) cancels the long press; smaller jitter
    // keeps it, yet dragged is still emitted for every move.
    if ((e->globalPosition().toPoint() - m_pressGlobal).manhattanLength() >=
        QApplication::startDragDistance())
        m_longPress.stop();
    // Example: pressed at (10, 10) and now at (14, 7) gives the delta (4, −3), in the object's
    // local coordinates.
    Q_EMIT dragged(this, e->position().toPoint() - m_pressPoint);
}

void ttisch::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_leftDown) return QFrame::mouseReleaseEvent(e);
    m_leftDown = false;
    m_longPress.stop();
    // A long press already asked for the menu; it is not a click as well.
    if (m_longPressed || !rect().contains(e->position().toPoint())) return;
    // The click may open a modal window; nothing of this object is touched afterwards.
    Q_EMIT clicked(this);
}

void ttisch::contextMenuEvent(QContextMenuEvent* e) {
    // Stopping the timer keeps a pending long press from asking for the menu a second time.
    m_longPress.stop();
    Q_EMIT contextMenuRequested(this, e->globalPos());
}

void ttisch::enterEvent(QEnterEvent* e) {
    Q_EMIT hovered(this);
    QFrame::enterEvent(e);
}
