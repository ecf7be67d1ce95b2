/*
 * Tests the command-line parser: option names, switches that count only as the first parameter,
 * the first error that stops parsing, how values set settings and switch steps on, quote removal
 * from argv, and the lenient `readInteger`. Each case parses into a new CommandLine, so no state
 * carries over from one case to the next.
 */
#include "CommandLine.h"
#include "TestSupport.h"
#include "TextUtil.h"

#include <gtest/gtest.h>

using namespace vexapic;

namespace {
CommandLine parse(const std::vector<std::string>& params)
{
    CommandLine cl;
    parseParameters(params, cl);
    return cl;
}
} // namespace

TEST(OptionName, FormedFromTheParameter)
{
    // A long option is upper-cased and cut at its first "=", so its value may hold more "=".
    EXPECT_EQ(optionName("--input=a=b"), "--INPUT");
    EXPECT_EQ(optionName("-i"), "-I");
    EXPECT_EQ(optionName("-i=x"), "-I=X"); // a single-minus parameter is taken whole
    EXPECT_EQ(optionName("file.png"), "");
}

TEST(FirstSwitch, OnlyTheseNames)
{
    EXPECT_EQ(firstParameterSwitch("-h"), FirstSwitch::Help);
    EXPECT_EQ(firstParameterSwitch("-?"), FirstSwitch::Help);
    // Long names match in any letter case.
    EXPECT_EQ(firstParameterSwitch("--HELP"), FirstSwitch::Help);
    EXPECT_EQ(firstParameterSwitch("-V"), FirstSwitch::Version);
    EXPECT_EQ(firstParameterSwitch("--version"), FirstSwitch::Version);
    EXPECT_EQ(firstParameterSwitch("-u"), FirstSwitch::Uninstall);
    EXPECT_EQ(firstParameterSwitch("-t"), FirstSwitch::Special);
    // "-i" is an ordinary option, not one of these switches.
    EXPECT_EQ(firstParameterSwitch("-i"), FirstSwitch::None);
}

struct ErrorCase {
    std::vector<std::string> params;
    std::string error;
};

class ParseErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrors, StopAtTheFirstBadValue)
{
    EXPECT_EQ(parse(GetParam().params).parseError, GetParam().error);
}

// Each list is parsed alone, and only the first error is kept. "--input" with no "=" has no value,
// and neither does "-i" followed by nothing or by a parameter starting with "-"; an empty value is
// refused too. A profile that is missing, or a folder, gives the profile error. An out-of-range
// number passes parsing, and "-h" after other parameters raises no error.
INSTANTIATE_TEST_SUITE_P(
    Values, ParseErrors,
    testing::Values(ErrorCase{{"--input"}, kIncorrectParameters},       // no "=": the value is the parameter
                    ErrorCase{{"--input="}, kIncorrectParameters},
                    ErrorCase{{"--input=-x.png"}, kIncorrectParameters},
                    ErrorCase{{"-i"}, kIncorrectParameters},             // nothing left to take
                    ErrorCase{{"-i", "-p"}, kIncorrectParameters},
                    ErrorCase{{"-o", "-q"}, kIncorrectParameters},
                    ErrorCase{{"-c", ""}, kIncorrectParameters},
                    ErrorCase{{"--bmp-bpp"}, kIncorrectParameters},
                    ErrorCase{{"--bmp-bpp="}, kIncorrectParameters},
                    ErrorCase{{"--width=--5"}, kIncorrectParameters},
                    ErrorCase{{"--profile"}, kIncorrectParameters},
                    ErrorCase{{"--profile=/nonexistent/p.ini"}, kInvalidProfile},
                    ErrorCase{{"--profile=/tmp"}, kInvalidProfile},
                    ErrorCase{{"--bmp-bpp=-1"}, ""},                    // fails later, in validation
                    ErrorCase{{"-x", "--unknown=1", "stray"}, ""},      // ignored silently
                    ErrorCase{{"-i", "a.png", "-h"}, ""}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return test::caseName(info.index, info.param.params); });

TEST(Parse, ShortAndLongValues)
{
    // "-C" sets the conversion just as "-c" would, and "--OUTPUT" works upper-cased.
    const CommandLine cl = parse({"-i", "in.png", "--OUTPUT=out/", "-C", "bmp", "  --bmp-bpp= 8  "});
    EXPECT_TRUE(cl.inputGiven);
    EXPECT_EQ(cl.inputPath, "in.png");
    EXPECT_EQ(cl.outputFolder, "out/");
    EXPECT_EQ(cl.conversion, "bmp");
    EXPECT_EQ(cl.settings.bmpBpp, 0) << "a parameter beginning with a blank is no option";

    // Blanks after "=" and at the end are trimmed before the number is read.
    const CommandLine trimmedLong = parse({"--bmp-bpp= 8  "});
    EXPECT_EQ(trimmedLong.settings.bmpBpp, 8);
}

TEST(Parse, PauseSeenOnlyBeforeAnError)
{
    // Parsing stops at the error, so a "-p" placed after it is never read.
    EXPECT_TRUE(parse({"-p", "--input"}).pause);
    EXPECT_FALSE(parse({"--input", "-p"}).pause);
}

