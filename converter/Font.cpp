/*
 * Finds a font file through fontconfig or takes a given path, opens it with FreeType and draws
 * watermark text into a 32-bit FreeImage bitmap. WatermarkFont::load works out the style bits and
 * the file, sizes the face and keeps the FreeType handles in Impl. render then uses those handles:
 * it measures each line split at "%eol%", fills a background block, and blends glyph coverage and
 * an optional underline or strike-out line into it. The helpers in the anonymous namespace do the
 * fontconfig lookup, UTF-8 decoding, line splitting and alpha blending that these two steps need.
 */
#include "Font.h"

#include "Paths.h"
#include "TextUtil.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <vector>

namespace vexapic {

// Owns the FreeType library and face. load returns nullptr after any FreeType failure, and a
// partly built Impl is then released here when its unique_ptr is destroyed.
struct WatermarkFont::Impl {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    bool underline = false, strikeOut = false;
    ~Impl()
    {
        // The face is freed before the library that created it.
        if (face)
            FT_Done_Face(face);
        if (lib)
            FT_Done_FreeType(lib);
    }
};

// Defined here, after Impl is complete, so that std::unique_ptr<Impl> can delete it.
WatermarkFont::~WatermarkFont() = default;

namespace {

// Families of the substituted pattern for `family`, in order.
std::vector<std::string> substitutedFamilies(const std::string& family, FcPattern* pat)
{
    // Reads FC_FAMILY values by index until fontconfig reports no more. A pattern with none yields
    // just `family`, so the result is never empty, and findFontFile relies on that for
    // accepted.begin() + 1.
    std::vector<std::string> out;
    FcChar8* f = nullptr;
    for (int i = 0; FcPatternGetString(pat, FC_FAMILY, i, &f) == FcResultMatch; ++i)
        out.emplace_back(reinterpret_cast<const char*>(f));
    if (out.empty())
        out.push_back(family);
    return out;
}

// Builds a request for family, weight and slant, then runs the configured and default
// substitutions, which append alias and fallback families after the requested name. The caller
// owns the pattern and must destroy it.
FcPattern* substitutedPattern(const std::string& family, bool bold, bool italic)
{
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    return pat;
}

// The first family fontconfig falls back to for a name it does not know.
std::string firstFallbackFamily()
{
    // Index 0 holds the made-up name itself, so index 1 is where the general fallback starts. With
    // fewer than two families the result is empty, and findFontFile then cuts nothing.
    FcPattern* pat = substitutedPattern("vexapic no such family", false, false);
    const std::vector<std::string> families = substitutedFamilies("", pat);
    FcPatternDestroy(pat);
    return families.size() > 1 ? families[1] : std::string();
}

// The file of the installed font for `family`, or empty when fontconfig would only fall back.
std::string findFontFile(const std::string& family, bool bold, bool italic)
{
    // An empty name is never looked up, and a failed FcInit also gives an empty result, so load
    // returns nullptr.
    if (family.empty() || !FcInit())
        return {};
    // Only the file name is kept, so fontconfig is released again when the lookup ends.
    struct Release {
        ~Release() { FcFini(); }
    } release;
    FcPattern* pat = substitutedPattern(family, bold, italic);
    // Families that serve the request: the name and its aliases, up to where the general fallback begins.
    const std::string fallback = firstFallbackFamily();
    std::vector<std::string> accepted = substitutedFamilies(family, pat);
    // The search starts after the requested name, so that name is always kept; families from the
    // first fallback entry onward are dropped. For example, [Name, Alias, F, G] with fallback F
    // leaves [Name, Alias].
    const auto cut = std::find_if(accepted.begin() + 1, accepted.end(),
                                  [&](const std::string& f) { return !fallback.empty() && equalsNoCase(f, fallback); });
    accepted.erase(cut, accepted.end());
    std::string file;
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pat, &result)) {
        FcChar8* matched = nullptr;
        FcChar8* path = nullptr;
        bool ok = false;
        // The best match is accepted only if one of its families, compared without case, is in the
        // accepted list; otherwise it is a generic fallback and no file is returned.
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &matched) == FcResultMatch && !ok; ++i)
            ok = std::any_of(accepted.begin(), accepted.end(), [&](const std::string& a) {
                return equalsNoCase(a, reinterpret_cast<const char*>(matched));
            });
        if (ok && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return file;
}

