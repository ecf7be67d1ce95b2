/*
 * Tests how profile text fills Settings and how a profile interacts with the command line. Only
 * the [CLI] group is read. Keys match in any case and values are trimmed. Flags turn on by being
 * present, and values are parsed as they would be on the command line. parseParameters applies a
 * --profile option at its position among the arguments, so whichever comes later wins.
 */
#include "CommandLine.h"
#include "Profile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vexapic;

namespace {
// The temporary ofstream is flushed and closed at the end of the statement, so the file is
// complete before the path is returned.
std::string writeProfile(const test::TempDir& dir, const std::string& text)
{
    const std::string path = dir / "profile.ini";
    std::ofstream(path) << text;
    return path;
}
} // namespace

TEST(Profile, OnlyTheGroupCliIsRead)
{
    Settings s;
    // The [CLI] group sits between two other groups, and only its value of 8 is applied.
    readProfileText("[Other]\n--bmp-bpp=4\n[CLI]\n--BMP-BPP = 8 \n[More]\n--bmp-bpp=24\n", s);
    EXPECT_EQ(s.bmpBpp, 8);
}

TEST(Profile, KeysAnyCaseValuesTrimmed)
{
    Settings s;
    readProfileText("[CLI]\n--Rotation-Back-Color =  FF0000  \n--WM-FONT=DejaVu Sans\n", s);
    EXPECT_EQ(s.rotationBackColor, "FF0000");
    EXPECT_EQ(s.wmFont, "DejaVu Sans");
}

TEST(Profile, FlagsAreSetByPresence)
{
    Settings s;
    // Presence alone sets a flag: "=0" still turns horizontal flipping on, and "=false" still
    // clears keepSubfolders.
    readProfileText("[CLI]\n--flip-horizontal=0\n--no-subfolders=false\n", s);
    EXPECT_TRUE(s.flipHorizontal);
    EXPECT_FALSE(s.keepSubfolders);
}

TEST(Profile, ValuesStoredAsOnTheCommandLine)
{
    Settings s;
    // The lines check: $20 read as hex, giving 32; rle read as compression 1; 12abc keeping its
    // leading 12; the mask losing its quotes; and --width also switching resizing on.
    readProfileText("[CLI]\n--fr-solid-opacity=128\n--width=$20\n--filename-mask=\"%filename%_x.%ext%\"\n"
                    "--bmp-compression=rle\n--brightness=12abc\n",
                    s);
    EXPECT_EQ(s.frOpacity, 128);
    EXPECT_EQ(s.width, 32);
    EXPECT_TRUE(s.resizeOn) << "a key that switches a step on does so here too";
    EXPECT_EQ(s.filenameMask, "%filename%_x.%ext%") << "quotes around the mask are removed";
    EXPECT_EQ(s.bmpCompression, 1);
    EXPECT_EQ(s.brightness, 12);
}

TEST(Profile, CoreOptionsAndUnknownKeysAreNotRead)
{
    Settings s;
    // Core options, unknown keys and a line without '=' are all skipped, and reading continues to
    // the --bmp-bpp line.
    readProfileText("[CLI]\n--input=x.png\n--quiet\n--nonsense=1\n--profile=other.ini\nno equals line\n--bmp-bpp=16\n", s);
    EXPECT_EQ(s.bmpBpp, 16) << "a line without a value does not stop reading";
}

TEST(Profile, OrderAgainstTheCommandLine)
{
    test::TempDir dir;
    const std::string profile = "--profile=" + writeProfile(dir, "[CLI]\n--bmp-bpp=8\n");
    CommandLine later;
    // The profile is applied where it appears: placed first, the later 24 wins; placed last, its 8
    // replaces the 24.
    parseParameters({profile, "--bmp-bpp=24"}, later);
    EXPECT_EQ(later.settings.bmpBpp, 24);
    CommandLine earlier;
    parseParameters({"--bmp-bpp=24", profile}, earlier);
    EXPECT_EQ(earlier.settings.bmpBpp, 8);
}

TEST(Profile, UnreadableProfileAppliesNothing)
{
    test::TempDir dir;
    Settings s;
    // An empty path, a missing file and a folder all return false and leave bmpBpp at 0. A
    // readable file with no groups still returns true.
    EXPECT_FALSE(readProfile("", s));
    EXPECT_FALSE(readProfile(dir / "missing.ini", s));
    EXPECT_FALSE(readProfile(dir.path().string(), s));
    EXPECT_EQ(s.bmpBpp, 0);
    EXPECT_TRUE(readProfile(writeProfile(dir, "garbage without groups\n"), s));
}

TEST(Profile, LongLinesAreNotCut)
{
    Settings s;
    const std::string text(1000, 'x');
    // A 1000-character value is kept whole, and the line after it is still read.
    readProfileText("[CLI]\n--wm-text=" + text + "\n--bmp-bpp=8\n", s);
    EXPECT_EQ(s.wmText, text);
    EXPECT_EQ(s.bmpBpp, 8);
}
