/*
 * Byte-by-byte text helpers: trimming, ASCII case folding, comparison and replacement that ignore
 * case, and lenient readers for integers, decimals and hex colours. The readers stop at the first
 * byte that does not fit instead of reporting an error, and `readColor` builds on `readInteger`.
 */
#include "TextUtil.h"

#include <cctype>
#include <climits>
#include <cstdint>

namespace vexapic {

std::string trimmed(std::string_view s)
{
    size_t b = 0, e = s.size();
    // The unsigned cast makes bytes of 0x80 and above count as text, so only spaces and control
    // bytes are trimmed.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

std::string upper(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

std::string lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // Views of different lengths never match, which lets the loop index both views alike.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    // `substr` stops at the end of `s`, so a prefix longer than `s` compares unequal.
    return s.substr(0, prefix.size()) == prefix;
}

std::string replaceAllNoCase(std::string_view s, std::string_view what, std::string_view with)
{
    if (what.empty())
        return std::string(s);
    // The search runs on lower-cased copies, but the text is copied from the original `s`, so
    // untouched text keeps its case. Offsets agree because per-byte folding keeps the length. Hits
    // do not overlap: replacing "aa" in "aaa" makes one replacement and keeps the trailing "a".
    const std::string hay = lower(s);
    const std::string needle = lower(what);
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t hit = hay.find(needle, pos);
        if (hit == std::string::npos)
            break;
        out.append(s.substr(pos, hit - pos));
        out.append(with);
        pos = hit + needle.size();
    }
    out.append(s.substr(pos));
    return out;
}

int readInteger(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i < s.size() && s[i] == '%') {
        base = 2;
        ++i;
    }
    // The 64-bit value is held at INT_MAX + 1 so that a long negative number can still reach
    // INT_MIN. "-99999999999" stops growing at 2147483648 and is negated to -2147483648; a
    // positive overflow is cut to INT_MAX below.
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        int digit;
        const char c = s[i];
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        // Letters count as digits only in hexadecimal. "%102" reads 1 and 0, stops at the 2 and
        // gives 2; "12px" gives 12.
        if (digit >= base)
            break;
        value = value * base + digit;
        if (value > std::int64_t(INT_MAX) + 1)
            value = std::int64_t(INT_MAX) + 1; // saturate, keep reading
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

double readDecimal(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    double sign = 1.0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        sign = s[i] == '-' ? -1.0 : 1.0;
        ++i;
    }
    double value = 0.0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
        value = value * 10.0 + (s[i] - '0');
    // Either separator starts the fraction: "2,5" gives 2 + 5 × 0.1 = 2.5. Exponents are not read.
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        double scale = 0.1;
        for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, scale /= 10.0)
            value += (s[i] - '0') * scale;
    }
    return sign * value;
}

Rgb readColor(std::string_view rrggbb)
{
    // Prefixing "$" makes the trimmed text hexadecimal. "FF8000" gives red 255, green 128, blue 0;
    // text with no hex digits reads as 0, which is black.
    const unsigned v = static_cast<unsigned>(readInteger("$" + trimmed(rrggbb)));
    return Rgb{static_cast<unsigned char>((v >> 16) & 0xFF), static_cast<unsigned char>((v >> 8) & 0xFF),
               static_cast<unsigned char>(v & 0xFF)};
}

} // namespace vexapic
