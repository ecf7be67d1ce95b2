// Conversions end to end through the core, checked at byte level in the BMP written.
#include "Pipeline.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>

using namespace vexapic;
using namespace vexapic::test;

namespace {

// Each test gets its own TempDir. Conversions run in-process through run() with the program folder
// dir/prog/ and -q, so any printed line means the conversion reported something.
class Conversion : public testing::Test {
protected:
    // Writes the fixture as in.png, converts it with the extra options, returns the BMP.
    BmpInfo convert(FIBITMAP* fixture, std::vector<std::string> options = {}, const std::string& out = "in.bmp")
    {
        // savePng frees the fixture after writing it, so tests hand over freshly built bitmaps and
        // do not use them afterwards.
        savePng(fixture, dir / "in.png");
        return convertExisting(std::move(options), out);
    }
    // Reuses the in.png already in dir, so one source can be converted several times with
    // different options. The output folder ends in a slash.
    BmpInfo convertExisting(std::vector<std::string> options = {}, const std::string& out = "in.bmp")
    {
        std::vector<std::string> params{"-i", dir / "in.png", "-o", dir.path().string() + "/", "-q"};
        params.insert(params.end(), options.begin(), options.end());
        const RunResult r = run(params, dir / "prog/");
        // With -q a clean run prints nothing; on failure the first line is shown as the message.
        EXPECT_TRUE(r.lines.empty()) << (r.lines.empty() ? "" : r.lines.front());
        return readBmp(dir / out);
    }
    // The loaded bitmap is kept in m_loaded so TearDown can unload it after the test.
    FIBITMAP* load(const std::string& name = "in.bmp")
    {
        m_loaded = loadBmp(dir / name);
        return m_loaded;
    }
    void TearDown() override
    {
        if (m_loaded)
            FreeImage_Unload(m_loaded);
    }
    TempDir dir;

private:
    FIBITMAP* m_loaded = nullptr;
};

// A 24-bit picture of exactly ten colours in stripes.
FIBITMAP* tenColours(int w, int h)
{
    // x % 10 selects one of ten colours. Each channel is a different linear function of c, so the
    // ten are distinct; for example c = 1 gives red 25, green 230, blue 77.
    FIBITMAP* dib = FreeImage_Allocate(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = FreeImage_GetScanLine(dib, y) + 3 * x;
            const int c = x % 10;
            p[FI_RGBA_RED] = static_cast<BYTE>(c * 25);
            p[FI_RGBA_GREEN] = static_cast<BYTE>(250 - c * 20);
            p[FI_RGBA_BLUE] = static_cast<BYTE>((c * 77) & 0xFF);
        }
    return dib;
}

} // namespace

