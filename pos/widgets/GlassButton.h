#pragma once
#include <QColor>
#include <QPixmap>
#include <QPushButton>

// The sale screen's button: a rounded face in the button's colour with a glassy shine, an optional
// picture above the caption and a caption of one or two lines. Its accessible name is the caption as
// it shows (lines joined by a blank), or none when the caption is empty.
class GlassButton : public QPushButton {
    Q_OBJECT
    // Captions written by name (language files) go through setCaption, so the name follows them.
    Q_PROPERTY(QString text READ text WRITE setCaption)
public:
    // The smallest side a finger hits reliably at the design size.
    static constexpr int FingerSize = 48;
    // The widest a caption makes the button's size hint.
    static constexpr int MaxHintWidth = 3 * FingerSize;

    explicit GlassButton(const QString& caption = QString(), QWidget* parent = nullptr);

    // The caption as the till keeps it: line breaks may be LF, CR or LF CR.
    void setCaption(const QString& caption);
    QString caption() const { return m_caption; }
    void setFace(const QColor& colour);
    QColor face() const { return m_face; }
    void setPicture(const QPixmap& picture);
    bool hasPicture() const { return !m_picture.isNull(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    QColor m_face;
    QPixmap m_picture;
};
