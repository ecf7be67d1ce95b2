// qrcode as the till starts it: -o FILE -s MODULE_PIXELS -l LEVEL DATA, a PNG that reads back.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary folder from mkdtemp, which the destructor removes with
// everything in it.
class Qrcode : public ::testing::Test {
protected:
    Qrcode() {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer.
        std::string pattern = (fs::temp_directory_path() / "qrcode-test-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
    }
    ~Qrcode() override { fs::remove_all(folder); }

    // Runs the program through the shell with the data as one quoted argument; the exit code.
    int run(const std::string& options, const std::string& data) const {
        // The data is wrapped in single quotes for the shell, so it must not contain one itself.
        // stderr is discarded.
        const int status =
            std::system((std::string(QRCODE_PATH) + " " + options + " '" + data + "' 2>/dev/null").c_str());
        // The program's exit code, or -1 when it did not exit normally, for instance when killed
        // by a signal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path png() const { return folder / "qrcode.png"; }
    int call(const std::string& size, const std::string& level, const std::string& data) const {
        return run("-o " + png().string() + " -s " + size + " -l " + level, data);
    }

    fs::path folder;
};

// Width of a PNG from its header; 0 when the file is no PNG.
unsigned pngWidth(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Eight signature bytes, then the IHDR chunk's length and type, put the big-endian width at
    // bytes 16 to 19.
    if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return 0;
    unsigned w = 0;
    for (int i = 16; i < 20; ++i)
        w = (w << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    return w;
}

std::string zbarText(const fs::path& picture) {
    std::string text;
    // --raw prints only the decoded text; the trailing newlines are stripped below.
    if (FILE* p = ::popen(("zbarimg --quiet --raw " + picture.string() + " 2>/dev/null").c_str(), "r")) {
        std::array<char, 4096> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), p))
            text += buffer.data();
        ::pclose(p);
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

const std::string kJws =
    "eyJhbGciOiJFUzI1NiJ9.X1IxLUFUMTAwX0sxXzIwMjQwMzAxLTJfMjAyNC0wMy0wMVQxMjozMDowMF8xMiw1MA."
    "S7jFdd0rj_9ILQv7Acd-i-bqq_aIGzrKFpsaN8QwnIZ6Qvro52H4sVVFLrMZkSxGgLevd-2pOsBkSG8gpXxmWg";

} // namespace

TEST_F(Qrcode, TillCallWritesAPngThatReadsBack) {
    ASSERT_EQ(call("2", "M", kJws), 0);
    EXPECT_GT(pngWidth(png()), 0u);
    // The read-back check runs only where zbarimg is installed.
    if (std::system("zbarimg --version >/dev/null 2>&1") == 0) {
        EXPECT_EQ(zbarText(png()), kJws);
    }
}

TEST_F(Qrcode, ModuleSizeScalesThePicture) {
    ASSERT_EQ(call("1", "M", kJws), 0);
    const unsigned one = pngWidth(png());
    for (const int size : {2, 3, 4}) {
        ASSERT_EQ(call(std::to_string(size), "M", kJws), 0);
        // The widths must be exact multiples of the one-pixel width, so every part of the picture,
        // borders included, scales with the module size.
        EXPECT_EQ(pngWidth(png()), one * static_cast<unsigned>(size)) << size;
    }
}

TEST_F(Qrcode, EveryLevelLetterAndMoreCorrectionMeansMoreModules) {
    unsigned previous = 0;
    // Levels are tried from least to most correction; for the same data each level must give a
    // wider symbol than the one before.
    for (const char* level : {"L", "M", "Q", "H"}) {
        ASSERT_EQ(call("1", level, kJws), 0) << level;
        const unsigned width = pngWidth(png());
        EXPECT_GT(width, previous) << level;
        previous = width;
    }
}

TEST_F(Qrcode, FailuresExitWithNonZero) {
    EXPECT_NE(call("2", "X", kJws), 0);
    EXPECT_NE(call("0", "M", kJws), 0);
    // The parent folder does not exist, so the file cannot be written.
    EXPECT_NE(run("-o " + (folder / "missing" / "qrcode.png").string() + " -s 2 -l M", kJws), 0);
    // None of the failed calls may leave a picture behind at the default path.
    EXPECT_FALSE(fs::exists(png()));
}