// The left half of the fixture is fully transparent and comes out white. The right half is opaque
// magenta and stays 255,0,255. In the 32-bit output every fourth byte after the data offset is an
// alpha byte, and each must be 255.
TEST_F(Conversion, AlphaBecomesOpaqueWhite32Bit)
{
    const BmpInfo bmp = convert(rgba32WithTransparentHalf(8, 4));
    ASSERT_TRUE(bmp.valid);
    EXPECT_EQ(bmp.bitCount, 32);
    EXPECT_EQ(bmp.compression, 0u);
    for (size_t i = bmp.dataOffset + 3; i < bmp.bytes.size(); i += 4)
        ASSERT_EQ(bmp.bytes[i], 255) << "alpha byte at " << i;
    const RGBQUAD left = pixelAt(load(), 0, 0), right = pixelAt(load(), 7, 0);
    EXPECT_EQ((std::vector<int>{left.rgbRed, left.rgbGreen, left.rgbBlue}), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ((std::vector<int>{right.rgbRed, right.rgbGreen, right.rgbBlue}), (std::vector<int>{255, 0, 255}));
}

// Row y has alpha y and column x sweeps the colour values, so all 256 alpha levels are tried.
// FreeImage_Composite returns a 24-bit result, which is brought to 32 bits so whole rows can be
// compared with memcmp against the bitmap that flattenOntoWhite32 changed in place.
TEST(Flatten, SameColoursAsCompositingOntoWhite)
{
    // Every alpha against a sweep of colour values.
    FIBITMAP* src = FreeImage_Allocate(256, 256, 32);
    for (int y = 0; y < 256; ++y) {
        BYTE* p = FreeImage_GetScanLine(src, y);
        for (int x = 0; x < 256; ++x, p += 4) {
            p[FI_RGBA_RED] = static_cast<BYTE>(x);
            p[FI_RGBA_GREEN] = static_cast<BYTE>(255 - x);
            p[FI_RGBA_BLUE] = static_cast<BYTE>(x * 7);
            p[FI_RGBA_ALPHA] = static_cast<BYTE>(y);
        }
    }
    RGBQUAD white{255, 255, 255, 0};
    FIBITMAP* composited = FreeImage_Composite(src, FALSE, &white, nullptr);
    FIBITMAP* expected = FreeImage_ConvertTo32Bits(composited);
    flattenOntoWhite32(src);
    for (int y = 0; y < 256; ++y)
        ASSERT_EQ(0, std::memcmp(FreeImage_GetScanLine(src, y), FreeImage_GetScanLine(expected, y), 256 * 4))
            << "alpha " << y;
    FreeImage_Unload(src);
    FreeImage_Unload(composited);
    FreeImage_Unload(expected);
}

TEST_F(Conversion, QuantizedTo8BitsWithFullPalette)
{
    const BmpInfo bmp = convert(rgb24(64, 64), {"--bmp-bpp=8"});
    EXPECT_EQ(bmp.bitCount, 8);
    // 54 bytes of file and info header, followed by a full palette of 256 four-byte entries, gives
    // a data offset of 1078.
    EXPECT_EQ(bmp.dataOffset, 54u + 256 * 4);
    EXPECT_EQ(bmp.compression, 0u);
}

TEST_F(Conversion, ExactPaletteHoldsOnlyTheEntriesInUse)
{
    // This first conversion writes in.png and in.bmp. The second reuses in.png and writes
    // exact.bmp through the mask, so both files can be compared.
    const BmpInfo full = convert(tenColours(20, 6), {"--bmp-bpp=8"}, "in.bmp");
    const BmpInfo bmp = convertExisting({"--bmp-bpp=8", "--bmp-color-table=EXACT", "--filename-mask=exact.%ext%"},
                                        "exact.bmp");
    ASSERT_TRUE(bmp.valid);
    EXPECT_EQ(bmp.bitCount, 8);
    // Ten palette entries of four bytes each follow the 54 header bytes, so the pixels start at
    // 94.
    EXPECT_EQ(bmp.dataOffset, 94u);
    EXPECT_EQ(bmp.coloursUsed, 10u);
    EXPECT_EQ(bmp.importantColours, 10u);
    EXPECT_EQ(bmp.compression, 0u);
    EXPECT_EQ(bmp.fileSize, bmp.bytes.size());
    EXPECT_EQ(bmp.imageSize, bmp.bytes.size() - 94);
    // Same palette entries and pixel data as the full-palette file.
    EXPECT_TRUE(std::equal(bmp.bytes.begin() + 54, bmp.bytes.begin() + 94, full.bytes.begin() + 54));
    // The pixel data of the exact file must equal the full-palette file's pixels, which start at
    // 1078.
    EXPECT_TRUE(std::equal(bmp.bytes.begin() + 94, bmp.bytes.end(), full.bytes.begin() + 1078, full.bytes.end()));
}

TEST_F(Conversion, ExactPaletteWithRunLengthEncoding)
{
    // Both conversions write in.bmp. The plain result is read into memory before the RLE run
    // overwrites the file.
    savePng(palette8(40, 8, 10), dir / "in.png");
    const BmpInfo plain = convertExisting({"--bmp-color-table=EXACT"});
    const BmpInfo bmp = convertExisting({"--bmp-color-table=EXACT", "--bmp-compression=RLE"});
    // Compression 1 is RLE8.
    EXPECT_EQ(bmp.compression, 1u);
    EXPECT_EQ(bmp.dataOffset, 94u);
    EXPECT_EQ(bmp.coloursUsed, 10u);
    EXPECT_EQ(bmp.fileSize, bmp.bytes.size());
    EXPECT_EQ(bmp.imageSize, bmp.bytes.size() - 94);
    const std::vector<std::uint8_t> indices = decodeRle8(bmp);
    // The 40-pixel rows are a multiple of four bytes, so the uncompressed file has no row padding
    // and row y starts at 94 + y × 40. The decoded indices are in the same bottom-up row order.
    for (int y = 0; y < 8; ++y) // rows of 40 pixels, no padding
        ASSERT_TRUE(std::equal(indices.begin() + y * 40, indices.begin() + y * 40 + 40,
                               plain.bytes.begin() + 94 + y * 40)) << "row " << y;
}

// After compression, the size fields in the header must agree with the real file length.
TEST_F(Conversion, RunLengthHeaderMatchesTheFile)
{
    const BmpInfo bmp = convert(palette8(32, 8, 3), {"--bmp-compression=RLE"});
    EXPECT_EQ(bmp.bitCount, 8);
    EXPECT_EQ(bmp.compression, 1u);
    EXPECT_EQ(bmp.fileSize, bmp.bytes.size());
    EXPECT_EQ(bmp.imageSize, bmp.bytes.size() - bmp.dataOffset);
}

TEST_F(Conversion, PalettePngKeepsDepthAndPalette)
{
    FIBITMAP* src = palette8(16, 16, 200);
    std::vector<RGBQUAD> palette(FreeImage_GetPalette(src), FreeImage_GetPalette(src) + 200);
    const BmpInfo bmp = convert(src);
    EXPECT_EQ(bmp.bitCount, 8);
    // The palette starts right after the 54 header bytes. Only the colour bytes are compared, not
    // the reserved byte.
    const RGBQUAD* written = reinterpret_cast<const RGBQUAD*>(&bmp.bytes[54]);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(std::make_tuple(written[i].rgbRed, written[i].rgbGreen, written[i].rgbBlue),
                  std::make_tuple(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue))
            << "entry " << i;
}

TEST_F(Conversion, TransparentPaletteIsFlattenedOntoWhiteAndRequantized)
{
    const BmpInfo bmp = convert(palette8WithTransparentIndex(16, 16));
    EXPECT_EQ(bmp.bitCount, 8);
    // Pixel (0,0) holds index (0 + 0) % 4 = 0, the one index palette8WithTransparentIndex made
    // transparent, so it must come out white.
    const RGBQUAD p = pixelAt(load(), 0, 0); // index 0 was transparent
    EXPECT_EQ(std::make_tuple(p.rgbRed, p.rgbGreen, p.rgbBlue), std::make_tuple(255, 255, 255));
}

TEST_F(Conversion, OneBitStaysOneBit)
{
    // A width of 33 is not a multiple of eight, so the last byte of each row is only partly used.
    const BmpInfo bmp = convert(mono1(33, 9));
    EXPECT_EQ(bmp.bitCount, 1);
    EXPECT_EQ(bmp.width, 33);
}

TEST_F(Conversion, SixteenBitsAre565)
{
    const BmpInfo bmp = convert(rgb24(10, 10), {"--bmp-bpp=16"});
    EXPECT_EQ(bmp.bitCount, 16);
    // Compression 3 means bit-field masks, and the three masks give the 5-6-5 layout.
    EXPECT_EQ(bmp.compression, 3u);
    EXPECT_EQ(bmp.redMask, 0xF800u);
    EXPECT_EQ(bmp.greenMask, 0x07E0u);
    EXPECT_EQ(bmp.blueMask, 0x001Fu);
}

// The grey ramp runs from 0 to 65535 across the row. After conversion the channels of each pixel
// stay within 8 of each other, green never falls from left to right, and the last pixel is above
// 240.
TEST_F(Conversion, SixteenBitGreyscaleConverts)
{
    const BmpInfo bmp = convert(grey16(20, 4));
    ASSERT_TRUE(bmp.valid);
    EXPECT_EQ(bmp.bitCount, 16);
    FIBITMAP* back = load();
    int previous = -1;
    for (int x = 0; x < 20; ++x) {
        const RGBQUAD p = pixelAt(back, x, 1);
        EXPECT_NEAR(p.rgbRed, p.rgbGreen, 8) << "x " << x << " stays grey";
        EXPECT_NEAR(p.rgbBlue, p.rgbGreen, 8) << "x " << x << " stays grey";
        EXPECT_GE(p.rgbGreen, previous);
        previous = p.rgbGreen;
    }
    EXPECT_GT(previous, 240);
}

TEST_F(Conversion, FortyEightBitsAreToneMappedTo32)
{
    // FIT_RGB16 holds 48 bits per pixel, which has no BMP form, so the output is expected at 32
    // bits.
    FIBITMAP* dib = FreeImage_AllocateT(FIT_RGB16, 8, 8);
    for (unsigned y = 0; y < 8; ++y) {
        auto* p = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(dib, static_cast<int>(y)));
        for (unsigned x = 0; x < 8; ++x)
            p[x] = FIRGB16{static_cast<WORD>(x * 8000), static_cast<WORD>(y * 8000), 30000};
    }
    const BmpInfo bmp = convert(dib);
    ASSERT_TRUE(bmp.valid);
    EXPECT_EQ(bmp.bitCount, 32);
}

