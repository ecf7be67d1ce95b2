/*
 * Expands placeholders such as %filename%, %ext%, date and time fields and image values into
 * output file names and watermark text. Both public expanders go through one template, expand,
 * which walks a fixed placeholder table and hands each replacement to a function chosen by the
 * caller: case-insensitive for name masks, exact for watermark text. outputPath only joins the
 * output folder and the expanded mask.
 */
#include "Naming.h"

#include "Paths.h"
#include "TextUtil.h"

#include <algorithm>
#include <cstdio>

namespace vexapic {

std::tm localNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the caller's struct, so no shared static result is involved.
    localtime_r(&t, &tm);
    return tm;
}

namespace {

std::string digits(int value, int width)
{
    char buf[32];
    // Zero-pads to the given width: digits(7, 2) is "07" and digits(42, 5) is "00042"; longer
    // values are not cut.
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

std::string titleCase(const std::string& s)
{
    if (s.empty())
        return s;
    // Upper-cases the first byte and lowers the rest, so "pHOTO" becomes "Photo".
    return upper(s.substr(0, 1)) + lower(s.substr(1));
}

// Replaces each placeholder found in `text`, in table order; the clock is read
// only for the date and time placeholders that occur.
template <typename Replace>
std::string expand(std::string text, const std::string& inputPath, const NamingState& st, const LocalClock& clock,
                   Replace replace)
{
    const std::string name = baseNameWithoutExtension(inputPath);
    const std::string ext = st.extension;
    // Presence is tested on a fresh lowered copy each time, so later tests see text already
    // expanded by earlier replacements.
    auto has = [&](const char* p) { return lower(text).find(p) != std::string::npos; };
    auto put = [&](const char* p, const std::string& v) {
        if (has(p))
            text = replace(text, p, v);
    };
    put("%filename%", name);
    put("%filename[u]%", upper(name));
    put("%filename[l]%", lower(name));
    put("%filename[t]%", titleCase(name));
    put("%ext%", ext);
    put("%ext[u]%", upper(ext));
    put("%ext[t]%", titleCase(ext));
    const char* clockFields[] = {"%yyyy%", "%mm%", "%dd%", "%hh%", "%ii%", "%ss%"};
    for (int i = 0; i < 6; ++i) {
        if (!has(clockFields[i]))
            continue;
        // Each date or time field present calls clock on its own, so a mask with several fields
        // reads the clock several times.
        const std::tm tm = clock();
        const int values[] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
        put(clockFields[i], digits(values[i], i == 0 ? 4 : 2));
    }
    put("%bpp%", std::to_string(st.bpp));
    put("%width%", std::to_string(st.width));
    put("%height%", std::to_string(st.height));
    put("%rnd%", digits(st.random, 5));
    put("%n%", digits(st.counter, 5));
    return text;
}

std::string replaceExact(const std::string& s, const std::string& what, const std::string& with)
{
    std::string out;
    size_t pos = 0;
    // Only exact-case matches are replaced, so in watermark text "%FILENAME%" stays as written.
    for (size_t hit; (hit = s.find(what, pos)) != std::string::npos; pos = hit + what.size())
        out.append(s, pos, hit - pos).append(with);
    return out.append(s, pos);
}

} // namespace

std::string expandNameMask(const std::string& mask, const std::string& inputPath, const NamingState& state,
                           const LocalClock& clock)
{
    // The mask is lowered before expansion, so its literal text ends up in small letters, while
    // values inserted by %filename% or %ext% keep their case.
    std::string m = lower(mask);
    if (m.empty())
        m = "%filename%.%ext%";
    return expand(m, inputPath, state, clock, [](const std::string& t, const char* p, const std::string& v) {
        return replaceAllNoCase(t, p, v);
    });
}

std::string expandWatermarkText(const std::string& text, const std::string& inputPath, const NamingState& state,
                                const LocalClock& clock)
{
    // Every placeholder needs two '%' signs, so text with fewer is returned untouched without
    // reading the clock.
    if (std::count(text.begin(), text.end(), '%') < 2)
        return text;
    return expand(text, inputPath, state, clock, [](const std::string& t, const char* p, const std::string& v) {
        return replaceExact(t, p, v);
    });
}

std::string outputPath(const std::string& outputFolder, const std::string& mask, const std::string& inputPath,
                       const NamingState& state, const LocalClock& clock)
{
    // A single input is added from its own folder, so no subfolder is kept.
    return outputFolder + expandNameMask(mask, inputPath, state, clock);
}

} // namespace vexapic
