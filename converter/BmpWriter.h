// Writing BMP files.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vexapic {

// The BMP bytes FreeImage writes for `dib` (flags 0 or BMP_SAVE_RLE); empty on failure.
std::vector<std::uint8_t> encodeBmp(FIBITMAP* dib, int flags);

// An 8-bit BMP whose colour table holds only the entries up to the highest index
// in use; empty on failure.
std::vector<std::uint8_t> encodeExactPaletteBmp(FIBITMAP* dib, int flags);

// Writes `dib` as a BMP file (flags 0 or BMP_SAVE_RLE), with the same atomic replacement as below.
bool writeBmpFile(const std::string& path, FIBITMAP* dib, int flags);

// Writes the bytes to `path` through a temporary file in the same folder that
// replaces the target only when complete, so a failed write never leaves a
// partial file behind nor destroys an earlier one.
bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

} // namespace vexapic