// Code points of UTF-8 text; bytes that are no valid sequence stand for themselves.
std::vector<unsigned> codePoints(const std::string& s)
{
    std::vector<unsigned> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Example: "é" as C3 A9 gives extra 1 and cp = (0x03 << 6) | 0x29 = 0xE9. A lead byte of
        // F8 or above, a sequence cut off by the end of the string, or a following byte outside
        // 80..BF makes the lead byte one code point of its own, and decoding resumes at the next
        // byte.
        int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0xF8 || i + extra >= s.size())
            extra = 0;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3
        // continuation bytes.
        unsigned cp = extra ? c & (0x3F >> extra) : c;
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char n = static_cast<unsigned char>(s[i + k]);
            valid = valid && (n & 0xC0) == 0x80;
            cp = (cp << 6) | (n & 0x3F);
        }
        if (!valid) {
            cp = c;
            extra = 0;
        }
        out.push_back(cp);
        i += 1 + extra;
    }
    return out;
}

// Separators are found in a lowered copy, so "%EOL%" and "%eol%" both split, while the pieces are
// cut from the original text at those positions. There is always at least one line, and a trailing
// separator adds an empty one: "A%EOL%B%eol%" gives A, B and "".
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    const std::string low = lower(text);
    size_t pos = 0;
    for (size_t hit; (hit = low.find("%eol%", pos)) != std::string::npos; pos = hit + 5)
        lines.push_back(text.substr(pos, hit - pos));
    lines.push_back(text.substr(pos));
    return lines;
}

// Source-over blend of a colour with coverage `a` (0..255) onto a 32-bit pixel.
void blend(BYTE* p, const Rgb& c, int a)
{
    if (a <= 0)
        return;
    const int da = p[FI_RGBA_ALPHA];
    // Straight (non-premultiplied) alpha is used: outA = a + da·(255−a)/255, and each channel is
    // the weighted mix divided by outA. Example: a = 128 over an opaque pixel gives outA = 128 +
    // 127 = 255 and red = (src·128 + dst·127)/255; over a fully transparent pixel the source
    // colour is kept, with alpha a.
    const int outA = a + da * (255 - a) / 255;
    if (outA == 0)
        return;
    auto mix = [&](int src, int dst) { return static_cast<BYTE>((src * a + dst * da * (255 - a) / 255) / outA); };
    p[FI_RGBA_RED] = mix(c.red, p[FI_RGBA_RED]);
    p[FI_RGBA_GREEN] = mix(c.green, p[FI_RGBA_GREEN]);
    p[FI_RGBA_BLUE] = mix(c.blue, p[FI_RGBA_BLUE]);
    p[FI_RGBA_ALPHA] = static_cast<BYTE>(outA);
}

} // namespace

std::unique_ptr<WatermarkFont> WatermarkFont::load(const Settings& s)
{
    // Style 1 is bold, 2 italic, and 3 both.
    const bool bold = s.wmFontStyle == 1 || s.wmFontStyle == 3;
    const bool italic = s.wmFontStyle == 2 || s.wmFontStyle == 3;
    // A wmFont that names an existing non-empty file is used directly; anything else is trimmed
    // and looked up through fontconfig as a family name.
    std::string file = isNonEmptyFile(s.wmFont) ? s.wmFont : findFontFile(trimmed(s.wmFont), bold, italic);
    // Sizes outside 1..2000 points give no font.
    if (file.empty() || s.wmFontSize <= 0 || s.wmFontSize > 2000)
        return nullptr;
    std::unique_ptr<WatermarkFont> font(new WatermarkFont);
    font->d = std::make_unique<Impl>();
    Impl& d = *font->d;
    // FT_Set_Char_Size takes 26.6 fixed point, so size 12 is passed as 768; at 96 dpi that is 16
    // pixels per em.
    if (FT_Init_FreeType(&d.lib) || FT_New_Face(d.lib, file.c_str(), 0, &d.face) ||
        FT_Set_Char_Size(d.face, 0, s.wmFontSize * 64, 96, 96)) // points at the usual 96 dpi
        return nullptr;
    // Effect 1 is underline and 2 is strike-out, so at most one of the two flags is set.
    d.underline = s.wmFontEffect == 1;
    d.strikeOut = s.wmFontEffect == 2;
    return font;
}

