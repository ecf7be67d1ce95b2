// A QR code as a 1-bit BMP picture for receipt printers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sigtool {

struct QrPicture {
    int scale = 1;  // pixels per module, 1 to 64
    int margin = 4; // quiet zone in modules, 0 to 64
    int dpi = 96;   // resolution stored in the BMP header, 1 to 100000
};

// Error-correction level M; a text beyond ASCII is marked as UTF-8 (ECI 26). Throws ToolError(badValue) when
// the text does not fit a QR code.
std::vector<std::uint8_t> qrCodeBmp(const std::string& text, const QrPicture& picture);

} // namespace sigtool
