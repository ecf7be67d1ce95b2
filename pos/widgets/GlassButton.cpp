#include "GlassButton.h"
#include "CaptionLayout.h"
#include <QPainter>
#include <QRegularExpression>
#include <QPainterPath>
#include <QStyleOptionButton>

namespace {
// The caption's lines as shown: the till's LF CR pairs become one break.
QString shownText(QString caption) {
    caption.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    caption.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    caption.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return caption;
}

bool isDark(const QColor& c) {
    return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue() < 128;
}
} // namespace

GlassButton::GlassButton(const QString& caption, QWidget* parent)
    : QPushButton(parent), m_face(0xC0, 0xC0, 0xC0) {
    setFocusPolicy(Qt::NoFocus); // a tap never takes the focus from the positions grid
    setAutoDefault(false);       // Enter in the discount field books nothing
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCaption(caption);
}

void GlassButton::setCaption(const QString& caption) {
    m_caption = caption;
    const QString shown = shownText(caption);
    setText(shown);
    QString name = shown;
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    setAccessibleName(name.simplified());
    update();
}

void GlassButton::setFace(const QColor& colour) {
    if (m_face == colour) return;
    m_face = colour;
    update();
}

void GlassButton::setPicture(const QPixmap& picture) {
    m_picture = picture;
    update();
}

QSize GlassButton::sizeHint() const {
    // The caption breaks between words and shrinks for a long word, so no caption, however long,
    // asks for more than a few fingers: a long article name must not widen its column of a button
    // grid and push the places under the neighbouring buttons.
    const QFontMetrics fm(font());
    const QString shown = text().isEmpty() ? QStringLiteral("X") : text();
    int widest = 0;
    for (const QString& word : shown.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, fm.horizontalAdvance(word));
    const int lines = std::min<qsizetype>(3, std::max<qsizetype>(1, shown.count(QLatin1Char('\n')) + 1));
    return QSize(std::clamp(widest + 16, FingerSize, MaxHintWidth),
                 std::max(FingerSize, int(lines) * fm.lineSpacing() + 12));
}

QSize GlassButton::minimumSizeHint() const {
    return QSize(FingerSize, FingerSize);
}

void GlassButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const qreal radius = std::min(r.height(), r.width()) * 0.12;
    QColor face = isEnabled() ? m_face : m_face.lighter(115);
    if (isDown() || isChecked()) face = face.darker(125);

    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, face.lighter(135));
    g.setColorAt(0.5, face);
    g.setColorAt(1, face.darker(115));
    p.fillPath(shape, g);
    // The shine on the upper half.
    QPainterPath shine;
    shine.addRoundedRect(QRectF(r.left() + 2, r.top() + 2, r.width() - 4, r.height() * 0.45), radius, radius);
    QColor white(255, 255, 255, isDown() ? 40 : 90);
    p.fillPath(shine, white);
    p.setPen(QPen(isChecked() ? QColor(Qt::black) : face.darker(160), isChecked() ? 3 : 1));
    p.drawPath(shape);

    QRectF textArea = r.adjusted(4, 2, -4, -2);
    if (!m_picture.isNull()) {
        const QSize room(int(r.width() - 8), int(r.height() * (text().isEmpty() ? 0.9 : 0.55)));
        const QPixmap pic = m_picture.size().boundedTo(room) == m_picture.size()
                                ? m_picture
                                : m_picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QPointF at(r.center().x() - pic.width() / 2.0, r.top() + 3);
        p.drawPixmap(at, pic);
        textArea.setTop(at.y() + pic.height());
    }
    p.setPen(isEnabled() ? (isDark(face) ? Qt::white : Qt::black) : QColor(Qt::gray));
    // Lines break between words; a word too long for the button makes the font smaller.
    const CaptionLayout caption = LayoutCaption(text(), font(), textArea.size().toSize());
    p.setFont(caption.font);
    p.drawText(textArea, Qt::AlignCenter, caption.lines.join(QLatin1Char('\n')));
}
