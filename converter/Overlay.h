// The frame and the watermark, drawn over the image.
#pragma once

#include "Bitmap.h"
#include "Settings.h"

#include <string>

namespace vexapic {

class WatermarkFont;

// Solid frame bands inside the image, meeting along the corner diagonals; 24-bit result.
void drawFrame(Bitmap& img, const Settings& s);

// Text (with `font` and the expanded `text`) or image watermark; 24-bit result.
void drawWatermark(Bitmap& img, const Settings& s, const WatermarkFont* font, const std::string& text);

// The image watermark file as a 32-bit image with the opacity (and greyscale) applied.
Bitmap loadWatermarkImage(const Settings& s);

} // namespace vexapic
