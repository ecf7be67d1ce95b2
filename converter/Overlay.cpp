/*
 * Draws the frame and the watermark by painting them onto a fully transparent 32-bit canvas the
 * size of the image, then compositing that canvas over the image with FreeImage_Composite.
 * drawFrame fills four bands whose inner corners come from the frame widths. drawWatermark renders
 * the text with the font or loads the watermark image, rotates it, crops it to the area and the
 * image, and pastes it at one of nine grid positions. Both routines first bring the target to 24
 * bits. A failed load, render or allocation empties the image, which callers treat as failure; a
 * watermark lying wholly outside leaves the image unchanged.
 */
#include "Overlay.h"

#include "Font.h"
#include "Pipeline.h"
#include "TextUtil.h"

#include <algorithm>
#include <cstring>

namespace vexapic {

namespace {

struct Pt {
    double x, y;
};

// Fills a convex quadrilateral (top-left origin) on a 32-bit image; a pixel belongs
// to it when its centre lies inside or on an edge.
void fillQuad(FIBITMAP* dib, const Pt (&q)[4], const Rgb& c, BYTE alpha)
{
    const int W = static_cast<int>(FreeImage_GetWidth(dib)), H = static_cast<int>(FreeImage_GetHeight(dib));
    double minX = q[0].x, maxX = q[0].x, minY = q[0].y, maxY = q[0].y;
    for (const Pt& p : q) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // The scan covers only the bounding box, truncated to whole pixels and clipped to the image;
    // the +1 makes the end exclusive, so a maximum x of 9.7 still scans column 9.
    const int x0 = std::max(0, static_cast<int>(minX)), x1 = std::min(W, static_cast<int>(maxX) + 1);
    const int y0 = std::max(0, static_cast<int>(minY)), y1 = std::min(H, static_cast<int>(maxY) + 1);
    for (int y = y0; y < y1; ++y) {
        // FreeImage stores rows bottom-up, so top-origin row y is scanline H-1-y.
        BYTE* line = FreeImage_GetScanLine(dib, H - 1 - y);
        for (int x = x0; x < x1; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            bool pos = false, neg = false;
            // A centre inside a convex quad lies on the same side of every edge, so crosses of
            // both signs mean outside; a zero cross (on an edge) counts as neither, which keeps
            // edge pixels in.
            for (int i = 0; i < 4; ++i) {
                const Pt& a = q[i];
                const Pt& b = q[(i + 1) % 4];
                const double cross = (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
                pos |= cross > 0;
                neg |= cross < 0;
            }
            if (pos && neg)
                continue;
            // Pixels are overwritten, not blended, so a centre on a diagonal shared by two bands
            // takes the colour of the later fillQuad call.
            BYTE* p = line + 4 * x;
            p[FI_RGBA_RED] = c.red;
            p[FI_RGBA_GREEN] = c.green;
            p[FI_RGBA_BLUE] = c.blue;
            p[FI_RGBA_ALPHA] = alpha;
        }
    }
}

Bitmap transparentCanvas(int w, int h)
{
    // Zeroing pitch × h bytes, padding included, makes every pixel transparent black, so only what
    // is painted later shows after compositing.
    Bitmap canvas(FreeImage_AllocateT(FIT_BITMAP, w, h, 32));
    if (canvas)
        std::memset(FreeImage_GetBits(canvas.get()), 0, FreeImage_GetPitch(canvas.get()) * static_cast<size_t>(h));
    return canvas;
}

void to24(Bitmap& img)
{
    if (img && img.bpp() != 24)
        img.reset(FreeImage_ConvertTo24Bits(img.get()));
}

// The overlay must be 32-bit with alpha and is blended over `img` as the background, giving a
// 24-bit result; a missing overlay counts as failure and empties `img`.
void compositeOver(Bitmap& img, Bitmap& overlay)
{
    if (!overlay) {
        img.reset();
        return;
    }
    img.reset(FreeImage_Composite(overlay.get(), FALSE, nullptr, img.get()));
}

} // namespace

void drawFrame(Bitmap& img, const Settings& s)
{
    to24(img);
    if (!img)
        return;
    const double W = img.width(), H = img.height();
    const double L = s.frLeft, R = s.frRight, T = s.frTop, B = s.frBottom;
    Bitmap overlay = transparentCanvas(img.width(), img.height());
    if (overlay) {
        // The opacity goes straight into the bands' alpha: the same as drawing the
        // opaque overlay onto a second transparent image with that opacity.
        const BYTE alpha = static_cast<BYTE>(std::clamp(s.frOpacity, 0, 255));
        // Each band runs from a full outer edge to the inner rectangle; with W=100, T=10, L=5, R=8
        // the top band is (0,0),(100,0),(92,10),(5,10).
        const Pt top[4] = {{0, 0}, {W, 0}, {W - R, T}, {L, T}};
        const Pt right[4] = {{W, 0}, {W, H}, {W - R, H - B}, {W - R, T}};
        const Pt bottom[4] = {{W, H}, {0, H}, {L, H - B}, {W - R, H - B}};
        const Pt left[4] = {{0, H}, {0, 0}, {L, T}, {L, H - B}};
        fillQuad(overlay.get(), top, readColor(s.frTopColor), alpha);
        fillQuad(overlay.get(), right, readColor(s.frRightColor), alpha);
        fillQuad(overlay.get(), bottom, readColor(s.frBottomColor), alpha);
        fillQuad(overlay.get(), left, readColor(s.frLeftColor), alpha);
    }
    compositeOver(img, overlay);
}

Bitmap loadWatermarkImage(const Settings& s)
{
    // The type is read from the file's content first, and only when that fails from its extension.
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(s.wmImage.c_str(), 0);
    if (fif == FIF_UNKNOWN)
        fif = FreeImage_GetFIFFromFilename(s.wmImage.c_str());
    if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif))
        return {};
    Bitmap wm(FreeImage_Load(fif, s.wmImage.c_str(), 0));
    if (!wm || wm.width() == 0 || wm.height() == 0 ||
        static_cast<unsigned long long>(wm.width()) * static_cast<unsigned long long>(wm.height()) > kMaxPixels)
        return {};
    if (wm.bpp() != 32 || FreeImage_GetImageType(wm.get()) != FIT_BITMAP)
        wm.reset(FreeImage_ConvertTo32Bits(wm.get()));
    if (!wm)
        return {};
    const int opacity = std::clamp(s.wmImageOpacity, 0, 255);
    for (int y = 0; y < wm.height(); ++y) {
        BYTE* p = FreeImage_GetScanLine(wm.get(), y);
        for (int x = 0; x < wm.width(); ++x, p += 4) {
            // The opacity scales the existing alpha: alpha 200 at opacity 128 becomes 200*128/255
            // = 100.
            p[FI_RGBA_ALPHA] = static_cast<BYTE>(p[FI_RGBA_ALPHA] * opacity / 255);
            if (s.wmImageGreyscale) {
                // The weights add up to 256, so the shift divides by 256 and white stays 255.
                const BYTE g =
                    static_cast<BYTE>((77 * p[FI_RGBA_RED] + 150 * p[FI_RGBA_GREEN] + 29 * p[FI_RGBA_BLUE]) >> 8);
                p[FI_RGBA_RED] = p[FI_RGBA_GREEN] = p[FI_RGBA_BLUE] = g;
            }
        }
    }
    return wm;
}

