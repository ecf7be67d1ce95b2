/*
 * Turns the argument list into a CommandLine. Option names are upper-cased; path options take
 * their value from the next parameter or from after '='; settings options are looked up and stored
 * through the option table. Parsing runs left to right and stops at the first error, which is kept
 * as a message in parseError. Unknown options and parameters that are no options are skipped.
 */
#include "CommandLine.h"

#include "Options.h"
#include "Profile.h"
#include "TextUtil.h"

#include <algorithm>

namespace vexapic {

std::string optionName(std::string_view parameter)
{
    // Examples: "--width=5" gives "--WIDTH", "-i" gives "-I", and "photo.png" gives an empty name,
    // which the parser skips.
    if (startsWith(parameter, "--"))
        return upper(parameter.substr(0, parameter.find('=')));
    if (startsWith(parameter, "-"))
        return upper(parameter);
    return {};
}

FirstSwitch firstParameterSwitch(std::string_view parameter0)
{
    const std::string name = optionName(parameter0);
    // runConverter applies these switches only to the first parameter.
    if (name == "-H" || name == "-?" || name == "--HELP")
        return FirstSwitch::Help;
    if (name == "-V" || name == "--VERSION")
        return FirstSwitch::Version;
    if (name == "-U")
        return FirstSwitch::Uninstall;
    if (name == "-T")
        return FirstSwitch::Special;
    return FirstSwitch::None;
}

namespace {

// Value of a long option: after the first "=" of the trimmed parameter, or the
// whole parameter when there is none (which then fails the checks below).
std::string longValue(std::string_view parameter)
{
    const std::string p = trimmed(parameter);
    const size_t eq = p.find('=');
    return eq == std::string::npos ? p : p.substr(eq + 1);
}

// A path value must be non-empty and must not start with '-', so "-i -o" fails; other long values
// only may not start with "--", which lets "--brightness=-20" through.
bool validPathValue(const std::string& v) { return !v.empty() && v[0] != '-'; }
bool validLongValue(const std::string& v) { return !v.empty() && !startsWith(v, "--"); }

} // namespace

void parseParameters(const std::vector<std::string>& parameters, CommandLine& cl)
{
    // The loop condition ends parsing at the first error, just as the break below does.
    for (size_t i = 0; i < parameters.size() && cl.parseError.empty(); ++i) {
        const std::string name = optionName(parameters[i]);
        if (name.empty())
            continue;

        std::string* pathTarget = nullptr;
        bool shortForm = false;
        if (name == "-I" || name == "--INPUT") {
            pathTarget = &cl.inputPath;
            shortForm = name == "-I";
        } else if (name == "-O" || name == "--OUTPUT") {
            pathTarget = &cl.outputFolder;
            shortForm = name == "-O";
        } else if (name == "-C" || name == "--CONVERSION") {
            pathTarget = &cl.conversion;
            shortForm = name == "-C";
        }
        if (pathTarget) {
            std::string value;
            // The short form consumes the next parameter as its value; at the end of the list the
            // value stays empty and fails the check.
            if (shortForm) {
                if (i + 1 < parameters.size())
                    value = parameters[++i];
            } else {
                value = longValue(parameters[i]);
            }
            if (!validPathValue(value)) {
                cl.parseError = kIncorrectParameters;
                break;
            }
            *pathTarget = value;
            // Only the input option sets inputGiven, which runConverter needs before it converts.
            if (pathTarget == &cl.inputPath)
                cl.inputGiven = true;
            continue;
        }

        if (name == "-Q" || name == "--QUIET") {
            cl.quiet = true;
        } else if (name == "-D" || name == "--DEBUG") {
            cl.debug = true;
        } else if (name == "-P" || name == "--PAUSE") {
            cl.pause = true;
        } else if (name == "--PROFILE") {
            // The profile is read when its parameter is reached and goes into the same settings
            // that the other options write, so its place in the order matters.
            const std::string value = longValue(parameters[i]);
            if (!validLongValue(value))
                cl.parseError = kIncorrectParameters;
            else if (!readProfile(value, cl.settings))
                cl.parseError = kInvalidProfile;
        } else if (const OptionDef* def = findSettingsOption(name)) {
            // Flags are stored with an empty value; valued options need '=' and a value.
            if (def->kind == OptionKind::Flag) {
                storeOption(*def, cl.settings, {});
            } else {
                const std::string value = longValue(parameters[i]);
                if (!validLongValue(value))
                    cl.parseError = kIncorrectParameters;
                else
                    storeOption(*def, cl.settings, value);
            }
        }
        // anything else: an unknown option, ignored
    }
}

std::vector<std::string> parametersFromArgs(int argc, const char* const* argv)
{
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) {
        std::string p = argv[i];
        // Every double-quote character is removed wherever it stands in the argument; argv[0] is
        // skipped.
        p.erase(std::remove(p.begin(), p.end(), '"'), p.end());
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace vexapic
