// The console command line: option names, values, first-parameter switches.
#pragma once

#include "Settings.h"

#include <string>
#include <string_view>
#include <vector>

namespace vexapic {

inline constexpr const char* kIncorrectParameters = "Incorrect number of parameters";
inline constexpr const char* kInvalidProfile = "Invalid profile file";

struct CommandLine {
    std::string inputPath;
    bool inputGiven = false;
    std::string outputFolder;
    std::string conversion;
    bool debug = false;
    bool quiet = false;
    bool pause = false;
    std::string parseError; // the first error; parsing stopped there
    Settings settings;
};

enum class FirstSwitch { None, Help, Version, Uninstall, Special };

// Upper-cased option name of a parameter: for "--" the part before the first "=",
// for "-" the whole parameter; empty when the parameter is no option.
std::string optionName(std::string_view parameter);

FirstSwitch firstParameterSwitch(std::string_view parameter0);

// Parses all parameters in order into `cl`, reading a profile where `--profile` stands.
void parseParameters(const std::vector<std::string>& parameters, CommandLine& cl);

// The caller's arguments as parameters: the shell (or the calling program) has
// already split them; double-quote characters are removed as on the till's platform.
std::vector<std::string> parametersFromArgs(int argc, const char* const* argv);

} // namespace vexapic
