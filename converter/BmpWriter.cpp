/*
 * Turns FreeImage bitmaps into BMP bytes or files and corrects the header fields FreeImage leaves
 * wrong in run-length encoded output. encodeBmp saves through a FreeImage memory stream, then
 * patches the file size and image size. encodeExactPaletteBmp builds on encodeBmp to rebuild an
 * 8-bit stream whose colour table ends at the highest pixel index in use. writeBmpFile and
 * writeFileAtomically both go through writeThroughTemporary, which fills a hidden temporary file
 * beside the target and renames it over the target only when every step succeeded.
 */
#include "BmpWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace vexapic {

namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
// Pixel data offset of an 8-bit BMP with the 40-byte info header and a full table of 256 four-byte
// colours: 14 + 40 + 1024.
constexpr size_t kFullPaletteOffset = kFileHeader + kInfoHeader + 256 * 4; // 1078

// Little-endian readers and writers; the top byte is widened before the shift so bit 31 never goes
// through a signed int.
std::uint32_t le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

} // namespace

std::vector<std::uint8_t> encodeBmp(FIBITMAP* dib, int flags)
{
    std::vector<std::uint8_t> out;
    if (!dib)
        return out;
    FIMEMORY* mem = FreeImage_OpenMemory();
    if (!mem)
        return out;
    BYTE* data = nullptr;
    DWORD size = 0;
    // The bytes are copied out before CloseMemory, which frees the buffer that AcquireMemory
    // pointed at.
    if (FreeImage_SaveToMemory(FIF_BMP, dib, mem, flags) && FreeImage_AcquireMemory(mem, &data, &size) && data)
        out.assign(data, data + size);
    FreeImage_CloseMemory(mem);
    // FreeImage leaves the file size of a run-length encoded file at the uncompressed
    // size and its image size at 0, which strict readers refuse: set both.
    if (out.size() >= kFileHeader + kInfoHeader && (le32(&out[30]) == 1 || le32(&out[30]) == 2)) {
        // Offset 30 is the compression field (1 is RLE8, 2 is RLE4), 34 the image size, 2 the file
        // size and 10 the pixel data offset; a 5000-byte stream with offset 1078 gets file size
        // 5000 and image size 3922.
        const std::uint32_t offset = le32(&out[10]);
        // An offset past the end leaves the stream as FreeImage wrote it rather than storing a
        // wrapped-around image size.
        if (offset <= out.size()) {
            put32(&out[2], static_cast<std::uint32_t>(out.size()));
            put32(&out[34], static_cast<std::uint32_t>(out.size() - offset));
        }
    }
    return out;
}

std::vector<std::uint8_t> encodeExactPaletteBmp(FIBITMAP* dib, int flags)
{
    // Only 8-bit standard bitmaps qualify; anything else yields an empty vector, as does a stream
    // that fails the layout checks below.
    if (!dib || FreeImage_GetBPP(dib) != 8 || FreeImage_GetImageType(dib) != FIT_BITMAP)
        return {};
    const std::vector<std::uint8_t> stream = encodeBmp(dib, flags);
    // The stream must be laid out as expected: BM, 40-byte info header, 256 palette entries.
    if (stream.size() < kFullPaletteOffset || stream[0] != 'B' || stream[1] != 'M' ||
        le32(&stream[10]) != kFullPaletteOffset || le32(&stream[14]) != kInfoHeader || le16(&stream[28]) != 8)
        return {};

    // Highest index in use, read from the bitmap's pixels (the stream may be run-length encoded).
    unsigned highest = 0;
    const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
    // The scan stops once index 255 has been seen, since the table can hold no more than 256
    // entries; at 8 bits each scan line holds one byte per pixel.
    for (unsigned y = 0; y < height && highest < 255; ++y) {
        const BYTE* line = FreeImage_GetScanLine(dib, static_cast<int>(y));
        for (unsigned x = 0; x < width; ++x)
            if (line[x] > highest)
                highest = line[x];
    }
    // Example: highest index 15 gives n = 16 entries and pixel data at 14 + 40 + 64 = 118 instead
    // of 1078; the pixel bytes are whatever followed the full table in FreeImage's stream,
    // run-length encoded or not.
    const std::uint32_t n = highest + 1;
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(stream.size() - kFullPaletteOffset);
    const std::uint32_t offset = static_cast<std::uint32_t>(kFileHeader + kInfoHeader + 4 * n);

    std::vector<std::uint8_t> out(offset + pixelBytes);
    out[0] = 'B';
    out[1] = 'M';
    put32(&out[2], offset + pixelBytes);
    put16(&out[6], 0);
    put16(&out[8], 0);
    put32(&out[10], offset);
    // The info header is copied from FreeImage's stream and only four of its fields are then
    // rewritten, so width, height, planes and bit count stay as FreeImage set them.
    std::copy(stream.begin() + kFileHeader, stream.begin() + kFileHeader + kInfoHeader, out.begin() + kFileHeader);
    std::uint8_t* info = &out[kFileHeader];
    put32(info + 16, (flags & BMP_SAVE_RLE) ? 1 : 0); // compression: none or RLE8
    put32(info + 20, pixelBytes);                      // image size
    put32(info + 32, n);                               // colours used
    put32(info + 36, n);                               // important colours
    std::copy(stream.begin() + kFileHeader + kInfoHeader, stream.begin() + kFileHeader + kInfoHeader + 4 * n,
              out.begin() + kFileHeader + kInfoHeader);
    std::copy(stream.begin() + kFullPaletteOffset, stream.end(), out.begin() + offset);
    return out;
}

