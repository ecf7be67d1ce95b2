/*
 * Maps command-line option names to the Settings fields they set, and holds the name-to-number
 * tables for enumerated values. Each kOptions entry pairs an upper-case option name with its value
 * kind, its enumeration if any, and a store function. findSettingsOption finds the entry, and
 * storeOption runs its store function on a parameter's value. Options of other output formats are
 * kept only in Settings::otherFormats under their name. Several store functions also switch on a
 * processing step, or a watermark or frame kind, so giving the value alone enables it.
 */
#include "Options.h"

#include "TextUtil.h"

#include <algorithm>

namespace vexapic {

namespace enums {
// Each table pairs upper-case names with values; lookups scan in order, and the first entry that
// matches wins in both directions.
const Enumeration loadAs{{"AUTO", 0}, {"BGRA", 1}, {"RGBA", 2}};
const Enumeration rawLoad{{"AUTO", 0}, {"8", 1}, {"16", 2}, {"24", 3}, {"48HS", 4}, {"48", 5}};
const Enumeration frameLoading{{"ALL", 0}, {"FIRST", 1}, {"MIDDLE", 2}, {"LAST", 3}, {"RANDOM", 4}};
const Enumeration toneMapping{{"NONE", 0}, {"LINEAR", 1}, {"AL", 2}, {"DRR", 3}, {"GD", 4}};
// Values repeat across formats: RLE, ZIP, ZLIB1 and CCITTFAX3 all mean 1, so enumName(compression,
// 1) yields "RLE", the first entry with that value.
const Enumeration compression{{"NONE", 0},      {"RLE", 1},      {"ZIP", 1},       {"PIZ", 2},
                              {"PXR24", 3},     {"B44", 4},      {"ZLIB1", 1},     {"ZLIB6", 2},
                              {"ZLIB9", 3},     {"CCITTFAX3", 1}, {"CCITTFAX4", 2}, {"PACKBITS", 3},
                              {"DEFLATE", 4},   {"ADOBEDEFLATE", 5}, {"LZW", 6},   {"JPEG", 7},
                              {"LOGLUV", 8}};
const Enumeration colorTable{{"AUTO", 0}, {"EXACT", 1}};
const Enumeration colorModel{{"RGB", 0}, {"CMYK", 1}, {"LAB", 2}};
const Enumeration chroma{{"NONE", 0}, {"LOW", 1}, {"MEDIUM", 2}, {"HIGH", 3}};
const Enumeration saveAs{{"STANDARD", 0}, {"SIMPLE", 1}, {"OPTIMIZED", 2}, {"PROGRESSIVE", 3}};
const Enumeration rotation{{"SIMPLE", 0}, {"ADVANCED", 1}};
const Enumeration unit{{"PIXELS", 0}, {"PERCENT", 1}};
const Enumeration resizeType{{"ALLIMAGES", 0}, {"LARGEIMAGES", 1}};
const Enumeration resizeAlgorithm{{"BOX", 0},        {"BILINEAR", 1}, {"BSPLINE", 2},
                                  {"BICUBIC", 3},    {"CATMULLROM", 4}, {"LANCZOS", 5}};
const Enumeration fontStyle{{"REGULAR", 0}, {"BOLD", 1}, {"ITALIC", 2}, {"BOLDITALIC", 3}};
const Enumeration fontEffect{{"NONE", 0}, {"UNDERLINE", 1}, {"STRIKETHROUGHT", 2}};
const Enumeration alignment{{"LEFT", 0}, {"CENTER", 1}, {"RIGHT", 2}};
const Enumeration boundary{{"IMAGE", 0}, {"FRAME", 1}};
const Enumeration position{{"TOPLEFT", 0},     {"TOPCENTER", 1},    {"TOPRIGHT", 2},
                           {"MIDDLELEFT", 3},  {"MIDDLECENTER", 4}, {"MIDDLERIGHT", 5},
                           {"BOTTOMLEFT", 6},  {"BOTTOMCENTER", 7}, {"BOTTOMRIGHT", 8}};
// The table holds a single name, so every size value maps to 0.
const Enumeration size{{"FIXED", 0}};
const Enumeration timestamp{{"CURRENT", 0}, {"ORIGINAL", 1}, {"CUSTOM", 2}};
const Enumeration frameKind{{"NONE", 0}, {"SOLID", 1}};
const Enumeration watermarkKind{{"NONE", 0}, {"TEXT", 1}, {"IMAGE", 2}};
} // namespace enums

int enumValue(const Enumeration& e, std::string_view name)
{
    // The name is trimmed and upper-cased before comparing, so " bold " matches BOLD. An unknown
    // name gives 0, which is the first entry's value in every table here, so "BOLDER" reads as
    // REGULAR.
    const std::string key = upper(trimmed(name));
    for (const auto& [n, v] : e)
        if (key == n)
            return v;
    return 0;
}

std::string enumName(const Enumeration& e, int value)
{
    for (const auto& [n, v] : e)
        if (v == value)
            return n;
    // A value that no entry carries comes back as its decimal digits; for example, 9 for fontStyle
    // gives "9".
    return std::to_string(value);
}

namespace {

using K = OptionKind;

// Every Enum entry in kOptions carries a table, and en is used only for Enum entries.
int en(const OptionDef& d, std::string_view v) { return enumValue(*d.enumeration, v); }

// Options of other output formats: kept by name, without effect.
void other(Settings& s, const OptionDef& d, std::string_view v)
{
    // Flags store 1, enumerated options their table value, and the rest readInteger of the text.
    // The key is the option name with its dashes, as in otherFormats["--JPG-QUALITY"], and a
    // repeated option overwrites the earlier value.
    s.otherFormats[d.name] = d.kind == K::Flag ? 1 : d.kind == K::Enum ? en(d, v) : readInteger(v);
}

// Each macro yields a capture-less lambda with the store signature. FRAME also sets the frame kind
// to Solid, so giving any side width turns the solid frame on.
#define INT(field) [](Settings& s, const OptionDef&, std::string_view v) { s.field = readInteger(v); }
#define TXT(field) [](Settings& s, const OptionDef&, std::string_view v) { s.field = std::string(v); }
#define ENM(field) [](Settings& s, const OptionDef& d, std::string_view v) { s.field = en(d, v); }
#define SET(field, val) [](Settings& s, const OptionDef&, std::string_view) { s.field = val; }
#define FRAME(field) [](Settings& s, const OptionDef&, std::string_view v) { s.field = readInteger(v); s.frameKind = FrameKind::Solid; }

// Names are matched as written here, in upper case with the leading dashes. --WM-TEXT and
// --WM-IMAGE each set the watermark kind, so whichever is stored last decides it. --NO-SUBFOLDERS
// clears keepSubfolders.
const OptionDef kOptions[] = {
    {"--BMP-BPP", K::Integer, nullptr, INT(bmpBpp)},
    {"--BMP-COMPRESSION", K::Enum, &enums::compression, ENM(bmpCompression)},
    {"--BMP-COLOR-TABLE", K::Enum, &enums::colorTable, ENM(bmpColorTable)},

    {"--ROTATION", K::Integer, nullptr,
     [](Settings& s, const OptionDef&, std::string_view v) { s.rotation = readInteger(v); s.rotationOn = true; }},
    {"--ROTATION-TYPE", K::Enum, &enums::rotation, ENM(rotationType)},
    {"--ROTATION-BACK-COLOR", K::Text, nullptr, TXT(rotationBackColor)},
    {"--WIDTH", K::Integer, nullptr,
     [](Settings& s, const OptionDef&, std::string_view v) { s.width = readInteger(v); s.resizeOn = true; }},
    {"--HEIGHT", K::Integer, nullptr,
     [](Settings& s, const OptionDef&, std::string_view v) { s.height = readInteger(v); s.resizeOn = true; }},
    {"--WIDTH-UNIT", K::Enum, &enums::unit, ENM(widthUnit)},
    {"--HEIGHT-UNIT", K::Enum, &enums::unit, ENM(heightUnit)},
    {"--KEEP-ASPECT-RATIO", K::Flag, nullptr, SET(keepAspectRatio, true)},
    {"--RESIZE-TYPE", K::Enum, &enums::resizeType, ENM(resizeType)},
    {"--RESIZE-ALGORITHM", K::Enum, &enums::resizeAlgorithm, ENM(resizeAlgorithm)},
    {"--FLIP-HORIZONTAL", K::Flag, nullptr, SET(flipHorizontal, true)},
    {"--FLIP-VERTICAL", K::Flag, nullptr, SET(flipVertical, true)},
    {"--BRIGHTNESS", K::Integer, nullptr,
     [](Settings& s, const OptionDef&, std::string_view v) { s.brightness = readInteger(v); s.colorOn = true; }},
    {"--CONTRAST", K::Integer, nullptr,
     [](Settings& s, const OptionDef&, std::string_view v) { s.contrast = readInteger(v); s.colorOn = true; }},
    {"--GAMMA", K::Decimal, nullptr,
     [](Settings& s, const OptionDef&, std::string_view v) {
         // readDecimal's double is narrowed to float. Like brightness, contrast and invert, gamma
         // turns colour adjustment on.
         s.gamma = static_cast<float>(readDecimal(v));
         s.colorOn = true;
     }},
    {"--INVERT", K::Flag, nullptr,
     [](Settings& s, const OptionDef&, std::string_view) { s.invert = true; s.colorOn = true; }},
    {"--GREYSCALE", K::Flag, nullptr, SET(greyscale, true)},
    {"--THRESHOLD", K::Integer, nullptr,
     [](Settings& s, const OptionDef&, std::string_view v) { s.threshold = readInteger(v); s.thresholdOn = true; }},

    {"--FR-SOLID-LEFT", K::Integer, nullptr, FRAME(frLeft)},
    {"--FR-SOLID-RIGHT", K::Integer, nullptr, FRAME(frRight)},
    {"--FR-SOLID-TOP", K::Integer, nullptr, FRAME(frTop)},
    {"--FR-SOLID-BOTTOM", K::Integer, nullptr, FRAME(frBottom)},
    {"--FR-SOLID-LEFT-COLOR", K::Text, nullptr, TXT(frLeftColor)},
    {"--FR-SOLID-RIGHT-COLOR", K::Text, nullptr, TXT(frRightColor)},
    {"--FR-SOLID-TOP-COLOR", K::Text, nullptr, TXT(frTopColor)},
    {"--FR-SOLID-BOTTOM-COLOR", K::Text, nullptr, TXT(frBottomColor)},
    {"--FR-SOLID-OPACITY", K::Integer, nullptr, INT(frOpacity)},

    {"--WM-TEXT", K::Text, nullptr,
     [](Settings& s, const OptionDef&, std::string_view v) { s.wmText = std::string(v); s.wmKind = WatermarkKind::Text; }},
    {"--WM-FONT", K::Text, nullptr, TXT(wmFont)},
    {"--WM-FONT-SIZE", K::Integer, nullptr, INT(wmFontSize)},
    {"--WM-FONT-LEADING", K::Integer, nullptr, INT(wmFontLeading)},
    {"--WM-FONT-COLOR", K::Text, nullptr, TXT(wmFontColor)},
    {"--WM-FONT-STYLE", K::Enum, &enums::fontStyle, ENM(wmFontStyle)},
    {"--WM-FONT-EFFECT", K::Enum, &enums::fontEffect, ENM(wmFontEffect)},
    {"--WM-TEXT-ANTIALIASING", K::Flag, nullptr, SET(wmTextAntialiasing, true)},
    {"--WM-TEXT-ALIGNMENT", K::Enum, &enums::alignment, ENM(wmTextAlignment)},
    {"--WM-TEXT-PADDING", K::Integer, nullptr, INT(wmTextPadding)},
    {"--WM-TEXT-OPACITY", K::Integer, nullptr, INT(wmTextOpacity)},
    {"--WM-BACK-COLOR", K::Text, nullptr, TXT(wmBackColor)},
    {"--WM-BACK-OPACITY", K::Integer, nullptr, INT(wmBackOpacity)},
    {"--WM-TEXT-BOUNDARY", K::Enum, &enums::boundary, ENM(wmTextBoundary)},
    {"--WM-TEXT-POSITION", K::Enum, &enums::position, ENM(wmTextPosition)},
    {"--WM-TEXT-X-OFFSET", K::Integer, nullptr, INT(wmTextXOffset)},
    {"--WM-TEXT-Y-OFFSET", K::Integer, nullptr, INT(wmTextYOffset)},
    {"--WM-TEXT-ROTATION", K::Integer, nullptr, INT(wmTextRotation)},
    {"--WM-TEXT-SIZE", K::Enum, &enums::size, ENM(wmTextSize)},
    {"--WM-IMAGE", K::Text, nullptr,
     [](Settings& s, const OptionDef&, std::string_view v) { s.wmImage = std::string(v); s.wmKind = WatermarkKind::Image; }},
    {"--WM-IMAGE-GREYSCALE", K::Flag, nullptr, SET(wmImageGreyscale, true)},
    {"--WM-IMAGE-OPACITY", K::Integer, nullptr, INT(wmImageOpacity)},
    {"--WM-IMAGE-BOUNDARY", K::Enum, &enums::boundary, ENM(wmImageBoundary)},
    {"--WM-IMAGE-POSITION", K::Enum, &enums::position, ENM(wmImagePosition)},
    {"--WM-IMAGE-X-OFFSET", K::Integer, nullptr, INT(wmImageXOffset)},
    {"--WM-IMAGE-Y-OFFSET", K::Integer, nullptr, INT(wmImageYOffset)},
    {"--WM-IMAGE-ROTATION", K::Integer, nullptr, INT(wmImageRotation)},
    {"--WM-IMAGE-SIZE", K::Enum, &enums::size, ENM(wmImageSize)},

    {"--FILENAME-MASK", K::Text, nullptr, TXT(filenameMask)},
    {"--FILE-TIMESTAMP", K::Enum, &enums::timestamp, ENM(fileTimestamp)},
    {"--FILE-TIMESTAMP-CUSTOM", K::Integer, nullptr, INT(fileTimestampCustom)},
    {"--NO-SUBFOLDERS", K::Flag, nullptr, SET(keepSubfolders, false)},

    {"--DDS-LOAD-AS", K::Enum, &enums::loadAs, other},
    {"--RAW-LOAD-AS", K::Enum, &enums::rawLoad, other},
    {"--GIF-FRAME-LOADING", K::Enum, &enums::frameLoading, other},
    {"--ICO-FRAME-LOADING", K::Enum, &enums::frameLoading, other},
    {"--TIFF-FRAME-LOADING", K::Enum, &enums::frameLoading, other},
    {"--RAW-HEADER-SIZE", K::Integer, nullptr, other},
    {"--RAW-WIDTH", K::Integer, nullptr, other},
    {"--RAW-HEIGHT", K::Integer, nullptr, other},
    {"--RAW-TONE-MAPPING", K::Enum, &enums::toneMapping, other},
    {"--DDS-BPP", K::Integer, nullptr, other},
    {"--EXR-BPP", K::Integer, nullptr, other},
    {"--GIF-BPP", K::Integer, nullptr, other},
    {"--HDR-BPP", K::Integer, nullptr, other},
    {"--ICO-BPP", K::Integer, nullptr, other},
    {"--J2K-BPP", K::Integer, nullptr, other},
    {"--JNG-BPP", K::Integer, nullptr, other},
    {"--JP2-BPP", K::Integer, nullptr, other},
    {"--JPG-BPP", K::Integer, nullptr, other},
    {"--JXR-BPP", K::Integer, nullptr, other},
    {"--PBM-BPP", K::Integer, nullptr, other},
    {"--PCX-BPP", K::Integer, nullptr, other},
    {"--PFM-BPP", K::Integer, nullptr, other},
    {"--PGM-BPP", K::Integer, nullptr, other},
    {"--PNG-BPP", K::Integer, nullptr, other},
    {"--PPM-BPP", K::Integer, nullptr, other},
    {"--PSD-BPP", K::Integer, nullptr, other},
    {"--TGA-BPP", K::Integer, nullptr, other},
    {"--TIFF-BPP", K::Integer, nullptr, other},
    {"--WBMP-BPP", K::Integer, nullptr, other},
    {"--WEBP-BPP", K::Integer, nullptr, other},
    {"--XPM-BPP", K::Integer, nullptr, other},
    {"--EXR-COMPRESSION", K::Enum, &enums::compression, other},
    {"--PNG-COMPRESSION", K::Enum, &enums::compression, other},
    {"--TGA-COMPRESSION", K::Enum, &enums::compression, other},
    {"--TIFF-COMPRESSION", K::Enum, &enums::compression, other},
    {"--JPG-QUALITY", K::Integer, nullptr, other},
    {"--JPG-CHROMA", K::Enum, &enums::chroma, other},
    {"--JPG-SAVE-AS", K::Enum, &enums::saveAs, other},
    {"--PNG-INTERLACED", K::Flag, nullptr, other},
    {"--TIFF-COLOR-MODEL", K::Enum, &enums::colorModel, other},
};

#undef INT
#undef TXT
#undef ENM
#undef SET
#undef FRAME

} // namespace

// Expects the name already in upper case with its dashes, since the comparison is exact. The
// linear scan returns the first matching entry, or nullptr for a name not in the table.
const OptionDef* findSettingsOption(std::string_view upperName)
{
    for (const OptionDef& d : kOptions)
        if (upperName == d.name)
            return &d;
    return nullptr;
}

void storeOption(const OptionDef& def, Settings& settings, std::string_view value)
{
    // The store function receives its own entry, which other and the ENM lambdas need for the
    // option name and the enumeration.
    def.store(settings, def, value);
}

} // namespace vexapic
