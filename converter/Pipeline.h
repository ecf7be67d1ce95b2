// Converting one PNG file into a BMP file: load, transforms in their fixed order,
// bit depth, write.
#pragma once

#include "Bitmap.h"
#include "Naming.h"
#include "Settings.h"

#include <FreeImage.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vexapic {

class WatermarkFont;

// Images with more pixels than this are refused before their pixels are decoded.
inline constexpr unsigned long long kMaxPixels = 64ull * 1024 * 1024;

struct FileJob {
    const Settings& settings;
    std::string conversion = "bmp";
    std::string outputFolder; // ends in "/"
    NamingState naming;       // bpp, width and height are filled in per file
    const WatermarkFont* font = nullptr;
    std::string outputPath;   // set before writing
    int sourceBpp = 0;
};

// Runs every step for one file; true when the output file was written.
bool convertFile(const std::string& inputPath, FileJob& job);

// Loads a PNG file; nullptr when it does not load, is empty or is too large.
// `sourceBpp` receives the depth as loaded.
FIBITMAP* loadPng(const std::string& path, int* sourceBpp = nullptr);
FIBITMAP* loadPngFromMemory(const unsigned char* data, size_t size, int* sourceBpp = nullptr);

// Steps 2 to 13 on a loaded image (taken over): the image to write, empty on failure.
// Sets job.outputPath and the naming state.
Bitmap transformLoaded(FIBITMAP* loaded, const std::string& inputPath, FileJob& job);

// Steps 2 to 13 on a loaded image (taken over and unloaded): the BMP bytes, empty on failure.
// Sets job.outputPath and the naming state.
std::vector<std::uint8_t> convertLoaded(FIBITMAP* loaded, const std::string& inputPath, FileJob& job);

// A 32-bit image composited onto white in place, all alpha 255: the same colours as
// FreeImage_Composite gives, without the 24-bit copy.
void flattenOntoWhite32(FIBITMAP* dib);

// The automatic depth: the first of 1, 4, 8, 16, 24, 32 not below the source depth; 32 above.
int resolveOutputDepth(int bmpBpp, int sourceBpp);

} // namespace vexapic
