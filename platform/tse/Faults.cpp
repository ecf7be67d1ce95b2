/*
 * Reads the fault switch file for one call of an entry point, setting the flags, the expiry time
 * and at most one failure code. The first "fail" line that fires is consumed by rewriting the file
 * without it. A missing file yields all defaults.
 */
#include "Faults.h"
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace zvtse {

namespace {
// Base 0 accepts hex with 0x and octal with a leading 0. Empty text, trailing characters or an
// out-of-range value give nothing.
std::optional<std::int64_t> number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used, 0);
        if (used != text.size()) return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}
} // namespace

Faults readFaults(const std::string& driveFolder, const char* entryPoint) {
    Faults faults;
    const std::string path = driveFolder + FaultFileName;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return faults;

    std::ifstream in(path);
    std::vector<std::string> lines;
    // Index of the fired line; only the first matching fail line fires per call.
    std::size_t fired = std::string::npos;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        const std::string text = line.substr(0, line.find('#'));
        std::istringstream words(text);
        std::string keyword, argument, code;
        words >> keyword >> argument >> code;
        if (keyword == "full")
            faults.full = true;
        else if (keyword == "worn-out")
            faults.wornOut = true;
        else if (keyword == "removed")
            faults.removed = true;
        else if (keyword == "expires")
            faults.expires = number(argument);
        else if (keyword == "fail" && fired == std::string::npos &&
                 (argument == "*" || argument == entryPoint)) {
            // A missing code means 3. A malformed, zero or negative code neither fires nor removes
            // the line.
            const auto value = code.empty() ? std::optional<std::int64_t>(3) : number(code);
            if (value && *value > 0) {
                faults.failure = static_cast<int>(*value);
                fired = lines.size() - 1;
            }
        }
    }
    if (faults.removed) { // a pulled stick answers nothing, so nothing fires either
        faults.failure = 0;
        fired = std::string::npos;
    }
    if (fired != std::string::npos) {
        // The rewrite goes to a ".new" name that is renamed over the original. Every other line is
        // kept verbatim, comments included.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(fired));
        const std::string temporary = path + ".new";
        {
            std::ofstream out(temporary, std::ios::trunc);
            for (const std::string& line : lines)
                out << line << '\n';
        }
        std::rename(temporary.c_str(), path.c_str());
    }
    return faults;
}

} // namespace zvtse
