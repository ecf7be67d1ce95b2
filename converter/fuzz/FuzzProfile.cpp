// Fuzzes the profile reader with arbitrary INI text.
#include "Naming.h"
#include "Profile.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size); // stops at a NUL, as a file read would not
    vexapic::Settings s;
    vexapic::readProfileText(text, s);
    vexapic::NamingState st;
    vexapic::expandNameMask(s.filenameMask, "in.png", st, [] { return std::tm{}; });
    return 0;
}
