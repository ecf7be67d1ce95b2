// One console run: mode decision, validation, import, the worker, the result lines.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vexapic {

inline constexpr int kVersionNumber = 290;
std::string versionText();   // "2.9"
std::string programTitle();  // "Pictrel PNG to BMP 2.9"

struct Console {
    std::ostream& out;
    std::string programFolder;   // ends in "/"
    std::string programFileName; // for the usage text
    std::function<void(const std::string&)> setTitle = [](const std::string&) {};
    std::function<void()> waitForKey = [] {};
};

void printUsage(Console& console);

// Runs the converter on the parameters; the result is the exit status, always 0.
int runConverter(const std::vector<std::string>& parameters, Console& console);

} // namespace vexapic
