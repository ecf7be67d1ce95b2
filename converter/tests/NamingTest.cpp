/*
 * Checks name-mask expansion, watermark-text expansion and text-table lookups against fixed inputs
 * and exact expected strings. A fixed clock function is passed to the expanders so the date and
 * time placeholders always give the same output. A NamingState supplies the depth, counter, size
 * and random value. The parameterised mask cases cover case modifiers, the padded counter, an
 * empty mask and a percent sign that is not a placeholder.
 */
#include "Naming.h"
#include "TestSupport.h"
#include "TextTable.h"

#include <gtest/gtest.h>

using namespace vexapic;

namespace {
// Because tm_year counts from 1900 and tm_mon from zero, this is 2026-03-07 09:05:03, the value
// the date mask case expects.
std::tm fixedTime()
{
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 7;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 3;
    return tm;
}
} // namespace

struct MaskCase {
    const char* mask;
    const char* input;
    int bpp;
    int counter;
    const char* expected;
};

class NameMask : public testing::TestWithParam<MaskCase> {};

// Width 640, height 480 and random value 42 feed %width%, %height% and %rnd%; the expected strings
// show %rnd% and %N% padded to five digits.
TEST_P(NameMask, Expands)
{
    const MaskCase& c = GetParam();
    NamingState st;
    st.bpp = c.bpp;
    st.counter = c.counter;
    st.width = 640;
    st.height = 480;
    st.random = 42;
    EXPECT_EQ(expandNameMask(c.mask, c.input, st, fixedTime), c.expected) << c.mask;
}

// Each case is named by caseName from its index and the alphanumeric runs of its mask, so the
// names stay valid for gtest even though masks contain percent signs and points.
INSTANTIATE_TEST_SUITE_P(
    Masks, NameMask,
    testing::Values(MaskCase{"%filename%.%ext%", "/data/qrcode.png", 1, 1, "qrcode.bmp"},
                    MaskCase{"%filename%.%ext%", "/data/archive.old.PNG", 1, 1, "archive.old.bmp"},
                    MaskCase{"", "/data/Logo.png", 8, 1, "Logo.bmp"},
                    MaskCase{"Scan_%N%.%EXT%", "/data/a.png", 8, 1, "scan_00001.bmp"},
                    MaskCase{"Scan_%N%.%EXT%", "/data/a.png", 8, 2, "scan_00002.bmp"},
                    MaskCase{"%filename[u]%_%bpp%.%ext%", "/data/Logo.png", 8, 1, "LOGO_8.bmp"},
                    MaskCase{"%filename[l]%-%filename[t]%.%ext[u]%", "x/mIxEd.png", 8, 1, "mixed-Mixed.BMP"},
                    MaskCase{"%ext[t]%_%width%x%height%_%rnd%", "a.png", 8, 1, "Bmp_640x480_00042"},
                    MaskCase{"%yyyy%-%mm%-%dd% %hh%.%ii%.%ss%", "a.png", 8, 1, "2026-03-07 09.05.03"},
                    MaskCase{"100%_%filename%", "noext", 8, 1, "100%_noext"}),
    [](const testing::TestParamInfo<MaskCase>& info) { return test::caseName(info.index, info.param.mask); });

// Watermark placeholders match only lower-case names written between two percent signs: "50% off"
// has one sign and stays text, and %FILENAME% is left untouched.
TEST(WatermarkText, PlaceholdersOnlyInSmallLettersAndWithTwoPercentSigns)
{
    NamingState st;
    st.bpp = 24;
    EXPECT_EQ(expandWatermarkText("Only 50% off", "a/Logo.png", st, fixedTime), "Only 50% off");
    EXPECT_EQ(expandWatermarkText("Logo %FILENAME% %filename% %bpp%", "a/Logo.png", st, fixedTime),
              "Logo %FILENAME% Logo 24");
}

// Group and key match in any case. An empty substitution argument leaves the %s1% marker in place,
// and a missing key or group yields %NO_STRING_ERROR%.
TEST(TextTable, LookupAnyCaseAndSubstitution)
{
    const TextTable& t = TextTable::builtIn();
    EXPECT_EQ(t.text("general", "PREPARING"), "Preparing...");
    EXPECT_EQ(t.text("Msg", "Files converted", {"3", "4"}), "Files converted: 3 of 4");
    EXPECT_EQ(t.text("Msg", "Files converted", {"", "4"}), "Files converted: %s1% of 4");
    EXPECT_EQ(t.text("Msg", "Missing"), "%NO_STRING_ERROR%");
    EXPECT_EQ(t.text("Nothing", "Preparing"), "%NO_STRING_ERROR%");
}

TEST(TextTable, GroupLayout)
{
    // The flat list is read as _GROUP_, a group name, then key and value pairs until the next
    // marker. _END_ stops reading, so group C is never stored. The upper-case %S1% marker is
    // substituted too.
    const TextTable t({"_GROUP_", "A", "k", "one %S1%", "_GROUP_", "B", "k", "two", "_END_", "C", "ignored"});
    EXPECT_EQ(t.text("A", "k", {"x"}), "one x");
    EXPECT_EQ(t.text("B", "k"), "two");
    EXPECT_EQ(t.text("C", "ignored"), "%NO_STRING_ERROR%");
}