void drawWatermark(Bitmap& img, const Settings& s, const WatermarkFont* font, const std::string& text)
{
    to24(img);
    if (!img)
        return;
    const bool isText = s.wmKind == WatermarkKind::Text;
    // A text watermark without a font gives an empty image and so fails the whole image.
    Bitmap wm = isText ? (font ? font->render(text, s) : Bitmap()) : loadWatermarkImage(s);
    if (!wm) {
        img.reset();
        return;
    }
    const int rotation = isText ? s.wmTextRotation : s.wmImageRotation;
    const int boundary = isText ? s.wmTextBoundary : s.wmImageBoundary;
    const int position = std::clamp(isText ? s.wmTextPosition : s.wmImagePosition, 0, 8);
    const int ox = isText ? s.wmTextXOffset : s.wmImageXOffset;
    const int oy = isText ? s.wmTextYOffset : s.wmImageYOffset;

    // Only angles strictly between 0 and 360 rotate; 0, negatives and 360 or more leave the
    // watermark as it is.
    if (rotation > 0 && rotation < 360) {
        wm.reset(FreeImage_Rotate(wm.get(), rotation, nullptr));
        if (!wm) {
            img.reset();
            return;
        }
    }

    const int W = img.width(), H = img.height();
    int areaX = 0, areaY = 0, A = W, E = H;
    // Boundary 1 confines the watermark to the inside of the frame, and only when a frame is
    // drawn.
    if (s.frameKind != FrameKind::None && boundary == 1) {
        areaX = s.frLeft;
        areaY = s.frTop;
        A = W - s.frLeft - s.frRight;
        E = H - s.frTop - s.frBottom;
    }

    // Cut to the area from the top-left corner; when nothing of it fits, the image stays as it is.
    int w = wm.width(), h = wm.height();
    // The offset is counted even for centred positions: with A=100, ox=20 and a width of 90, w
    // becomes 80.
    if (w + ox > A)
        w = A - ox;
    if (h + oy > E)
        h = E - oy;
    if (w <= 0 || h <= 0)
        return;
    if (w != wm.width() || h != wm.height()) {
        wm.reset(FreeImage_Copy(wm.get(), 0, 0, w, h));
        if (!wm) {
            img.reset();
            return;
        }
    }

    // Positions form a 3×3 grid read row by row; 5 gives column 2, row 1, that is the right edge,
    // centred vertically, ox pixels in from the right.
    const int col = position % 3, row = position / 3;
    int x = col == 0 ? ox : col == 1 ? (A - w) / 2 : A - w - ox;
    int y = row == 0 ? oy : row == 1 ? (E - h) / 2 : E - h - oy;
    x += areaX;
    y += areaY;

    // Only the part that lies on the image is pasted.
    const int cx0 = std::max(0, x), cy0 = std::max(0, y);
    const int cx1 = std::min(W, x + w), cy1 = std::min(H, y + h);
    if (cx0 >= cx1 || cy0 >= cy1)
        return;
    if (cx0 != x || cy0 != y || cx1 != x + w || cy1 != y + h) {
        wm.reset(FreeImage_Copy(wm.get(), cx0 - x, cy0 - y, cx1 - x, cy1 - y));
        if (!wm) {
            img.reset();
            return;
        }
    }
    Bitmap canvas = transparentCanvas(W, H);
    // An alpha above 255 makes FreeImage_Paste copy pixels without blending, so the watermark
    // keeps its own alpha on the canvas until compositeOver applies it.
    if (canvas && !FreeImage_Paste(canvas.get(), wm.get(), cx0, cy0, 256))
        canvas.reset();
    compositeOver(img, canvas);
}

} // namespace vexapic
