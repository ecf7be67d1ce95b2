/*
 * Loads a PNG with FreeImage, refusing images whose header shows no pixels or too many before any
 * pixel is decoded, then runs the numbered steps in transformLoaded: rotate, resize, tone map,
 * flatten transparency onto white, flip, colour correction, greyscale, threshold, frame,
 * watermark, bit depth and output path. Every step works on one Bitmap that owns the FIBITMAP and
 * is replaced by each conversion. A failing step leaves it empty, and the image steps that follow
 * skip it. convertFile and convertLoaded encode the result as BMP, choosing the exact-palette
 * encoder for 8-bit BMP with colour table 1.
 */
#include "Pipeline.h"

#include "Bitmap.h"
#include "BmpWriter.h"
#include "Overlay.h"
#include "TextUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vexapic {

namespace {

bool sizeAcceptable(FIBITMAP* header)
{
    if (!header)
        return false;
    // The product is taken in 64 bits, so even 65536 × 65536 cannot wrap around and slip under the
    // limit.
    const unsigned long long w = FreeImage_GetWidth(header), h = FreeImage_GetHeight(header);
    return w > 0 && h > 0 && w * h <= kMaxPixels;
}

// 16-bit greyscale loads as an unsigned-16 image that no BMP depth conversion
// accepts; it continues as 8-bit greyscale.
FIBITMAP* normalized(FIBITMAP* dib)
{
    if (dib && FreeImage_GetImageType(dib) == FIT_UINT16) {
        FIBITMAP* grey = FreeImage_ConvertTo8Bits(dib);
        // The 16-bit original is unloaded either way; when the conversion fails the result is
        // null, which counts as a failed load.
        FreeImage_Unload(dib);
        return grey;
    }
    return dib;
}

// The header is always unloaded here; the full decode runs only when the header passes, and a
// decoded image with a zero side or no pixels is unloaded too.
FIBITMAP* loadChecked(FIBITMAP* header, FIBITMAP* (*loadFull)(void*), void* ctx)
{
    const bool ok = sizeAcceptable(header);
    if (header)
        FreeImage_Unload(header);
    if (!ok)
        return nullptr;
    FIBITMAP* dib = loadFull(ctx);
    if (dib && (FreeImage_GetWidth(dib) == 0 || FreeImage_GetHeight(dib) == 0 || !FreeImage_HasPixels(dib))) {
        FreeImage_Unload(dib);
        return nullptr;
    }
    return dib;
}

// RGBQUAD orders its fields blue, green, red, reserved.
RGBQUAD quad(const Rgb& c) { return RGBQUAD{c.blue, c.green, c.red, 0}; }

void toDepthIf(Bitmap& img, bool condition)
{
    if (img && condition)
        img.reset(FreeImage_ConvertTo24Bits(img.get()));
}

void rotate(Bitmap& img, const Settings& s)
{
    if (!s.rotationOn || s.rotation <= 0 || s.rotation >= 360)
        return;
    // Only 24- and 32-bit images are kept as they are; 16 bits and below, and the wider float or
    // 16-bit-per-channel types, go to 24 bits first.
    toDepthIf(img, img.bpp() <= 16 || img.bpp() > 32);
    if (!img)
        return;
    // Type 1 turns the image about its centre with no shift and no mask; any other type uses
    // FreeImage_Rotate with the background colour for the uncovered corners.
    if (s.rotationType == 1) {
        const double w = img.width(), h = img.height();
        img.reset(FreeImage_RotateEx(img.get(), s.rotation, 0.0, 0.0, w / 2.0, h / 2.0, FALSE));
    } else {
        // Opaque, so that the corners keep the colour on a 32-bit image too.
        RGBQUAD back = quad(readColor(s.rotationBackColor));
        back.rgbReserved = 255;
        img.reset(FreeImage_Rotate(img.get(), s.rotation, &back));
    }
}

// Halves round away from zero: 2.5 gives 3, -2.5 gives -3.
int roundHalfAway(double v) { return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

int target(int setting, int unit, int current)
{
    if (unit == 1) {
        // Unit 1 is a percentage of the current side: 50 of 801 gives 400.5, rounded to 401,
        // clamped to the int range so that huge percentages do not overflow the cast.
        const double v = std::round(setting / 100.0 * current);
        return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
    }
    return setting;
}

void resize(Bitmap& img, const Settings& s)
{
    if (!s.resizeOn || !img)
        return;
    const int w = img.width(), h = img.height();
    int tw = target(s.width, s.widthUnit, w);
    int th = target(s.height, s.heightUnit, h);
    // Targets below 1 and an unchanged size skip resizing.
    if (tw < 1 || th < 1 || (tw == w && th == h))
        return;
    // Type 1 never enlarges: when both sides would grow, the image stays as it is.
    if (s.resizeType == 1 && w < tw && h < th)
        return;
    // The side across the longer one is recomputed from its target; w=100, h=400, th=200 gives a
    // ratio of 4 and tw=50. The ratio is computed in float precision.
    if (s.keepAspectRatio) {
        // A very long or tall image would otherwise get a side of 0 pixels.
        if (w < h)
            tw = std::max(1, roundHalfAway(th / static_cast<double>(static_cast<float>(h) / static_cast<float>(w))));
        else
            th = std::max(1, roundHalfAway(tw / static_cast<double>(static_cast<float>(w) / static_cast<float>(h))));
    }
    if (static_cast<unsigned long long>(tw) * static_cast<unsigned long long>(th) > kMaxPixels) {
        img.reset(); // beyond what this converter produces
        return;
    }
    static const FREE_IMAGE_FILTER filters[] = {FILTER_BOX,     FILTER_BILINEAR,   FILTER_BSPLINE,
                                                FILTER_BICUBIC, FILTER_CATMULLROM, FILTER_LANCZOS3};
    // An algorithm outside 0 to 5 falls back to index 3, bicubic.
    const int a = s.resizeAlgorithm >= 0 && s.resizeAlgorithm <= 5 ? s.resizeAlgorithm : 3;
    img.reset(FreeImage_Rescale(img.get(), tw, th, filters[a]));
}

void compositeOnWhite(Bitmap& img, bool inPlace)
{
    if (!img || !FreeImage_IsTransparent(img.get()))
        return;
    if (inPlace) {
        flattenOntoWhite32(img.get());
        return;
    }
    // Depths outside 8 to 32 go to 32 bits before compositing; compositing with a white background
    // gives a 24-bit image.
    if (img.bpp() < 8 || img.bpp() > 32)
        img.reset(FreeImage_ConvertTo32Bits(img.get()));
    if (!img)
        return;
    RGBQUAD white{255, 255, 255, 0};
    img.reset(FreeImage_Composite(img.get(), FALSE, &white, nullptr));
}

// True when nothing between the transparency step and the bit depth depends on
// the flattened image having 24 bits, and the output depth is 32: then flattening
// in place gives the same bytes as compositing to 24 bits and widening back to 32.
bool flattenInPlace(const Bitmap& img, const Settings& s, int outputDepth)
{
    return outputDepth == 32 && img.bpp() == 32 && FreeImage_GetImageType(img.get()) == FIT_BITMAP &&
           !s.colorOn && !s.greyscale && !s.thresholdOn && s.frameKind == FrameKind::None &&
           s.wmKind == WatermarkKind::None;
}

void colorCorrection(Bitmap& img, const Settings& s)
{
    if (!s.colorOn || !img)
        return;
    // FreeImage_AdjustColors needs 8 to 32 bits, so wider images go to 24 bits first.
    toDepthIf(img, img.bpp() < 8 || img.bpp() > 32);
    if (img)
        FreeImage_AdjustColors(img.get(), s.brightness, s.contrast, s.gamma, s.invert ? TRUE : FALSE);
}

void bitDepth(Bitmap& img, int targetBpp, const std::string& ext)
{
    if (!img || static_cast<int>(img.bpp()) == targetBpp)
        return;
    switch (targetBpp) {
    case 96: img.reset(FreeImage_ConvertToRGBF(img.get())); break;
    case 48: img.reset(FreeImage_ConvertToRGB16(img.get())); break;
    case 32: img.reset(FreeImage_ConvertTo32Bits(img.get())); break;
    case 24: img.reset(FreeImage_ConvertTo24Bits(img.get())); break;
    case 16:
        toDepthIf(img, img.bpp() > 32);
        // ico and tga get 5-5-5 pixels, every other extension 5-6-5.
        if (img)
            img.reset(ext == "ico" || ext == "tga" ? FreeImage_ConvertTo16Bits555(img.get())
                                                   : FreeImage_ConvertTo16Bits565(img.get()));
        break;
    case 8:
        // These extensions take the plain 8-bit conversion; the others are quantized from 24 bits
        // to a 256-colour Wu palette.
        if (ext == "j2k" || ext == "jp2" || ext == "jpg" || ext == "jxr") {
            img.reset(FreeImage_ConvertTo8Bits(img.get()));
        } else {
            toDepthIf(img, img.bpp() != 24);
            if (img)
                img.reset(FreeImage_ColorQuantizeEx(img.get(), FIQ_WUQUANT, 256, 0, nullptr));
        }
        break;
    case 4: img.reset(FreeImage_ConvertTo4Bits(img.get())); break;
    case 1: img.reset(FreeImage_Dither(img.get(), FID_FS)); break;
    // Any other target depth empties the image, so the file fails.
    default: img.reset(); break;
    }
}

} // namespace

FIBITMAP* loadPng(const std::string& path, int* sourceBpp)
{
    // The header-only load gives the size without decoding pixels; the lambda gets the path back
    // through the void pointer and only reads it.
    FIBITMAP* header = FreeImage_Load(FIF_PNG, path.c_str(), FIF_LOAD_NOPIXELS);
    auto full = [](void* p) { return FreeImage_Load(FIF_PNG, static_cast<const std::string*>(p)->c_str(), 0); };
    FIBITMAP* dib = loadChecked(header, full, const_cast<std::string*>(&path));
    // The depth is recorded before normalizing, so 16-bit greyscale reports 16 while continuing as
    // 8 bits.
    if (dib && sourceBpp)
        *sourceBpp = static_cast<int>(FreeImage_GetBPP(dib));
    return normalized(dib);
}

FIBITMAP* loadPngFromMemory(const unsigned char* data, size_t size, int* sourceBpp)
{
    FIMEMORY* mem = FreeImage_OpenMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size));
    if (!mem)
        return nullptr;
    FIBITMAP* header = FreeImage_LoadFromMemory(FIF_PNG, mem, FIF_LOAD_NOPIXELS);
    // The header pass moved the stream position, so it is rewound before the full decode reads the
    // same bytes.
    FreeImage_SeekMemory(mem, 0, SEEK_SET);
    auto full = [](void* p) { return FreeImage_LoadFromMemory(FIF_PNG, static_cast<FIMEMORY*>(p), 0); };
    FIBITMAP* dib = loadChecked(header, full, mem);
    FreeImage_CloseMemory(mem);
    if (dib && sourceBpp)
        *sourceBpp = static_cast<int>(FreeImage_GetBPP(dib));
    return normalized(dib);
}