namespace {

// Creates a temporary file beside `path`, lets `fill` write it, and renames it over
// `path` only when everything succeeded; otherwise the temporary file is removed.
template <typename Fill>
bool writeThroughTemporary(const std::string& path, Fill fill)
{
    // The temporary file gets the target's name with a leading dot and a mkstemp suffix in the
    // same folder, so out/a.bmp becomes out/.a.bmp.XXXXXX and the final rename stays within one
    // file system.
    const size_t sep = path.find_last_of('/');
    const std::string folder = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
    const std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    std::string tmp = folder + "." + name + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0)
        return false;
    // When fdopen fails, no FILE owns the descriptor, so the descriptor is closed and the created
    // file is removed here.
    FILE* f = fdopen(fd, "w+b");
    if (!f) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    bool ok = fill(f) && std::fflush(f) == 0 && !std::ferror(f);
    // mkstemp creates 0600; give the file the mode a plain create would.
    const mode_t mask = umask(0);
    umask(mask);
    // fchmod must run before fclose, which also closes fd; fclose is still attempted after an
    // earlier failure so the stream is released.
    ok = ok && fchmod(fd, 0666 & ~mask) == 0;
    ok = (std::fclose(f) == 0) && ok;
    // The rename happens only when fill, flush, chmod and close all succeeded; any failure unlinks
    // the temporary file and leaves the target untouched.
    ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

unsigned DLL_CALLCONV writeProc(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    return static_cast<unsigned>(std::fwrite(buffer, size, count, static_cast<FILE*>(handle)));
}
int DLL_CALLCONV seekProc(fi_handle handle, long offset, int origin)
{
    return std::fseek(static_cast<FILE*>(handle), offset, origin);
}
long DLL_CALLCONV tellProc(fi_handle handle) { return std::ftell(static_cast<FILE*>(handle)); }

// See encodeBmp: the real sizes of a run-length encoded file, patched in place.
bool fixRunLengthHeader(FILE* f)
{
    std::uint8_t h[kFileHeader + kInfoHeader];
    const long size = (std::fseek(f, 0, SEEK_END) == 0) ? std::ftell(f) : -1;
    // The file must hold at least the 54 header bytes; its size comes from seeking to the end.
    if (size < static_cast<long>(sizeof h) || std::fseek(f, 0, SEEK_SET) != 0 || std::fread(h, 1, sizeof h, f) != sizeof h)
        return false;
    // A file without RLE compression is left as it is and counts as success.
    if (le32(&h[30]) != 1 && le32(&h[30]) != 2)
        return true;
    const std::uint32_t offset = le32(&h[10]);
    if (offset > static_cast<std::uint32_t>(size))
        return false;
    put32(&h[2], static_cast<std::uint32_t>(size));
    put32(&h[34], static_cast<std::uint32_t>(size) - offset);
    // The patched header is written back over the first 54 bytes; the stream was opened w+b, so it
    // can be read and rewritten.
    return std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, f) == sizeof h;
}

} // namespace

bool writeBmpFile(const std::string& path, FIBITMAP* dib, int flags)
{
    if (!dib)
        return false;
    return writeThroughTemporary(path, [&](FILE* f) {
        // No read callback is given because FreeImage only saves here; the header fix runs only
        // when RLE was requested.
        FreeImageIO io{nullptr, writeProc, seekProc, tellProc};
        return FreeImage_SaveToHandle(FIF_BMP, dib, &io, f, flags) &&
               (!(flags & BMP_SAVE_RLE) || fixRunLengthHeader(f));
    });
}

bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // Empty bytes fail at once, before any temporary file is created.
    if (bytes.empty())
        return false;
    return writeThroughTemporary(
        path, [&](FILE* f) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); });
}

} // namespace vexapic
