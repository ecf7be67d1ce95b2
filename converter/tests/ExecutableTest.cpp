// The built program as the till starts it: separate arguments, exit status 0.
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vexapic::test;
namespace fs = std::filesystem;

namespace {
const std::vector<std::string> kStatusLines = {
    "Preparing...",  "Importing...",        "Import complete, new files added: 1",
    "Converting...", "Conversion complete", "Files converted: 1 of 1",
};
} // namespace

TEST(Executable, TillCall)
{
    TempDir dir;
    fs::create_directory(dir.path() / "Sicherungen");
    savePng(mono1(21, 21), dir / "Sicherungen/qrcode.png");
    const RunResult r = runExecutable(
        {"-i", dir / "Sicherungen/qrcode.png", "-o", dir / "Sicherungen/", "-c", "bmp"}, dir.path().string());
    EXPECT_EQ(r.exitStatus, 0);
    ASSERT_EQ(r.lines.size(), 10u);
    EXPECT_EQ(r.lines[0], "Pictrel PNG to BMP 2.9");
    EXPECT_EQ(std::vector<std::string>(r.lines.begin() + 4, r.lines.end()), kStatusLines);
    EXPECT_EQ(readBmp(dir / "Sicherungen/qrcode.bmp").bitCount, 1);
}

TEST(Executable, PathsWithBlanks)
{
    TempDir dir;
    savePng(rgb24(4, 4), dir / "my pic.png");
    // As one argument (quoted for a shell, or quotes kept inside the argument).
    for (const std::string& arg : {"--input=" + (dir / "my pic.png"), "--input=\"" + (dir / "my pic.png") + "\""}) {
        fs::remove(dir.path() / "my pic.bmp");
        const RunResult r = runExecutable({arg, "-q"}, dir.path().string());
        EXPECT_TRUE(r.lines.empty()) << arg;
        EXPECT_TRUE(fs::exists(dir.path() / "my pic.bmp")) << arg;
    }
    // Split into two arguments, the path is cut at the blank.
    const RunResult cut = runExecutable({"-i", dir / "my", "pic.png"}, dir.path().string());
    EXPECT_EQ(cut.exitStatus, 0);
    EXPECT_EQ(cut.lines.back(), "Error: Invalid input file");
}