void flattenOntoWhite32(FIBITMAP* dib)
{
    const unsigned w = FreeImage_GetWidth(dib), h = FreeImage_GetHeight(dib);
    for (unsigned y = 0; y < h; ++y) {
        BYTE* p = FreeImage_GetScanLine(dib, static_cast<int>(y));
        for (unsigned x = 0; x < w; ++x, p += 4) {
            const unsigned a = p[FI_RGBA_ALPHA];
            // Opaque pixels are left alone. With a=128 and red 0, white is 127*255 = 32385, and
            // 32385>>8 gives 126; a=0 gives exactly 255 instead of the 254 the formula would
            // produce.
            if (a != 255) {
                // The same arithmetic as FreeImage_Composite over a white background.
                const unsigned white = (255 - a) * 255;
                p[FI_RGBA_RED] = a == 0 ? 255 : static_cast<BYTE>((a * p[FI_RGBA_RED] + white) >> 8);
                p[FI_RGBA_GREEN] = a == 0 ? 255 : static_cast<BYTE>((a * p[FI_RGBA_GREEN] + white) >> 8);
                p[FI_RGBA_BLUE] = a == 0 ? 255 : static_cast<BYTE>((a * p[FI_RGBA_BLUE] + white) >> 8);
                p[FI_RGBA_ALPHA] = 255;
            }
        }
    }
}