TEST_F(Conversion, RotationOf8BitImage)
{
    // A 90-degree turn swaps 20×10 to 10×20 and keeps the 8-bit depth.
    const BmpInfo bmp = convert(palette8(20, 10, 50), {"--rotation=90"});
    EXPECT_EQ(bmp.width, 10);
    EXPECT_EQ(bmp.height, 20);
    EXPECT_EQ(bmp.bitCount, 8);
}

TEST_F(Conversion, RotationOf0And360LeavesTheImage)
{
    const BmpInfo plain = convert(palette8(20, 10, 50));
    // Angles 0 and 360 must give files byte-identical to the unrotated conversion.
    for (const char* angle : {"--rotation=0", "--rotation=360"}) {
        const BmpInfo rotated = convertExisting({angle});
        EXPECT_EQ(rotated.bytes, plain.bytes) << angle;
    }
}

TEST_F(Conversion, RotationCornersTakeTheBackColour)
{
    // A 45-degree simple rotation enlarges the canvas, and the uncovered corner at (0,0) must take
    // the red back colour.
    convert(rgba32WithTransparentHalf(20, 10), {"--rotation=45", "--rotation-back-color=FF0000"});
    FIBITMAP* back = load();
    ASSERT_GT(FreeImage_GetWidth(back), 20u) << "simple rotation enlarges the picture";
    const RGBQUAD corner = pixelAt(back, 0, 0);
    EXPECT_EQ(std::make_tuple(corner.rgbRed, corner.rgbGreen, corner.rgbBlue), std::make_tuple(255, 0, 0));
}

