// Console runs: the lines printed, the failure table, pause, paths.
#include "ConsoleRun.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

using namespace vexapic;
using namespace vexapic::test;
namespace fs = std::filesystem;

namespace {

// The last six lines of a one-file run. They come from the built-in text table with its
// placeholders filled.
const std::vector<std::string> kDefaultRunTail = {
    "Preparing...",  "Importing...",        "Import complete, new files added: 1",
    "Converting...", "Conversion complete", "Files converted: 1 of 1",
};

// The last n lines, or all of them when fewer were printed, so a short output gives a short vector
// instead of an iterator before the start.
std::vector<std::string> tail(const std::vector<std::string>& lines, size_t n)
{
    return {lines.end() - static_cast<long>(std::min(n, lines.size())), lines.end()};
}

// Each test gets its own temporary folder holding a program folder "prog", an empty "out" and an 8
// × 8 RGB input "in.png".
class ConsoleRun : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(dir.path() / "prog");
        fs::create_directory(dir.path() / "out");
        savePng(rgb24(8, 8), dir / "in.png");
    }
    // The program folder is passed with a trailing "/". Relative output folders, and the output of
    // a relative input, land in it, as later tests show.
    std::string prog() const { return dir / "prog/"; }
    TempDir dir;
};

} // namespace

TEST_F(ConsoleRun, DefaultRunLines)
{
    const RunResult r = run({"-i", dir / "in.png", "-o", dir / "out/", "-c", "bmp"}, prog());
    // The run exits with status 0. The output keeps the input's base name with the bmp extension,
    // following the default mask "%filename%.%ext%".
    ASSERT_EQ(r.lines.size(), 10u);
    EXPECT_EQ(r.lines[0], "Pictrel PNG to BMP 2.9");
    EXPECT_EQ(r.lines[3], " ");
    EXPECT_EQ(tail(r.lines, 6), kDefaultRunTail);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(filesIn(dir.path() / "out"), std::vector<std::string>{"in.bmp"});
}

TEST_F(ConsoleRun, QuietPrintsNothingOnSuccess)
{
    const RunResult r = run({"-q", "-i", dir / "in.png"}, prog());
    EXPECT_TRUE(r.lines.empty());
    EXPECT_TRUE(fs::exists(dir.path() / "in.bmp")) << "without -o the BMP goes beside the input";
}

TEST_F(ConsoleRun, DebugLinesAroundTheFile)
{
    // "-o" is given without a trailing "/". The Output line echoes it as given, while the saving
    // path adds the separator before the file name.
    const RunResult r = run({"-d", "-i", dir / "in.png", "-o", dir / "out"}, prog());
    const auto has = [&](const std::string& l) { return std::find(r.lines.begin(), r.lines.end(), l) != r.lines.end(); };
    EXPECT_TRUE(has("Input: " + (dir / "in.png")));
    EXPECT_TRUE(has("Output: " + (dir / "out")));
    EXPECT_TRUE(has("Conversion: bmp"));
    EXPECT_TRUE(has("BMP BPP: 0"));
    EXPECT_TRUE(has("BMP Compression: NONE"));
    EXPECT_TRUE(has("Processing: " + (dir / "in.png")));
    EXPECT_TRUE(has("Saving As: " + (dir / "out/in.bmp")));
    EXPECT_TRUE(has("OK"));
}

struct FailureCase {
    const char* name;
    std::vector<std::string> options; // "IN" stands for the input path, "DIR" for the folder
    std::vector<std::string> lastLines;
};