int resolveOutputDepth(int bmpBpp, int sourceBpp)
{
    // A non-zero setting wins; 0 means automatic: a 2-bit source gives 4, and 48 or 64 gives 32.
    if (bmpBpp != 0)
        return bmpBpp;
    for (int d : {1, 4, 8, 16, 24, 32})
        if (d >= sourceBpp)
            return d;
    return 32;
}

Bitmap transformLoaded(FIBITMAP* loaded, const std::string& inputPath, FileJob& job)
{
    const Settings& s = job.settings;
    Bitmap img(loaded);
    if (!img)
        return img;

    rotate(img, s);                                   // 2
    resize(img, s);                                   // 3
    // The naming size is taken after rotation and resizing, the last steps that change it.
    job.naming.width = img.width();
    job.naming.height = img.height();
    // Images wider than 32 bits per pixel are tone mapped to 24 bits with the Drago operator.
    if (img && img.bpp() > 32)                        // 4. tone mapping
        img.reset(FreeImage_TmoDrago03(img.get(), 1.0, 0.0));
    const int depth = resolveOutputDepth(s.bmpBpp, job.sourceBpp);
    // The output depth is needed here already, since flattening in place is chosen only for a
    // 32-bit output.
    compositeOnWhite(img, img && flattenInPlace(img, s, depth)); // 5
    if (img && s.flipHorizontal)                      // 6
        FreeImage_FlipHorizontal(img.get());
    if (img && s.flipVertical)
        FreeImage_FlipVertical(img.get());
    colorCorrection(img, s);                          // 7
    if (img && s.greyscale) {                         // 8
        toDepthIf(img, img.bpp() > 32);
        if (img)
            img.reset(FreeImage_ConvertToGreyscale(img.get()));
    }
    if (img && s.thresholdOn) {                       // 9
        toDepthIf(img, img.bpp() > 32);
        if (img)
            img.reset(FreeImage_Threshold(img.get(), static_cast<BYTE>(std::clamp(s.threshold, 0, 255))));
    }
    if (img && s.frameKind != FrameKind::None)        // 10
        drawFrame(img, s);
    if (img && s.wmKind != WatermarkKind::None)       // 11
        drawWatermark(img, s, job.font, expandWatermarkText(s.wmText, inputPath, job.naming));

    // The naming bpp is the target depth, recorded even if the conversion below fails.
    job.naming.bpp = depth; // 12
    bitDepth(img, depth, job.conversion);

    // The path is built even when the image ended up empty; callers check the image before
    // writing.
    job.outputPath = outputPath(job.outputFolder, s.filenameMask, inputPath, job.naming); // 13
    return img;
}