TEST_F(Conversion, AdvancedRotationKeepsTheSize)
{
    const BmpInfo bmp = convert(rgb24(20, 10), {"--rotation=30", "--rotation-type=ADVANCED"});
    EXPECT_EQ(std::make_pair(bmp.width, bmp.height), std::make_pair(20, 10));
}

struct ResizeCase {
    int w, h;
    std::vector<std::string> options;
    int expectedW, expectedH;
};

// Combines the Conversion fixture with a ResizeCase parameter.
class Resize : public Conversion, public testing::WithParamInterface<ResizeCase> {};

TEST_P(Resize, TargetSize)
{
    const ResizeCase& c = GetParam();
    const BmpInfo bmp = convert(rgb24(c.w, c.h), c.options);
    EXPECT_EQ(bmp.width, c.expectedW);
    EXPECT_EQ(bmp.height, c.expectedH);
}

// The cases cover: 50 percent of 200×100 giving 100×50; LARGEIMAGES leaving an image smaller than
// the target alone; exact sizes without keep-aspect; fitting into 100×100 with keep-aspect
// (200×100 to 100×50, 100×200 to 50×100); 400×1 keeping height 1 rather than falling to zero; and
// a negative width leaving 20×10 unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, Resize,
    testing::Values(
        ResizeCase{200, 100, {"--width=50", "--height=50", "--width-unit=PERCENT", "--height-unit=PERCENT"}, 100, 50},
        ResizeCase{200, 100, {"--width=400", "--height=400", "--resize-type=LARGEIMAGES"}, 200, 100},
        ResizeCase{200, 100, {"--width=400", "--height=400"}, 400, 400},
        ResizeCase{200, 100, {"--width=100", "--height=100", "--keep-aspect-ratio"}, 100, 50},
        ResizeCase{100, 200, {"--width=100", "--height=100", "--keep-aspect-ratio"}, 50, 100},
        ResizeCase{400, 1, {"--width=100", "--height=100", "--keep-aspect-ratio"}, 100, 1},
        ResizeCase{20, 10, {"--width=-5", "--height=5"}, 20, 10}),
    [](const testing::TestParamInfo<ResizeCase>& info) {
        // The test name is built from the source size followed by the options, for example
        // "0_200x100_width_50_...".
        const ResizeCase& c = info.param;
        std::vector<std::string> words{std::to_string(c.w) + "x" + std::to_string(c.h)};
        words.insert(words.end(), c.options.begin(), c.options.end());
        return caseName(info.index, words);
    });

