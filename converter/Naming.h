// Output names: the file name mask and its placeholders, and the output path.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace vexapic {

struct NamingState {
    std::string extension = "bmp"; // the conversion type
    int bpp = 0;                   // resolved output depth
    int width = 0, height = 0;     // after resizing
    int random = 1;                // 1..99999
    int counter = 1;               // counts converted files, from 1
};

using LocalClock = std::function<std::tm()>;
std::tm localNow();

// The mask in small letters with every placeholder replaced; an empty mask is "%filename%.%ext%".
std::string expandNameMask(const std::string& mask, const std::string& inputPath, const NamingState& state,
                           const LocalClock& clock = localNow);

// Watermark texts: with at least two "%", placeholders written in small letters are
// replaced; the rest of the text keeps its letter case.
std::string expandWatermarkText(const std::string& text, const std::string& inputPath, const NamingState& state,
                                const LocalClock& clock = localNow);

// Output folder (ending in a separator) + kept subfolder (empty for a single input) + name.
std::string outputPath(const std::string& outputFolder, const std::string& mask, const std::string& inputPath,
                       const NamingState& state, const LocalClock& clock = localNow);

} // namespace vexapic
