/*
 * Rescales fonts on each Resize or Show of the window it is parented to and filters. apply takes
 * the smaller of the width and height ratios to the design size and sets each captured control's
 * point size to its design size times that ratio, clamped. Example: design 1024 × 768 shown at
 * 1920 × 1080 gives min(1.875, 1.406) = 1.406, so 10 points become 14.
 */
#include "FormResizer.h"
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

FormResizer::FormResizer(QWidget* window, QSize designSize)
    : QObject(window), m_window(window), m_design(designSize) {
    window->installEventFilter(this);
}

void FormResizer::captureDesign() {
    m_fonts.clear();
    const auto widgets = m_window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // A control whose font is set in pixels has no point size and counts as 10 points. The
        // destroyed connection keeps deleted controls out of apply.
        m_fonts.insert(w, w->font().pointSizeF() > 0 ? w->font().pointSizeF() : 10.0);
        connect(w, &QObject::destroyed, this, [this, w] { m_fonts.remove(w); });
    }
    // Zero forces the next apply to run even when the factor is unchanged.
    m_applied = 0;
}

double FormResizer::factor() const {
    if (m_design.isEmpty() || m_window->width() <= 0 || m_window->height() <= 0) return 1.0;
    return std::min(double(m_window->width()) / m_design.width(),
                    double(m_window->height()) / m_design.height());
}

int FormResizer::scaledPointSize(double designPointSize, double factor) {
    return std::clamp(int(std::lround(designPointSize * factor)), MinFont, MaxFont);
}

void FormResizer::apply() {
    const double f = factor();
    // A change under 0.01 is skipped, so repeated resizes to nearly the same size do not reset
    // every font.
    if (std::fabs(f - m_applied) < 0.01) return;
    m_applied = f;
    for (auto it = m_fonts.constBegin(); it != m_fonts.constEnd(); ++it) {
        QFont font = it.key()->font();
        font.setPointSize(scaledPointSize(it.value(), f));
        it.key()->setFont(font);
    }
}

bool FormResizer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) apply();
    return QObject::eventFilter(watched, event);
}
