// The text watermark's font (FreeType, found through fontconfig).
#pragma once

#include "Bitmap.h"
#include "Settings.h"

#include <memory>
#include <string>

namespace vexapic {

class WatermarkFont {
public:
    // nullptr when no installed font carries the family name (a metric-compatible
    // alias counts; a generic fallback does not) and `face` is no font file.
    static std::unique_ptr<WatermarkFont> load(const Settings& s);
    ~WatermarkFont();
    WatermarkFont(const WatermarkFont&) = delete;
    WatermarkFont& operator=(const WatermarkFont&) = delete;

    // The text block as a 32-bit image with transparency; lines split at "%eol%".
    Bitmap render(const std::string& text, const Settings& s) const;

private:
    WatermarkFont() = default;
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vexapic
