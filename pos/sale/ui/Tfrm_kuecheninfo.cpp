/*
 * Provides a drawable note picture and a dialog that stores it for one position. NoteCanvas keeps
 * an RGB32 image at least as large as the widget, white where nothing is drawn, and draws black
 * strokes between successive mouse points while the left button is held. Tfrm_kuecheninfo keeps
 * the table and position numbers of the position and loads any earlier note into the canvas. On
 * hand-over it saves the picture through KitchenNote, then records the saved name on the position
 * through TablePositions before accepting.
 */
#include "Tfrm_kuecheninfo.h"
#include "ApplicationErrors.h"
#include "GlassButton.h"
#include "KitchenNote.h"
#include "Prompter.h"
#include "TablePositions.h"
#include "Texts.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

NoteCanvas::NoteCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("im_kuechninfo"));
    setAccessibleName(QStringLiteral("im_kuechninfo"));
    // paintEvent covers every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(300, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void NoteCanvas::setPicture(const QImage& picture) {
    // RGB32 is the same format resizeEvent creates, so loaded and grown pictures share one format.
    m_picture = picture.convertToFormat(QImage::Format_RGB32);
    m_blank = false;
    update();
}

void NoteCanvas::clear() {
    // Keeps the current size and whitens the existing image instead of replacing it.
    m_picture.fill(Qt::white);
    m_blank = true;
    update();
}

void NoteCanvas::resizeEvent(QResizeEvent*) {
    // The area grows with the window; what is drawn stays where it was.
    if (m_picture.size() == size()) return;
    // The image only grows. Example: with a 640×400 picture and the widget shrinking to 500×300,
    // grown is 640×400 and the drawing survives; widening to 800×400 gives 800×400 with the old
    // drawing at the top-left.
    QImage grown(size().expandedTo(m_picture.size()), QImage::Format_RGB32);
    grown.fill(Qt::white);
    if (!m_picture.isNull()) {
        QPainter p(&grown);
        p.drawImage(0, 0, m_picture);
    }
    m_picture = grown;
}

void NoteCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The white fill covers any part of the widget outside the image.
    p.fillRect(rect(), Qt::white);
    p.drawImage(0, 0, m_picture);
}

void NoteCanvas::mousePressEvent(QMouseEvent* event) {
    // Only the left button starts a stroke, beginning at its press point.
    if (event->button() != Qt::LeftButton) return;
    m_drawing = true;
    m_last = event->position().toPoint();
}

void NoteCanvas::mouseMoveEvent(QMouseEvent* event) {
    // Moves without the left button held, or after a press of another button, draw nothing.
    if (!m_drawing || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint now = event->position().toPoint();
    QPainter p(&m_picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Each move adds a segment from the last point, so a stroke is a chain of short segments with
    // round caps and joins.
    p.drawLine(m_last, now);
    m_last = now;
    m_blank = false;
    update();
}

void NoteCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_drawing = false;
}

Tfrm_kuecheninfo::Tfrm_kuecheninfo(TablePositions& positions, const Position& position,
                                   const QString& closeCaption, QWidget* parent)
    : QDialog(parent), m_positions(positions), m_table(position.Tischnummer),
      m_positionX(position.Position_X) {
    setObjectName(QStringLiteral("Tfrm_kuecheninfo"));
    // The window deletes itself when closed, which is why showFor allocates it with new and keeps
    // no pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowTitle(Texts::get(QStringLiteral("sko_23")));
    auto* col = new QVBoxLayout(this);
    auto* header = new QLabel(Texts::get(QStringLiteral("sko_24")), this);
    header->setObjectName(QStringLiteral("lbl_kuecheninfo"));
    QFont big = header->font();
    big.setPointSize(14);
    big.setBold(true);
    header->setFont(big);
    auto* article = new QLabel(position.ArtikelName, this);
    article->setObjectName(QStringLiteral("lbl_artikel"));
    col->addWidget(header);
    col->addWidget(article);
    im_kuechninfo = new NoteCanvas(this);
    col->addWidget(im_kuechninfo, 1);

    auto* row = new QHBoxLayout;
    auto* hand = new GlassButton(Texts::get(QStringLiteral("sko_25")), this);
    hand->setObjectName(QStringLiteral("btn_uebergeben"));
    hand->setFace(QColor(150, 220, 150));
    auto* clear = new GlassButton(QStringLiteral("Löschen"), this);
    clear->setObjectName(QStringLiteral("btn_loeschen"));
    // An empty caption falls back to "Schliessen".
    auto* close = new GlassButton(closeCaption.isEmpty() ? QStringLiteral("Schliessen") : closeCaption, this);
    close->setObjectName(QStringLiteral("btn_schliessen"));
    for (GlassButton* b : {hand, clear, close}) {
        b->setMinimumHeight(56);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(b);
    }
    col->addLayout(row);
    connect(hand, &QPushButton::clicked, this, &Tfrm_kuecheninfo::btn_uebergebenClick);
    connect(clear, &QPushButton::clicked, this, &Tfrm_kuecheninfo::btn_loeschenClick);
    connect(close, &QPushButton::clicked, this, &Tfrm_kuecheninfo::btn_schliessenClick);
    resize(640, 480);
    // A null result from the load leaves the canvas blank.
    const QImage earlier = KitchenNote::load(position.Bilddatei);
    if (!earlier.isNull()) im_kuechninfo->setPicture(earlier);
}

void Tfrm_kuecheninfo::showFor(TablePositions& positions, const Position& position,
                               const QString& closeCaption, QWidget* parent) {
    auto* window = new Tfrm_kuecheninfo(positions, position, closeCaption, parent);
    // exec() blocks until the note is handed over or the window is closed.
    window->exec();
}

void Tfrm_kuecheninfo::btn_uebergebenClick() {
    try {
        m_saved = KitchenNote::save(im_kuechninfo->picture(), m_table, m_positionX);
    } catch (const std::exception& e) {
        // The note is not saved and the position keeps what it had; the window stays open.
        Prompter::instance().message(QString::fromUtf8(e.what()));
        return;
    }
    try {
        // If recording the name fails, the picture file is already saved and m_saved holds its
        // name, yet the window stays open.
        m_positions.setPictureFile(m_positionX, m_saved);
    } catch (const std::exception& e) {
        HandleApplicationError(e);
        return;
    }
    accept();
}

void Tfrm_kuecheninfo::btn_loeschenClick() {
    im_kuechninfo->clear();
}

void Tfrm_kuecheninfo::btn_schliessenClick() {
    // Rejecting saves nothing and leaves the position as it was.
    reject();
}