TEST_F(Conversion, ThresholdComesBackUpToTheSourceDepth)
{
    // The threshold step makes every pixel black or white, yet the written file keeps the source
    // depth of 24 bits.
    const BmpInfo bmp = convert(rgb24(16, 16), {"--threshold=128"});
    EXPECT_EQ(bmp.bitCount, 24);
    FIBITMAP* back = load();
    for (int x = 0; x < 16; ++x) {
        const RGBQUAD p = pixelAt(back, x, 3);
        ASSERT_TRUE(p.rgbRed == p.rgbGreen && p.rgbGreen == p.rgbBlue && (p.rgbRed == 0 || p.rgbRed == 255));
    }
}

TEST_F(Conversion, FrameBandsInsideTheImage)
{
    // The bands are drawn inside the picture, so the width stays 20. Pixel (1,10) lies in the
    // 3-pixel left band and (10,0) in the 2-pixel top band, with y counted from the top.
    convert(rgb24(20, 20), {"--fr-solid-left=3", "--fr-solid-left-color=FF0000", "--fr-solid-top=2",
                            "--fr-solid-top-color=00FF00"});
    FIBITMAP* back = load();
    ASSERT_EQ(FreeImage_GetWidth(back), 20u);
    const RGBQUAD left = pixelAt(back, 1, 10), top = pixelAt(back, 10, 0);
    EXPECT_EQ(std::make_tuple(left.rgbRed, left.rgbGreen, left.rgbBlue), std::make_tuple(255, 0, 0));
    EXPECT_EQ(std::make_tuple(top.rgbRed, top.rgbGreen, top.rgbBlue), std::make_tuple(0, 255, 0));
}

TEST_F(Conversion, FrameOpacityBlends)
{
    // The bitmap is inverted to make it white, so the black frame band at opacity 128 should blend
    // to about 127.
    FIBITMAP* white = FreeImage_Allocate(10, 10, 24);
    FreeImage_Invert(white);
    convert(white, {"--fr-solid-bottom=2", "--fr-solid-bottom-color=000000", "--fr-solid-opacity=128"});
    const RGBQUAD p = pixelAt(load(), 5, 9);
    EXPECT_NEAR(p.rgbRed, 127, 2);
}

