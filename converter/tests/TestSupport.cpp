/*
 * Test helpers: a temporary folder, FreeImage fixture builders, a BMP header reader, an RLE8
 * decoder, pixel access and two ways to run the converter. run calls runConverter in-process with
 * a console that writes to a string. runExecutable forks and executes the built program with a
 * pipe on its standard output. row and pixelAt count y from the top, while FreeImage stores rows
 * bottom-up. The fixture builders return bitmaps that savePng writes and then unloads.
 */
#include "TestSupport.h"

#include "ConsoleRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace vexapic::test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string tmpl = (fs::temp_directory_path() / "vexapic-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates the folder, so the string's own buffer must
    // be passed.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

void savePng(FIBITMAP* dib, const std::string& path)
{
    // The bitmap is unloaded only after a successful save.
    if (!dib || !FreeImage_Save(FIF_PNG, dib, path.c_str(), 0))
        throw std::runtime_error("cannot write fixture " + path);
    FreeImage_Unload(dib);
}

namespace {
BYTE* row(FIBITMAP* dib, int y) { return FreeImage_GetScanLine(dib, static_cast<int>(FreeImage_GetHeight(dib)) - 1 - y); }
} // namespace

FIBITMAP* rgb24(int w, int h)
{
    FIBITMAP* dib = FreeImage_Allocate(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = row(dib, y) + 3 * x;
            // max(1, w − 1) avoids dividing by zero for a one-pixel width. With w = 4, x = 3 gives
            // 3 × 255 / 3 = 255.
            p[FI_RGBA_RED] = static_cast<BYTE>(x * 255 / std::max(1, w - 1));
            p[FI_RGBA_GREEN] = static_cast<BYTE>(y * 255 / std::max(1, h - 1));
            p[FI_RGBA_BLUE] = static_cast<BYTE>((x * 7 + y * 13) & 0xFF);
        }
    return dib;
}

FIBITMAP* rgba32WithTransparentHalf(int w, int h)
{
    FIBITMAP* dib = FreeImage_Allocate(w, h, 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = row(dib, y) + 4 * x;
            p[FI_RGBA_RED] = 255;
            p[FI_RGBA_GREEN] = 0;
            // Pixels with x < w/2 are red with alpha 0; the rest are opaque magenta. For w = 8,
            // columns 0 to 3 are transparent.
            p[FI_RGBA_BLUE] = x < w / 2 ? 0 : 255;
            p[FI_RGBA_ALPHA] = x < w / 2 ? 0 : 255;
        }
    return dib;
}

