#include "ttisch.h"
#include "FloorPlanRules.h"
#include "KindPictures.h"
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>

namespace {
QLabel* label(QWidget* parent, const char* name, int left, int top, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->move(left, top);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QFrame* marker(QWidget* parent, const char* name, int left, const QColor& colour) {
    auto* p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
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
        QMetaObject::invokeMethod(static_cast<ttisch*>(widget()), &ttisch::activate, Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* tableObjectFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("ttisch") && object && object->isWidgetType())
        return new TableObjectAccessible(static_cast<QWidget*>(object));
    return nullptr;
}
} // namespace

ttisch::ttisch(int tableNumber, QWidget* roomPanel) : QFrame(roomPanel), m_tableNumber(tableNumber) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(tableObjectFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("tisch_%1").arg(tableNumber));
    setGeometry(QRect(FloorPlanRules::InitialObjectPlace,
                      QSize(FloorPlanRules::ObjectWidth, FloorPlanRules::ObjectHeight)));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    // The picture takes no clicks: they reach the panel.
    imagetisch = new QLabel(this);
    imagetisch->setObjectName(QStringLiteral("imagetisch"));
    imagetisch->setGeometry(5, 18, 65, 53);
    imagetisch->setScaledContents(true);
    imagetisch->setAttribute(Qt::WA_TransparentForMouseEvents);

    lbl_tischconst = label(this, "lbl_tischconst", 4, 4, QStringLiteral("Tischtyp"));

    lbl_tischnummer = label(this, "lbl_tischnummer", 46, 2, QString::number(tableNumber));
    lbl_tischnummer->setFixedWidth(25);
    lbl_tischnummer->setAlignment(Qt::AlignRight | Qt::AlignTop);
    QFont number = small;
    number.setPixelSize(13);
    number.setBold(true);
    lbl_tischnummer->setFont(number);
    lbl_tischnummer->setStyleSheet(QStringLiteral("color: blue"));
    // A long name is cut where the number begins instead of running under it.
    const int numberLeft = 46 + 25 - QFontMetrics(number).horizontalAdvance(lbl_tischnummer->text());
    lbl_tischconst->setFixedWidth(std::max(20, numberLeft - 2 - 4));

    lbl_info1 = label(this, "lbl_info1", 5, 72, QStringLiteral(" "));
    lbl_info1->hide();
    lbl_info2 = label(this, "lbl_info2", 5, 72, QString());
    lbl_info2->setFixedWidth(64);
    lbl_info2->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lbl_guthaben = label(this, "lbl_guthaben", 5, 72, QStringLiteral(" "));
    lbl_guthaben->setStyleSheet(QStringLiteral("color: green"));
    lbl_guthaben->hide();
    pnl_mittag = marker(this, "pnl_mittag", 5, QColor(0, 206, 0));
    pnl_abend = marker(this, "pnl_abend", 16, QColor(47, 187, 255));

    m_longPress.setSingleShot(true);
    m_longPress.setInterval(LongPressMs);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        m_longPressed = true;
        Q_EMIT contextMenuRequested(this, m_pressGlobal);
    });
    applyColour();
}

void ttisch::setKindPicture(int bild) {
    m_bild = bild;
    imagetisch->setPixmap(KindPictures::picture(bild, devicePixelRatioF()));
}

void ttisch::setTitle(const QString& title) {
    lbl_tischconst->setText(title);
    lbl_tischconst->setToolTip(title);
    setAccessibleName(title + QLatin1Char(' ') + QString::number(m_tableNumber));
}

void ttisch::setOccupied(bool occupied) {
    m_occupied = occupied;
    applyColour();
}

void ttisch::applyColour() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window,
                 m_occupied ? FloorPlanRules::occupiedTableColour() : FloorPlanRules::freeTableColour());
    setPalette(pal);
}

void ttisch::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QFrame::mousePressEvent(e);
    m_pressPoint = e->position().toPoint();
    m_pressGlobal = e->globalPosition().toPoint();
    m_leftDown = true;
    m_longPressed = false;
    m_longPress.start();
    Q_EMIT pressed(this);
}

void ttisch::mouseMoveEvent(QMouseEvent* e) {
    if (!m_leftDown || !(e->buttons() & Qt::LeftButton)) return QFrame::mouseMoveEvent(e);
    if ((e->globalPosition().toPoint() - m_pressGlobal).manhattanLength() >=
        QApplication::startDragDistance())
        m_longPress.stop();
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
    m_longPress.stop();
    Q_EMIT contextMenuRequested(this, e->globalPos());
}

void ttisch::enterEvent(QEnterEvent* e) {
    Q_EMIT hovered(this);
    QFrame::enterEvent(e);
}