TEST_F(Conversion, WatermarkImageLargerThanTheImageIsCut)
{
    FIBITMAP* mark = FreeImage_Allocate(50, 50, 24);
    // RGBQUAD stores blue first, so {255,0,0,0} is pure blue.
    RGBQUAD blue{255, 0, 0, 0};
    FreeImage_FillBackground(mark, &blue);
    savePng(mark, dir / "mark.png");
    // The 50×50 mark placed at the top left covers the whole 20×10 image, so even the bottom-right
    // pixel (19,9) must be blue.
    convert(rgb24(20, 10), {"--wm-image=" + (dir / "mark.png"), "--wm-image-position=TOPLEFT",
                            "--wm-image-x-offset=0", "--wm-image-y-offset=0"});
    FIBITMAP* back = load();
    ASSERT_TRUE(back);
    const RGBQUAD corner = pixelAt(back, 19, 9);
    EXPECT_EQ(std::make_tuple(corner.rgbRed, corner.rgbGreen, corner.rgbBlue), std::make_tuple(0, 0, 255));
}

TEST_F(Conversion, WatermarkOffsetBeyondTheImageLeavesItAlone)
{
    FIBITMAP* mark = FreeImage_Allocate(5, 5, 24);
    savePng(mark, dir / "mark.png");
    const BmpInfo plain = convert(rgb24(20, 10));
    // An x offset of 30 lies beyond the 20-pixel width, so the file must equal the unmarked one
    // byte for byte.
    const BmpInfo marked = convertExisting({"--wm-image=" + (dir / "mark.png"), "--wm-image-x-offset=30"});
    EXPECT_EQ(marked.bytes, plain.bytes);
}

TEST_F(Conversion, TextWatermarkIsDrawn)
{
    const BmpInfo plain = convert(rgb24(120, 40));
    // %eol% splits the text into two lines. The test only checks that drawing changed the pixels.
    const BmpInfo marked = convertExisting({"--wm-text=%filename%%eol%Test", "--wm-font=DejaVu Sans",
                                            "--wm-font-color=FFFFFF", "--wm-text-antialiasing"});
    ASSERT_TRUE(marked.valid);
    EXPECT_NE(marked.bytes, plain.bytes);
}

TEST_F(Conversion, SecondRunOverwrites)
{
    convert(rgb24(10, 10));
    const BmpInfo second = convert(rgb24(12, 10));
    EXPECT_EQ(second.width, 12);
    // Only the source and the output are left in the folder after the second conversion.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"in.bmp", "in.png"})) << "no temporary file left";
}

TEST_F(Conversion, MaskWithDepth)
{
    savePng(palette8(8, 8, 16), dir / "Logo.png");
    // The source is 8-bit with a palette and keeps its depth, so the mask expands to LOGO_8.bmp.
    run({"-i", dir / "Logo.png", "--filename-mask=%filename[u]%_%bpp%.%ext%", "-q"}, dir / "prog/");
    EXPECT_TRUE(readBmp(dir / "LOGO_8.bmp").valid);
}

TEST_F(Conversion, UpperCaseExtensionAndInnerPoints)
{
    // Only the final upper-case extension is replaced; the inner point in "archive.old" stays.
    savePng(rgb24(4, 4), dir / "archive.old.PNG");
    const RunResult r = run({"-i", dir / "archive.old.PNG", "-q"}, dir / "prog/");
    EXPECT_TRUE(r.lines.empty());
    EXPECT_TRUE(readBmp(dir / "archive.old.bmp").valid);
}

TEST_F(Conversion, FileTimestamps)
{
    savePng(rgb24(4, 4), dir / "in.png");
    // Sets both access and modification time of the source to 1000000000 so ORIGINAL can be
    // checked on the output.
    const struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimes((dir / "in.png").c_str(), old);
    struct stat st{};
    convertExisting({"--file-timestamp=ORIGINAL"});
    stat((dir / "in.bmp").c_str(), &st);
    EXPECT_EQ(st.st_mtime, 1000000000);

    const std::time_t when = 1500000000;
    std::tm tm{};
    localtime_r(&when, &tm);
    // The custom timestamp is read as local time, so the UTC offset is added here, and the
    // resulting file time must be the plain UTC value.
    const std::string local = std::to_string(when + tm.tm_gmtoff); // custom times count in local time
    convertExisting({"--file-timestamp=CUSTOM", "--file-timestamp-custom=" + local});
    stat((dir / "in.bmp").c_str(), &st);
    EXPECT_EQ(st.st_mtime, when);
}