// Each case makes the bad inputs and runs twice, the second time with -q appended. It checks the
// last printed lines, the exit status 0, and that no file was added or removed in the folder.
class Failures : public ConsoleRun, public testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, PrintTheirLineAndWriteNothing)
{
    std::ofstream(dir / "empty.png");
    std::ofstream(dir / "notpng.png") << "this is no picture";
    std::ofstream(dir / "pic.jpg") << "some bytes";
    std::ofstream(dir / "noext") << "some bytes";
    fs::create_directory(dir.path() / "folder.png");
    {
        std::ifstream in(dir / "in.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(dir / "truncated.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    // The snapshot is taken after the test files are made, so only files written by the run would
    // change it.
    const std::vector<std::string> before = filesIn(dir.path());

    std::vector<std::string> params;
    for (std::string o : GetParam().options) {
        // Only the first "IN" and the first "DIR" in each option are replaced, with "IN" done
        // first. "DIR/none.png" holds no upper-case "IN", so it keeps its file name.
        for (const char* key : {"IN", "DIR"}) {
            const size_t at = o.find(key);
            if (at != std::string::npos)
                o.replace(at, std::string(key).size(), key == std::string("IN") ? dir / "in.png" : dir.path().string());
        }
        params.push_back(o);
    }
    for (bool quiet : {false, true}) {
        std::vector<std::string> p = params;
        if (quiet)
            p.push_back("-q");
        const RunResult r = run(p, prog());
        EXPECT_EQ(tail(r.lines, GetParam().lastLines.size()), GetParam().lastLines) << GetParam().name;
        if (quiet) {
            EXPECT_EQ(r.lines.size(), GetParam().lastLines.size()) << GetParam().name << ": only the error when quiet";
        }
        // Failures still end with status 0; only the printed lines tell them apart.
        EXPECT_EQ(r.exitStatus, 0);
    }
    EXPECT_EQ(filesIn(dir.path()), before) << GetParam().name;
    EXPECT_TRUE(filesIn(dir.path() / "out").empty());
}

const std::string kNotComplete = "Conversion is not complete";
const std::string kNoInput = "No input file(s) found. Please, add valid file(s) and try again!";

INSTANTIATE_TEST_SUITE_P(
    Table, Failures,
    testing::Values(
        FailureCase{"upper-case type", {"-i", "IN", "-c", "BMP"}, {"Error: Invalid conversion type"}},
        FailureCase{"other type", {"-i", "IN", "-c", "jpg"}, {"Error: Invalid conversion type"}},
        FailureCase{"bpp -1", {"-i", "IN", "--bmp-bpp=-1"}, {"Error: Invalid bmp-bpp value"}},
        FailureCase{"bpp 2", {"-i", "IN", "--bmp-bpp=2"}, {"Error: Invalid bmp-bpp value"}},
        FailureCase{"input without =", {"--input", "-i", "IN"}, {"Error: Incorrect number of parameters"}},
        FailureCase{"bpp without =", {"-i", "IN", "--bmp-bpp"}, {"Error: Incorrect number of parameters"}},
        FailureCase{"missing profile", {"-i", "IN", "--profile=DIR/none.ini"}, {"Error: Invalid profile file"}},
        FailureCase{"missing input", {"-i", "DIR/none.png"}, {"Error: Invalid input file"}},
        FailureCase{"empty input", {"-i", "DIR/empty.png"}, {"Error: Invalid input file"}},
        FailureCase{"folder input", {"-i", "DIR/folder.png"}, {"Error: Invalid input file"}},
        FailureCase{"no extension", {"-i", "DIR/noext"}, {"Error: Invalid input file"}},
        FailureCase{"dot folder", {"-i", "DIR/.png"}, {"Error: Invalid input file"}},
        FailureCase{"parent folder", {"-i", "IN", "-o", "../out"}, {"Error: Incorrect output folder"}},
        FailureCase{"missing folder", {"-i", "IN", "-o", "DIR/none/"}, {"Error: Invalid output folder"}},
        FailureCase{"file as folder", {"-i", "IN", "-o", "IN"}, {"Error: Invalid output folder"}},
        FailureCase{"drive form", {"-i", "IN", "-o", "C:\\out"}, {"Error: Invalid output folder"}},
        FailureCase{"width 0", {"-i", "IN", "--width=0"}, {"Error: Invalid width value"}},
        FailureCase{"height 0", {"-i", "IN", "--width=5"}, {"Error: Invalid height value"}},
        FailureCase{"brightness", {"-i", "IN", "--brightness=101"}, {"Error: Invalid brightness value"}},
        FailureCase{"contrast", {"-i", "IN", "--contrast=-101"}, {"Error: Invalid contrast value"}},
        FailureCase{"gamma low", {"-i", "IN", "--gamma=0"}, {"Error: Invalid gamma value"}},
        FailureCase{"gamma high", {"-i", "IN", "--gamma=10"}, {"Error: Invalid gamma value"}},
        FailureCase{"font", {"-i", "IN", "--wm-text=x", "--wm-font=No Such Font Xyz"}, {"Error: Invalid watermark font"}},
        FailureCase{"wm image", {"-i", "IN", "--wm-image=DIR/none.png"}, {"Error: Invalid watermark image"}},
        FailureCase{"not png", {"-i", "DIR/pic.jpg"}, {kNotComplete, kNoInput}},
        FailureCase{"not a picture", {"-i", "DIR/notpng.png"}, {kNotComplete}},
        FailureCase{"truncated", {"-i", "DIR/truncated.png"}, {kNotComplete}}),
    [](const testing::TestParamInfo<FailureCase>& i) { return caseName(i.index, i.param.name); });

TEST_F(ConsoleRun, ZeroSizedPngFails)
{
    // Signature and an IHDR of 0 x 0 pixels (with its correct CRC), then IEND.
    const unsigned char png[] = {0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A, 0,    0,    0,    13,   'I',
                                 'H',  'D',  'R',  0,    0,    0,    0,    0,    0,    0,    0,    8,    2,
                                 0,    0,    0,    0x48, 0x2B, 0x6E, 0x3F, 0,    0,    0,    0,    'I',  'E',
                                 'N',  'D',  0xAE, 0x42, 0x60, 0x82};
    // Binary mode keeps the bytes exactly as listed.
    std::ofstream(dir / "zero.png", std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    // The conversion ends not complete, and no BMP is written into out.
    const RunResult r = run({"-i", dir / "zero.png", "-o", dir / "out"}, prog());
    EXPECT_EQ(r.lines.back(), kNotComplete);
    EXPECT_TRUE(filesIn(dir.path() / "out").empty());
}

TEST_F(ConsoleRun, PauseAfterTheRun)
{
    const RunResult r = run({"-i", dir / "in.png", "-p"}, prog());
    // The prompt is the last line, and the key is waited for once. `keyWaits` counts calls of the
    // wait function passed to the run.
    EXPECT_EQ(r.lines.back(), "Press any key to exit.");
    EXPECT_EQ(r.keyWaits, 1);
}

TEST_F(ConsoleRun, PauseOnParseErrorOnlyWhenSeenBefore)
{
    // With -p read before the error, the run waits for a key but prints no prompt. With -p after
    // the error it is never read, so there is no wait.
    RunResult r = run({"-p", "--input"}, prog());
    EXPECT_EQ(r.lines, std::vector<std::string>{"Error: Incorrect number of parameters"});
    EXPECT_EQ(r.keyWaits, 1) << "waits without a prompt";
    r = run({"--input", "-p"}, prog());
    EXPECT_EQ(r.keyWaits, 0);
}

TEST_F(ConsoleRun, HelpOnlyAsFirstParameter)
{
    RunResult r = run({"-h"}, prog());
    // Help prints 36 lines. In the second run "-h" is not the first parameter and is no switch, so
    // the conversion runs and -q keeps it silent.
    ASSERT_EQ(r.lines.size(), 36u);
    EXPECT_EQ(r.lines[1], "Usage: vexapiccmd -i <filename> [options]");
    EXPECT_EQ(r.lines[3], "  vexapiccmd -i example.png");
    EXPECT_EQ(r.lines[10], "  -h, -?, --help            Display this help and exit");
    r = run({"-i", dir / "in.png", "-h", "-q"}, prog());
    EXPECT_TRUE(r.lines.empty());
    EXPECT_TRUE(fs::exists(dir.path() / "in.bmp"));
}

TEST_F(ConsoleRun, VersionAndUsageWithoutInput)
{
    // Without an input the 36-line usage text is printed, even when -o is given. -u prints
    // nothing.
    EXPECT_EQ(run({"--version"}, prog()).lines, std::vector<std::string>{"2.9"});
    EXPECT_EQ(run({}, prog()).lines.size(), 36u);
    EXPECT_EQ(run({"-o", dir / "out"}, prog()).lines.size(), 36u);
    EXPECT_TRUE(run({"-u"}, prog()).lines.empty());
}

TEST_F(ConsoleRun, RelativeOutputFolderIsBelowTheProgramFolder)
{
    fs::create_directory(dir.path() / "prog" / "out");
    // Both "out" and "./out/" resolve against the program folder, not the working folder. The file
    // is removed between rounds, so the second round must write it again.
    for (const char* folder : {"out", "./out/"}) {
        const RunResult r = run({"-q", "-i", dir / "in.png", "-o", folder}, prog());
        EXPECT_TRUE(r.lines.empty()) << folder;
        EXPECT_TRUE(fs::exists(dir.path() / "prog" / "out" / "in.bmp")) << folder;
        fs::remove(dir.path() / "prog" / "out" / "in.bmp");
    }
}

TEST_F(ConsoleRun, InputFromWorkingDirectoryOutputToProgramFolder)
{
    // The relative input is found from the working folder, but without -o the output goes to the
    // program folder. The working folder is restored right after the run, so later tests keep
    // their own.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    const RunResult r = run({"-q", "-i", "in.png"}, prog());
    fs::current_path(cwd);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_TRUE(fs::exists(dir.path() / "prog" / "in.bmp"));
    EXPECT_FALSE(fs::exists(dir.path() / "in.bmp"));
}

TEST_F(ConsoleRun, UnwritableOutputFailsCleanly)
{
    // Root is not bound by file permissions, so the write would succeed.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    // Read and execute only: the folder can be listed, but no file can be created in it. Write
    // permission is given back right after the run so the temporary folder can be removed.
    fs::permissions(dir.path() / "out", fs::perms::owner_read | fs::perms::owner_exec);
    const RunResult r = run({"-i", dir / "in.png", "-o", dir / "out"}, prog());
    fs::permissions(dir.path() / "out", fs::perms::owner_all);
    EXPECT_EQ(r.lines.back(), kNotComplete);
}

TEST_F(ConsoleRun, OutputNameThatIsAFolderFailsCleanly)
{
    // A folder where the BMP should go makes the save fail. That folder stays, and nothing else is
    // written.
    fs::create_directory(dir.path() / "out" / "in.bmp");
    const RunResult r = run({"-i", dir / "in.png", "-o", dir / "out"}, prog());
    EXPECT_EQ(r.lines.back(), kNotComplete);
    EXPECT_EQ(filesIn(dir.path() / "out"), std::vector<std::string>{"in.bmp"});
}
