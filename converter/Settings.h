// The converter's settings record: one field per long option, with the
// built-in defaults of the console mode.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vexapic {

enum class FrameKind { None = 0, Solid = 1 };
enum class WatermarkKind { None = 0, Text = 1, Image = 2 };

struct Settings {
    // BMP output
    int bmpBpp = 0;
    int bmpCompression = 0; // 1 = RLE
    int bmpColorTable = 0;  // 1 = EXACT

    // rotation
    bool rotationOn = false;
    int rotation = 0;
    int rotationType = 0; // SIMPLE, ADVANCED
    std::string rotationBackColor = "000000";

    // resize
    bool resizeOn = false;
    int width = 0;
    int height = 0;
    int widthUnit = 0; // PIXELS, PERCENT
    int heightUnit = 0;
    bool keepAspectRatio = false;
    int resizeType = 0;      // ALLIMAGES, LARGEIMAGES
    int resizeAlgorithm = 3; // BICUBIC

    bool flipHorizontal = false;
    bool flipVertical = false;

    // colour correction
    bool colorOn = false;
    int brightness = 0;
    int contrast = 0;
    float gamma = 1.0f;
    bool invert = false;

    bool greyscale = false;

    bool thresholdOn = false;
    int threshold = 0;

    // frame
    FrameKind frameKind = FrameKind::None;
    int frLeft = 0, frRight = 0, frTop = 0, frBottom = 0;
    std::string frLeftColor = "000000", frRightColor = "000000";
    std::string frTopColor = "000000", frBottomColor = "000000";
    int frOpacity = 255;

    // watermark
    WatermarkKind wmKind = WatermarkKind::None;
    std::string wmText;
    std::string wmFont = "Arial";
    int wmFontSize = 14;
    int wmFontLeading = 0;
    std::string wmFontColor = "FFFFFF";
    int wmFontStyle = 0;  // REGULAR, BOLD, ITALIC, BOLDITALIC
    int wmFontEffect = 0; // NONE, UNDERLINE, STRIKETHROUGHT
    bool wmTextAntialiasing = false;
    int wmTextAlignment = 0; // LEFT, CENTER, RIGHT
    int wmTextPadding = 0;
    int wmTextOpacity = 255;
    std::string wmBackColor = "000000";
    int wmBackOpacity = 1;
    int wmTextBoundary = 0;
    int wmTextPosition = 8; // BOTTOMRIGHT
    int wmTextXOffset = 10, wmTextYOffset = 10;
    int wmTextRotation = 0;
    int wmTextSize = 0;

    std::string wmImage;
    bool wmImageGreyscale = false;
    int wmImageOpacity = 255;
    int wmImageBoundary = 0;
    int wmImagePosition = 8;
    int wmImageXOffset = 10, wmImageYOffset = 10;
    int wmImageRotation = 0;
    int wmImageSize = 0;

    // naming and file time
    std::string filenameMask = "%filename%.%ext%";
    int fileTimestamp = 0; // CURRENT, ORIGINAL, CUSTOM
    std::int64_t fileTimestampCustom = 0; // seconds since 1970, local time
    bool keepSubfolders = true;

    // Options of other formats: accepted and kept, without effect on BMP output.
    std::map<std::string, int> otherFormats{{"--RAW-TONE-MAPPING", 2}, {"--JPG-QUALITY", 95}};
};

} // namespace vexapic
