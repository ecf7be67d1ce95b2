/*
 * Shows a room's background picture as a label filled from a file named in the window settings,
 * and lets the left button drag it across the room panel. load reads the show flag, the file and
 * the stored place through the four key builders. A drag moves the label, clamped by
 * FloorPlanRules, and emits moved on each step; the release writes the new place back under the
 * same keys.
 */
#include "RoomPictures.h"
#include "DbHelpers.h"
#include "FloorPlanRules.h"
#include "WindowSettings.h"
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>

RoomPicture::RoomPicture(int room, QWidget* roomPanel, WindowSettings& settings)
    : QLabel(roomPanel), m_room(room), m_settings(settings) {
    setObjectName(QStringLiteral("im_hintergrund_%1_1").arg(room));
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // Stays hidden until load finds a picture to show.
    hide();
}

QString RoomPicture::showKey() const {
    return QStringLiteral("cb_g%1_1.Checked").arg(m_room);
}
QString RoomPicture::fileKey() const {
    return QStringLiteral("fe_%1_1.Text").arg(m_room);
}
QString RoomPicture::leftKey() const {
    return QStringLiteral("im_hintergrund_%1_1.Left").arg(m_room);
}
QString RoomPicture::topKey() const {
    return QStringLiteral("im_hintergrund_%1_1.Top").arg(m_room);
}

void RoomPicture::load() {
    hide();
    if (!m_settings.value(showKey()).toBool()) return;
    const QString file = StripQuotes(m_settings.text(fileKey()));
    // A missing path or a folder stops here, before any reader is tried.
    if (file.isEmpty() || !QFileInfo(file).isFile()) return;
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull()) return; // not a picture
    setPixmap(QPixmap::fromImage(image));
    resize(image.size());
    move(m_settings.value(leftKey()).toInt(), m_settings.value(topKey()).toInt());
    lower(); // behind the objects of the room
    show();
}

void RoomPicture::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QLabel::mousePressEvent(e);
    m_pressPoint = e->position().toPoint();
    m_dragging = true;
}

void RoomPicture::mouseMoveEvent(QMouseEvent* e) {
    if (!m_dragging || !(e->buttons() & Qt::LeftButton)) return QLabel::mouseMoveEvent(e);
    // New place = label position + pointer offset from the press point: at (100, 50), pressed at
    // (10, 10) and now at (15, 12), it goes to (105, 52) before clamping.
    move(FloorPlanRules::clampRoomPicture(pos() + e->position().toPoint() - m_pressPoint));
    Q_EMIT moved();
}

void RoomPicture::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_dragging) return QLabel::mouseReleaseEvent(e);
    m_dragging = false;
    // The place is written only on release, not on each move step.
    storePlace();
}

void RoomPicture::storePlace() {
    m_settings.setValue(leftKey(), x());
    m_settings.setValue(topKey(), y());
}
