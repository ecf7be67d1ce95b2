/*
 * Derives a finger-sized touch target from the screen's physical density and applies it as a
 * minimum size to a dialog's buttons.
 */
#include "TouchSizes.h"
#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace TouchSizes {
int fingerPixels(const QWidget* w) {
    const QScreen* screen = w ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return FingerSize;
    const double dpi = screen->physicalDotsPerInch();
    // Screens that report nonsense (0, or thousands of dots per inch) keep the plain minimum.
    if (!(dpi > 30 && dpi < 600)) return FingerSize;
    // Example: at 160 dpi, 9 / 25.4 × 160 ≈ 56.7 rounds to 57 px; at 96 dpi it gives 34, so 48 is
    // used.
    return std::max(FingerSize, int(std::lround(FingerMm / 25.4 * dpi)));
}

void fitButtonsForFingers(QWidget* dialog) {
    if (!dialog) return;
    const int finger = fingerPixels(dialog);
    const auto buttons = dialog->findChildren<QAbstractButton*>();
    for (QAbstractButton* b : buttons)
        b->setMinimumSize(std::max(b->minimumWidth(), 2 * finger), std::max(b->minimumHeight(), finger));
}
} // namespace TouchSizes
