// Fuzzes PNG loading and the conversion steps. The first four bytes pick the
// settings (depth, colour table, compression, rotation, resize, colour steps,
// frame and text watermark); the rest is the PNG. Chunk CRCs are set right
// before loading, so that mutations reach the decoder instead of failing the checksum.
#include "Font.h"
#include "Pipeline.h"
#include "Settings.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Standard CRC-32 as PNG uses it: reflected polynomial 0xEDB88320, with the value inverted at the
// start and the end. The table is built on first use, and `table[1]` is nonzero once it is built,
// so it marks the table as ready.
std::uint32_t crc32(const std::uint8_t* p, size_t n)
{
    static std::uint32_t table[256];
    if (!table[1])
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    std::uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void fixChunkCrcs(std::vector<std::uint8_t>& png)
{
    // Chunks start after the 8-byte signature. Each chunk is length, type, data and CRC, 12 + len
    // bytes in all, and its CRC covers the type and the data, len + 4 bytes.
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const std::uint32_t len = png[pos] << 24 | png[pos + 1] << 16 | png[pos + 2] << 8 | png[pos + 3];
        // The limit is written as a subtraction that the loop condition keeps from going below
        // zero. A chunk that runs past the end stops the walk, and every byte after it keeps its
        // CRC.
        if (len > png.size() - pos - 12)
            break;
        const std::uint32_t crc = crc32(&png[pos + 4], len + 4);
        std::uint8_t* out = &png[pos + 8 + len];
        out[0] = static_cast<std::uint8_t>(crc >> 24), out[1] = static_cast<std::uint8_t>(crc >> 16);
        out[2] = static_cast<std::uint8_t>(crc >> 8), out[3] = static_cast<std::uint8_t>(crc);
        pos += 12 + len;
    }
}

// Each byte drives several fields at once, so settings come in linked combinations. For example,
// bit 7 of b[2] turns the frame on and also changes the resize height and the threshold.
vexapic::Settings settingsFrom(const std::uint8_t* b)
{
    // Index 7 repeats 8 bpp but sets the colour table to 1, so both colour-table modes at 8 bpp
    // are reached.
    static const int depths[] = {0, 1, 4, 8, 16, 24, 32, 8};
    vexapic::Settings s;
    s.bmpBpp = depths[b[0] & 7];
    s.bmpColorTable = (b[0] & 7) == 7 ? 1 : 0;
    s.bmpCompression = (b[0] >> 3) & 1;
    if (b[0] & 0x10) {
        s.rotationOn = true;
        s.rotation = (b[0] & 0x20) ? 90 : 45;
        s.rotationType = (b[0] >> 6) & 1;
    }
    if (b[1] & 1) {
        s.resizeOn = true;
        // Sizes run from 1 to 64. Example: b[1] = 0x05 turns resize on with width 1 + 1 = 2 in
        // unit 0.
        s.width = 1 + (b[1] >> 2);
        s.height = 1 + (b[2] >> 2);
        s.widthUnit = s.heightUnit = (b[1] >> 1) & 1;
        s.keepAspectRatio = b[2] & 1;
        s.resizeType = (b[2] >> 1) & 1;
        s.resizeAlgorithm = b[3] % 6;
    }
    s.flipHorizontal = b[3] & 0x08;
    s.flipVertical = b[3] & 0x10;
    if (b[3] & 0x20) {
        s.colorOn = true;
        s.brightness = 20;
        s.contrast = -10;
        s.gamma = 1.5f;
        s.invert = true;
    }
    s.greyscale = b[3] & 0x40;
    if (b[3] & 0x80) {
        s.thresholdOn = true;
        s.threshold = b[2];
    }
    if (b[2] & 0x80) {
        s.frameKind = vexapic::FrameKind::Solid;
        s.frLeft = b[1] & 0x0F;
        s.frRight = b[1] >> 4;
        s.frTop = b[2] & 0x1F;
        s.frBottom = b[3] & 0x07;
        s.frOpacity = b[1];
    }
    if (b[2] & 0x40) {
        s.wmKind = vexapic::WatermarkKind::Text;
        s.wmText = "Ab%eol%%filename%_%width%";
        s.wmFont = "DejaVu Sans";
        s.wmFontSize = 6 + (b[1] & 7);
        // Positions run 0..8, the horizontal offset -128..127 and the vertical offset -32..31.
        s.wmTextPosition = b[3] % 9;
        s.wmTextXOffset = static_cast<int>(b[1]) - 128;
        s.wmTextYOffset = static_cast<int>(b[2] & 0x3F) - 32;
        s.wmTextBoundary = b[0] & 1;
        s.wmTextRotation = (b[1] & 8) ? 30 : 0;
        s.wmTextAlignment = b[3] % 3;
        s.wmTextPadding = b[2] & 3;
        s.wmFontEffect = b[3] % 3;
        s.wmTextAntialiasing = b[0] & 2;
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const vexapic::Settings s = settingsFrom(data);
    // The font is loaded once, on the first input, and shared by all later runs.
    static const std::unique_ptr<vexapic::WatermarkFont> font = [] {
        vexapic::Settings f;
        f.wmFont = "DejaVu Sans";
        return vexapic::WatermarkFont::load(f);
    }();
    // The first four bytes are settings and the PNG is the rest. The CRCs are fixed in a copy
    // because the fuzzer's input is const.
    std::vector<std::uint8_t> png(data + 4, data + size);
    fixChunkCrcs(png);
    vexapic::FileJob job{s, "bmp", "/nonexistent/", {}, font.get(), {}, 0};
    // The loader reports the source bit depth through `job.sourceBpp`, and conversion runs only
    // when a bitmap was loaded.
    FIBITMAP* dib = vexapic::loadPngFromMemory(png.data(), png.size(), &job.sourceBpp);
    if (dib)
        vexapic::convertLoaded(dib, "fuzz.png", job);
    return 0;
}
