/*
 * Encodes a text as a QR code with libqrencode and paints its modules into a 1-bit BMP held in
 * memory. encode uses plain 8-bit mode for ASCII and adds a UTF-8 ECI header otherwise. qrCodeBmp
 * derives the picture side from module count, margin and scale, then fills the file and info
 * headers and a two-entry palette. It sets a bit only for light pixels, leaving dark ones at
 * palette index 0.
 */
#include "QrBitmap.h"

#include "ToolError.h"

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace sigtool {

namespace {

// BMP header fields are little-endian: the low byte goes first.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    put16(out, at, v & 0xffff);
    put16(out, at + 2, v >> 16);
}

constexpr unsigned kEciUtf8 = 26;

QRcode* encode(const std::string& text) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    // Version 0 lets the library choose the smallest symbol that fits; the final 1 keeps letter
    // case as given.
    if (ascii) return QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    // Beyond ASCII, the bytes are UTF-8 and say so (readers would otherwise guess a character set).
    std::unique_ptr<QRinput, decltype(&QRinput_free)> input(QRinput_new2(0, QR_ECLEVEL_M), QRinput_free);
    if (!input || QRinput_appendECIheader(input.get(), kEciUtf8) != 0 ||
        QRinput_append(input.get(), QR_MODE_8, static_cast<int>(text.size()),
                       reinterpret_cast<const unsigned char*>(text.data())) != 0)
        return nullptr;
    return QRcode_encodeInput(input.get());
}

} // namespace

std::vector<std::uint8_t> qrCodeBmp(const std::string& text, const QrPicture& picture) {
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(encode(text), QRcode_free);
    if (!code) throw ToolError(exitcode::badValue, "the text does not fit into a QR code");

    const int modules = code->width;
    // For example, 21 modules, margin 4 and scale 2 give (21 + 8) * 2 = 58 pixels per side.
    const int side = (modules + 2 * picture.margin) * picture.scale;
    // Each row is padded to a multiple of 4 bytes: 58 one-bit pixels need 8 bytes, (58 + 31) / 32
    // * 4 = 8.
    const std::size_t rowBytes = (static_cast<std::size_t>(side) + 31) / 32 * 4;
    constexpr std::size_t kHeaderBytes = 14 + 40 + 2 * 4; // file header, info header, two palette entries
    const std::size_t imageBytes = rowBytes * static_cast<std::size_t>(side);
    std::vector<std::uint8_t> bmp(kHeaderBytes + imageBytes, 0);
    // Converts dots per inch to pixels per metre: 96 / 0.0254 ≈ 3779.5, rounded to 3780.
    const auto pixelsPerMetre = static_cast<std::uint32_t>(std::lround(picture.dpi / 0.0254));

    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
    // The pixel data starts right after the palette, at byte 62.
    put32(bmp, 10, kHeaderBytes);
    put32(bmp, 14, 40);
    put32(bmp, 18, static_cast<std::uint32_t>(side));
    put32(bmp, 22, static_cast<std::uint32_t>(side)); // positive: bottom row first
    put16(bmp, 26, 1);                                // planes
    put16(bmp, 28, 1);                                // bits per pixel
    put32(bmp, 34, static_cast<std::uint32_t>(imageBytes));
    put32(bmp, 38, pixelsPerMetre);
    put32(bmp, 42, pixelsPerMetre);
    // Both the colours used and the important colours are 2, matching the palette.
    put32(bmp, 46, 2);
    put32(bmp, 50, 2);
    // Palette: index 0 black, index 1 white.
    bmp[58] = bmp[59] = bmp[60] = 0xff;

    for (int y = 0; y < side; ++y) {
        // A positive height means bottom-up storage, so picture row y goes to stored row side - 1
        // - y.
        std::uint8_t* row = bmp.data() + kHeaderBytes + rowBytes * static_cast<std::size_t>(side - 1 - y);
        // Integer division maps a pixel to its module; the quiet zone comes out negative. With
        // scale 2 and margin 4, y = 7 gives -1 (margin) and y = 8 gives module 0.
        const int my = y / picture.scale - picture.margin;
        for (int x = 0; x < side; ++x) {
            const int mx = x / picture.scale - picture.margin;
            const bool dark =
                mx >= 0 && my >= 0 && mx < modules && my < modules && (code->data[my * modules + mx] & 1);
            // The buffer starts zeroed (black), so only light pixels set a bit, most significant
            // bit first within each byte.
            if (!dark) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return bmp;
}

} // namespace sigtool