TEST(Parse, FlagsIgnoreTheirValueAndSwitchTransformsOn)
{
    // A flag turns on whatever value follows "=", even "0" or "no". `--invert` also switches
    // colour correction on, and `--no-subfolders` turns `keepSubfolders` off.
    const CommandLine cl = parse({"--flip-horizontal=0", "--invert", "--keep-aspect-ratio=no", "--no-subfolders"});
    EXPECT_TRUE(cl.settings.flipHorizontal);
    EXPECT_TRUE(cl.settings.invert);
    EXPECT_TRUE(cl.settings.colorOn);
    EXPECT_TRUE(cl.settings.keepAspectRatio);
    EXPECT_FALSE(cl.settings.keepSubfolders);
}

TEST(Parse, OptionsSwitchTheirStepOn)
{
    // Any value turns its step on, even a rotation of 0, and "2,5" is read with a comma as 2.5.
    const Settings s = parse({"--height=5", "--rotation=0", "--gamma=2,5", "--threshold=9", "--fr-solid-top=3"}).settings;
    EXPECT_TRUE(s.resizeOn);
    EXPECT_TRUE(s.rotationOn);
    EXPECT_TRUE(s.colorOn);
    EXPECT_FLOAT_EQ(s.gamma, 2.5f);
    EXPECT_TRUE(s.thresholdOn);
    EXPECT_EQ(s.frameKind, FrameKind::Solid);
    EXPECT_EQ(s.frTop, 3);
}

TEST(Parse, LastValueWinsAndWatermarkKindsOverwriteEachOther)
{
    // Text and image watermarks both set `wmKind`, so the later one decides the kind. `--bmp-bpp`
    // keeps its last value, 24.
    Settings s = parse({"--bmp-bpp=8", "--bmp-bpp=24", "--wm-text=hello", "--wm-image=logo.png"}).settings;
    EXPECT_EQ(s.bmpBpp, 24);
    EXPECT_EQ(s.wmKind, WatermarkKind::Image);
    s = parse({"--wm-image=logo.png", "--wm-text=hello"}).settings;
    EXPECT_EQ(s.wmKind, WatermarkKind::Text);
    EXPECT_EQ(s.wmText, "hello");
}

TEST(Parse, Enumerations)
{
    // Names are trimmed and matched in any case: " zip " gives 1 and "exact" gives 1.
    const Settings s = parse({"--bmp-compression= zip ", "--bmp-color-table=exact", "--resize-algorithm=LANCZOS",
                              "--wm-text-position=middlecenter", "--width-unit=inch"})
                           .settings;
    EXPECT_EQ(s.bmpCompression, 1) << "the compression names are shared by all formats";
    EXPECT_EQ(s.bmpColorTable, 1);
    EXPECT_EQ(s.resizeAlgorithm, 5);
    EXPECT_EQ(s.wmTextPosition, 4);
    EXPECT_EQ(s.widthUnit, 0) << "an unknown name gives 0";
}

TEST(Parse, IneffectiveOptionsAreKept)
{
    // Options of other formats are stored under their upper-cased names. A flag stores 1, and
    // "LZW" maps to 6.
    const Settings s = parse({"--jpg-quality=80", "--png-interlaced", "--tiff-compression=LZW"}).settings;
    EXPECT_EQ(s.otherFormats.at("--JPG-QUALITY"), 80);
    EXPECT_EQ(s.otherFormats.at("--PNG-INTERLACED"), 1);
    EXPECT_EQ(s.otherFormats.at("--TIFF-COMPRESSION"), 6);
}

TEST(Parse, ArgumentsLoseTheirDoubleQuotes)
{
    // argv[0] is dropped, leaving 3 parameters. Quotes around a whole argument, or around the
    // value after "=", are removed, and the blanks inside stay.
    const char* argv[] = {"vexapiccmd", "--input=\"/tmp/my file.png\"", "-o", "\"out dir/\""};
    const std::vector<std::string> params = parametersFromArgs(4, argv);
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[0], "--input=/tmp/my file.png");
    EXPECT_EQ(params[2], "out dir/");
}

struct IntegerCase {
    const char* text;
    int value;
};

class ReadInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(ReadInteger, ReadsUpToTheFirstCharacterThatDoesNotFit)
{
    EXPECT_EQ(readInteger(GetParam().text), GetParam().value) << GetParam().text;
}

// Traces: "$1F" is 16 + 15 = 31 and "%101" is 4 + 1 = 5. "-" alone and "abc" have no digits and
// give 0. "-99999999999" is clamped to INT_MIN and "99999999999" to INT_MAX.
INSTANTIATE_TEST_SUITE_P(Values, ReadInteger,
                         testing::Values(IntegerCase{"42", 42}, IntegerCase{" \t-17", -17}, IntegerCase{"+8", 8},
                                         IntegerCase{"$1F", 31}, IntegerCase{"$ff", 255}, IntegerCase{"%101", 5},
                                         IntegerCase{"%102", 2}, IntegerCase{"12px", 12}, IntegerCase{"abc", 0},
                                         IntegerCase{"", 0}, IntegerCase{"-", 0}, IntegerCase{"99999999999", 2147483647},
                                         IntegerCase{"-99999999999", -2147483647 - 1}),
                         [](const testing::TestParamInfo<IntegerCase>& info) {
                             return test::caseName(info.index, info.param.text);
                         });