FIBITMAP* palette8(int w, int h, int colours)
{
    FIBITMAP* dib = FreeImage_Allocate(w, h, 8);
    RGBQUAD* pal = FreeImage_GetPalette(dib);
    // All 256 entries are set, even when only `colours` of them are used. The products wrap
    // through the BYTE casts.
    for (int i = 0; i < 256; ++i)
        pal[i] = RGBQUAD{static_cast<BYTE>(i * 37), static_cast<BYTE>(255 - i * 11), static_cast<BYTE>(i * 101), 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            row(dib, y)[x] = static_cast<BYTE>((x + y) % colours);
    return dib;
}

FIBITMAP* palette8WithTransparentIndex(int w, int h)
{
    FIBITMAP* dib = palette8(w, h, 4);
    BYTE table[256];
    // Every entry is opaque except index 0.
    std::fill(std::begin(table), std::end(table), 255);
    table[0] = 0;
    FreeImage_SetTransparencyTable(dib, table, 256);
    return dib;
}

FIBITMAP* mono1(int w, int h)
{
    FIBITMAP* dib = FreeImage_Allocate(w, h, 1);
    RGBQUAD* pal = FreeImage_GetPalette(dib);
    pal[0] = RGBQUAD{0, 0, 0, 0};
    pal[1] = RGBQUAD{255, 255, 255, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / 2 + y / 2) % 2)
                row(dib, y)[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
    return dib;
}

FIBITMAP* grey16(int w, int h)
{
    FIBITMAP* dib = FreeImage_AllocateT(FIT_UINT16, w, h);
    for (int y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<unsigned short*>(row(dib, y));
        for (int x = 0; x < w; ++x)
            p[x] = static_cast<unsigned short>(x * 65535 / std::max(1, w - 1));
    }
    return dib;
}

BmpInfo readBmp(const std::string& path)
{
    BmpInfo info;
    std::ifstream in(path, std::ios::binary);
    info.bytes.assign(std::istreambuf_iterator<char>(in), {});
    const auto& b = info.bytes;
    // A file shorter than the 54 header bytes or without "BM" keeps its bytes but stays invalid.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return info;
    // Reads a little-endian value. The top byte is widened to uint32 before the 24-bit shift so it
    // does not pass through signed int.
    auto u32 = [&](size_t o) { return std::uint32_t(b[o] | b[o + 1] << 8 | b[o + 2] << 16 | std::uint32_t(b[o + 3]) << 24); };
    info.fileSize = u32(2);
    info.dataOffset = u32(10);
    info.headerSize = u32(14);
    info.width = static_cast<std::int32_t>(u32(18));
    // Height is signed; a negative value would mean rows stored top-down.
    info.height = static_cast<std::int32_t>(u32(22));
    info.bitCount = static_cast<std::uint16_t>(b[28] | b[29] << 8);
    info.compression = u32(30);
    info.imageSize = u32(34);
    info.coloursUsed = u32(46);
    info.importantColours = u32(50);
    // With compression 3 the red, green and blue masks follow the 40-byte info header, at 54, 58
    // and 62.
    if (info.compression == 3 && b.size() >= 66) {
        info.redMask = u32(54);
        info.greenMask = u32(58);
        info.blueMask = u32(62);
    }
    info.valid = true;
    return info;
}

// Decodes RLE8 pairs: a count above zero repeats the next byte; 0,0 ends a row; 0,1 ends the
// bitmap; 0,2 moves by the next two bytes; any other 0,v copies v literal bytes. The output is w ×
// h indices in file row order, with no padding, and writes beyond the width or height are dropped.
std::vector<std::uint8_t> decodeRle8(const BmpInfo& bmp)
{
    const size_t w = static_cast<size_t>(bmp.width), h = static_cast<size_t>(bmp.height);
    std::vector<std::uint8_t> out(w * h, 0);
    size_t x = 0, y = 0;
    for (size_t i = bmp.dataOffset; i + 1 < bmp.bytes.size();) {
        const std::uint8_t n = bmp.bytes[i], v = bmp.bytes[i + 1];
        i += 2;
        if (n > 0) {
            for (int k = 0; k < n && x < w && y < h; ++k)
                out[y * w + x++] = v;
        } else if (v == 0) {
            x = 0, ++y;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            x += bmp.bytes[i], y += bmp.bytes[i + 1];
            i += 2;
        } else {
            for (int k = 0; k < v && x < w && y < h; ++k)
                out[y * w + x++] = bmp.bytes[i + static_cast<size_t>(k)];
            // Literal runs are padded to an even length: v = 3 skips 4 bytes.
            i += static_cast<size_t>((v + 1) & ~1);
        }
    }
    return out;
}

FIBITMAP* loadBmp(const std::string& path) { return FreeImage_Load(FIF_BMP, path.c_str(), 0); }

RGBQUAD pixelAt(FIBITMAP* dib, int x, int y)
{
    RGBQUAD q{};
    const unsigned fy = FreeImage_GetHeight(dib) - 1 - static_cast<unsigned>(y);
    // For bitmaps of up to 8 bits, the colour is looked up in the palette through the pixel's
    // index.
    if (FreeImage_GetBPP(dib) <= 8) {
        BYTE index = 0;
        FreeImage_GetPixelIndex(dib, static_cast<unsigned>(x), fy, &index);
        return FreeImage_GetPalette(dib)[index];
    }
    FreeImage_GetPixelColor(dib, static_cast<unsigned>(x), fy, &q);
    return q;
}

namespace {
std::vector<std::string> splitLines(const std::string& s)
{
    std::vector<std::string> lines;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}
} // namespace

RunResult run(const std::vector<std::string>& parameters, const std::string& programFolder)
{
    std::ostringstream out;
    RunResult r;
    Console console{out, programFolder, "vexapiccmd"};
    // Counts each wait for a key press instead of blocking, so tests can check how often the
    // converter waited.
    console.waitForKey = [&r] { ++r.keyWaits; };
    r.exitStatus = runConverter(parameters, console);
    r.lines = splitLines(out.str());
    return r;
}

RunResult runExecutable(const std::vector<std::string>& args, const std::string& workingDir)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = fork();
    // In the child, standard output goes into the pipe and standard input reads from /dev/null.
    // Each argument is passed as one argv entry without a shell, and exit status 127 signals a
    // failed chdir or exec.
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        close(fds[0]);
        close(fds[1]);
        if (chdir(workingDir.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv{const_cast<char*>(VEXAPICCMD_PATH)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(VEXAPICCMD_PATH, argv.data());
        _exit(127);
    }
    // The parent closes its write end so that read returns 0 once the child exits.
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r;
    // A child ended by a signal is reported as exit status −1.
    r.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.lines = splitLines(out);
    return r;
}

std::vector<std::string> filesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // The names are sorted so they can be compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// The name starts with the index, and each run of letters and digits is appended after an
// underscore. For example, 3 with "%filename%.%ext%" gives "3_filename_ext".
std::string caseName(std::size_t index, const std::string& text)
{
    std::string name = std::to_string(index);
    bool gap = true;
    for (const unsigned char c : text) {
        if (std::isalnum(c) != 0) {
            if (gap)
                name += '_';
            name += static_cast<char>(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

// The words are joined with spaces, so each one starts a new underscore-separated run.
std::string caseName(std::size_t index, const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& w : words)
        text += w + ' ';
    return caseName(index, text);
}

} // namespace vexapic::test