Bitmap WatermarkFont::render(const std::string& text, const Settings& s) const
{
    FT_Face face = d->face;
    const bool aa = s.wmTextAntialiasing;
    // With antialiasing, glyphs come as 8-bit grey coverage; without it they are rendered 1 bit
    // per pixel, which the drawing loop handles separately.
    const FT_Int32 loadFlags = FT_LOAD_RENDER | (aa ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    // Size metrics are 26.6 fixed point, so >> 6 gives whole pixels. The descender is negative and
    // is negated into a positive depth.
    const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    const int descent = static_cast<int>(-(face->size->metrics.descender >> 6));
    // Leading may be negative, but the line height never drops below 1.
    const int lineHeight = std::max(1, ascent + descent + s.wmFontLeading);
    const int pad = std::max(0, s.wmTextPadding);

    const std::vector<std::string> lines = splitLines(text);
    std::vector<int> widths;
    // Widths come from glyph advances only, loaded without rendering. Characters FreeType cannot
    // load add nothing here and are also skipped when drawing, so measured and drawn widths agree.
    for (const std::string& line : lines) {
        int w = 0;
        for (unsigned cp : codePoints(line))
            if (!FT_Load_Char(face, cp, FT_LOAD_DEFAULT))
                w += static_cast<int>(face->glyph->advance.x >> 6);
        widths.push_back(w);
    }
    const int blockW = *std::max_element(widths.begin(), widths.end()) + 2 * pad;
    const int blockH = lineHeight * static_cast<int>(lines.size()) + 2 * pad;
    // An empty block, or one over 64 Mi pixels (67,108,864), yields an empty Bitmap instead of an
    // allocation.
    if (blockW <= 0 || blockH <= 0 || static_cast<long long>(blockW) * blockH > (64ll << 20))
        return {};

    Bitmap out(FreeImage_AllocateT(FIT_BITMAP, blockW, blockH, 32));
    if (!out)
        return {};
    const Rgb back = readColor(s.wmBackColor), fore = readColor(s.wmFontColor);
    const int backA = std::clamp(s.wmBackOpacity, 0, 255), textA = std::clamp(s.wmTextOpacity, 0, 255);
    // Every pixel starts as the background colour at the background opacity, so text is blended
    // over that background and not over zero.
    for (int y = 0; y < blockH; ++y) {
        BYTE* p = FreeImage_GetScanLine(out.get(), y);
        for (int x = 0; x < blockW; ++x, p += 4) {
            p[FI_RGBA_RED] = back.red, p[FI_RGBA_GREEN] = back.green, p[FI_RGBA_BLUE] = back.blue;
            p[FI_RGBA_ALPHA] = static_cast<BYTE>(backA);
        }
    }
    // FreeImage stores scan lines bottom-up, so a y counted from the top maps to scan line blockH
    // − 1 − y. Points outside the block give nullptr and are skipped, which clips glyphs that
    // overhang the edges.
    auto pixel = [&](int x, int y) -> BYTE* {
        if (x < 0 || y < 0 || x >= blockW || y >= blockH)
            return nullptr;
        return FreeImage_GetScanLine(out.get(), blockH - 1 - y) + 4 * x;
    };

    for (size_t li = 0; li < lines.size(); ++li) {
        const int lineW = widths[li];
        // Alignment 1 centres and 2 right-aligns inside the padding. With blockW 110, lineW 60 and
        // pad 5 that gives 25 or 45; any other value gives 5.
        int penX = s.wmTextAlignment == 1   ? (blockW - lineW) / 2
                   : s.wmTextAlignment == 2 ? blockW - pad - lineW
                                            : pad;
        const int startX = penX;
        // Each baseline sits one ascent below the top of its line slot.
        const int baseline = pad + static_cast<int>(li) * lineHeight + ascent;
        for (unsigned cp : codePoints(lines[li])) {
            if (FT_Load_Char(face, cp, loadFlags))
                continue;
            const FT_GlyphSlot g = face->glyph;
            const FT_Bitmap& bm = g->bitmap;
            for (unsigned r = 0; r < bm.rows; ++r) {
                // FreeType's pitch is signed, hence the cast before multiplying.
                const unsigned char* row = bm.buffer + static_cast<long>(r) * bm.pitch;
                for (unsigned c = 0; c < bm.width; ++c) {
                    // Mono bitmaps pack 8 pixels per byte, most significant bit first, so bit 7 −
                    // c%8 of byte c/8 is read and scaled to 0 or 255. Grey bitmaps give coverage
                    // directly.
                    const int cov = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[c >> 3] >> (7 - (c & 7))) & 1) * 255
                                                                        : row[c];
                    if (BYTE* p = pixel(penX + g->bitmap_left + static_cast<int>(c), baseline - g->bitmap_top + static_cast<int>(r)))
                        blend(p, fore, cov * textA / 255);
                }
            }
            penX += static_cast<int>(g->advance.x >> 6);
        }
        if (d->underline || d->strikeOut) {
            // underline_thickness is in font units. FT_MulFix with y_scale turns it into 26.6
            // pixels, and >> 6 with a minimum of 1 keeps the line at least one pixel thick.
            const int thick = std::max(1, static_cast<int>(FT_MulFix(face->underline_thickness, face->size->metrics.y_scale) >> 6));
            // The underline goes half the descent below the baseline (at least 1 pixel), and the
            // strike-out a third of the ascent above it. Both span the line's measured width from
            // its start.
            const int y = d->underline ? baseline + std::max(1, descent / 2) : baseline - ascent / 3;
            for (int t = 0; t < thick; ++t)
                for (int x = startX; x < startX + lineW; ++x)
                    if (BYTE* p = pixel(x, y + t))
                        blend(p, fore, textA);
        }
    }
    return out;
}

} // namespace vexapic
