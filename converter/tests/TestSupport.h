// Fixtures for the converter tests: a temporary folder, PNGs written with
// FreeImage at test time, a BMP header reader and in-process runs.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vexapic::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// PNG fixtures. Pixel (x, y) with y = 0 at the top.
void savePng(FIBITMAP* dib, const std::string& path); // unloads dib
FIBITMAP* rgb24(int w, int h);                       // a colour gradient
FIBITMAP* rgba32WithTransparentHalf(int w, int h);   // left half fully transparent red
FIBITMAP* palette8(int w, int h, int colours);       // index = (x + y) % colours
FIBITMAP* palette8WithTransparentIndex(int w, int h);
FIBITMAP* mono1(int w, int h);                       // checkerboard, black and white
FIBITMAP* grey16(int w, int h);

struct BmpInfo {
    bool valid = false;
    std::uint32_t fileSize = 0, dataOffset = 0, headerSize = 0;
    std::int32_t width = 0, height = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0, imageSize = 0, coloursUsed = 0, importantColours = 0;
    std::uint32_t redMask = 0, greenMask = 0, blueMask = 0; // BI_BITFIELDS
    std::vector<std::uint8_t> bytes;
};
BmpInfo readBmp(const std::string& path);

// Pixel indices of an RLE8 BMP, bottom row first.
std::vector<std::uint8_t> decodeRle8(const BmpInfo& bmp);

// Loads a BMP through FreeImage to look at pixels; the caller unloads.
FIBITMAP* loadBmp(const std::string& path);
RGBQUAD pixelAt(FIBITMAP* dib, int x, int y); // y = 0 at the top

struct RunResult {
    std::vector<std::string> lines;
    int exitStatus = -1;
    int keyWaits = 0;
};

// A parameterised test's name from its case: a running number, then the text with every
// character outside [A-Za-z0-9] as "_", so ctest lists "3_i_p" instead of the case's bytes.
std::string caseName(std::size_t index, const std::string& text);
std::string caseName(std::size_t index, const std::vector<std::string>& words);

// Runs the converter in process with `programFolder` as the program folder.
RunResult run(const std::vector<std::string>& parameters, const std::string& programFolder);

// Runs the built executable; the arguments are passed as they are.
RunResult runExecutable(const std::vector<std::string>& args, const std::string& workingDir);

std::vector<std::string> filesIn(const std::filesystem::path& dir);

} // namespace vexapic::test
