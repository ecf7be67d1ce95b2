#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;

// Scales the fonts of a window's controls with the window, as a touch till needs on screens from
// 1024 × 768 to 1920 × 1080: each control keeps its design font size at the design window size and
// grows or shrinks in proportion, always between 8 and 48 points. The layouts scale the controls.
class FormResizer : public QObject {
    Q_OBJECT
public:
    static constexpr int MinFont = 8;
    static constexpr int MaxFont = 48;

    FormResizer(QWidget* window, QSize designSize);

    // Remembers the design font of every control present now (call after building the window).
    void captureDesign();
    // Scale of the current window size against the design size.
    double factor() const;
    // Applies the fonts for the window's current size.
    void apply();
    // A design point size scaled by factor, kept between 8 and 48.
    static int scaledPointSize(double designPointSize, double factor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QSize m_design;
    QHash<QWidget*, double> m_fonts;
    double m_applied = 0;
};
