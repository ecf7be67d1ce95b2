#pragma once
#include <QLabel>
#include <QPoint>

class WindowSettings;

// Background picture of one room: sized to the picture, transparent, behind the objects, and
// draggable with the left button at any time. Its place is kept in the main window's settings
// (im_hintergrund_<room>_1.Left/Top); whether it shows and its file are cb_g<room>_1.Checked and
// fe_<room>_1.Text.
class RoomPicture : public QLabel {
    Q_OBJECT
public:
    RoomPicture(int room, QWidget* roomPanel, WindowSettings& settings);

    int room() const { return m_room; }
    // Hides the picture, then shows the stored file when the room's setting asks for it and the
    // file is a readable picture. Failures leave the room without background.
    void load();

    QString showKey() const;
    QString fileKey() const;
    QString leftKey() const;
    QString topKey() const;

Q_SIGNALS:
    void moved();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void storePlace();

    int m_room;
    WindowSettings& m_settings;
    QPoint m_pressPoint;
    bool m_dragging = false;
};
