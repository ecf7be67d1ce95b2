#pragma once

class QWidget;

// Sizes a finger hits reliably on a till's touch screen: at least 48 px, and at least 9 mm where the
// screen's pixels are finer than that.
namespace TouchSizes {
constexpr int FingerSize = 48;
constexpr double FingerMm = 9.0;

// The finger size in pixels on the screen of w (FingerSize when the screen is unknown).
int fingerPixels(const QWidget* w = nullptr);

// Every button of a dialog at least one finger high and two fingers wide, so "Ja" and "Nein" are
// hit without aiming.
void fitButtonsForFingers(QWidget* dialog);
} // namespace TouchSizes
