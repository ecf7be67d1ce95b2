#pragma once
#include <QDialog>
#include <QImage>

class GlassButton;
class TablePositions;
struct Position;

// The picture area of the kitchen note: white, drawn on with a finger or the mouse in black lines of
// width 3. It keeps the picture at the size the area has.
class NoteCanvas : public QWidget {
    Q_OBJECT
public:
    explicit NoteCanvas(QWidget* parent = nullptr);
    void setPicture(const QImage& picture);
    QImage picture() const { return m_picture; }
    void clear();
    bool isBlank() const { return m_blank; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_picture;
    QPoint m_last;
    bool m_drawing = false;
    bool m_blank = true;
};

// The handwritten note for kitchen or bar on one position: "Hinweis übergeben" saves the picture
// into GastroFaxe and stores its name on the position; closing otherwise saves nothing. The window
// frees itself when closed.
class Tfrm_kuecheninfo : public QDialog {
    Q_OBJECT
public:
    Tfrm_kuecheninfo(TablePositions& positions, const Position& position, const QString& closeCaption,
                     QWidget* parent = nullptr);

    // Creates the window for the position and shows it modally.
    static void showFor(TablePositions& positions, const Position& position, const QString& closeCaption,
                        QWidget* parent);

    NoteCanvas* canvas() const { return im_kuechninfo; }
    int tableNumber() const { return m_table; }
    int positionX() const { return m_positionX; }
    // The name the note was saved under, empty until then.
    QString savedName() const { return m_saved; }

    void btn_uebergebenClick();
    void btn_loeschenClick();
    void btn_schliessenClick();

private:
    TablePositions& m_positions;
    int m_table;
    int m_positionX;
    QString m_saved;
    NoteCanvas* im_kuechninfo;
};
