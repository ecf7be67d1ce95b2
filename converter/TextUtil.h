// Small text helpers shared by the option parser, the profile reader and the naming rules.
#pragma once

#include <string>
#include <string_view>

namespace vexapic {

std::string trimmed(std::string_view s);  // removes blanks and control characters at both ends
std::string upper(std::string_view s);
std::string lower(std::string_view s);
bool equalsNoCase(std::string_view a, std::string_view b);
bool startsWith(std::string_view s, std::string_view prefix);

// Replaces every occurrence of `what` (any letter case) by `with`.
std::string replaceAllNoCase(std::string_view s, std::string_view what, std::string_view with);

// Reads an integer: leading blanks or tabs, optional sign, "$" for hexadecimal or
// "%" for binary, then digits up to the first character that does not fit.
// No digits read as 0; values beyond the int range are clamped to it.
int readInteger(std::string_view s);

// Reads a decimal number ("," or "." as decimal separator) up to the first
// character that does not fit; no digits read as 0.
double readDecimal(std::string_view s);

// "RRGGBB" read as a hexadecimal number.
struct Rgb {
    unsigned char red = 0, green = 0, blue = 0;
};
Rgb readColor(std::string_view rrggbb);

} // namespace vexapic