namespace {
// Compression setting 1 selects RLE; anything else saves uncompressed.
int saveFlags(const FileJob& job) { return job.settings.bmpCompression == 1 ? BMP_SAVE_RLE : 0; }
bool exactPalette(const FileJob& job)
{
    return job.conversion == "bmp" && job.naming.bpp == 8 && job.settings.bmpColorTable == 1;
}
} // namespace

std::vector<std::uint8_t> convertLoaded(FIBITMAP* loaded, const std::string& inputPath, FileJob& job)
{
    const Bitmap img = transformLoaded(loaded, inputPath, job);
    if (!img)
        return {};
    return exactPalette(job) ? encodeExactPaletteBmp(img.get(), saveFlags(job)) : encodeBmp(img.get(), saveFlags(job));
}

bool convertFile(const std::string& inputPath, FileJob& job)
{
    // Cleared first, so that a failed load leaves no path from the previous file in the job.
    job.outputPath.clear();
    FIBITMAP* loaded = loadPng(inputPath, &job.sourceBpp); // 1
    if (!loaded)
        return false;
    const Bitmap img = transformLoaded(loaded, inputPath, job);
    if (!img)
        return false;
    // The exact-palette bytes are encoded in memory and written atomically; every other case goes
    // through writeBmpFile.
    if (exactPalette(job)) // 14; the image is unloaded when `img` goes (15)
        return writeFileAtomically(job.outputPath, encodeExactPaletteBmp(img.get(), saveFlags(job)));
    return writeBmpFile(job.outputPath, img.get(), saveFlags(job));
}

} // namespace vexapic
