// The one error type of the signing tool: a message and the exit code the caller sees.
#pragma once

#include <stdexcept>
#include <string>

namespace sigtool {

// Exit codes of the tool besides the ones a simulated fault chooses.
namespace exitcode {
constexpr int ok = 0;
constexpr int cardUnavailable = 1; // the card cannot be opened ("not initialised")
constexpr int cardFault = 2;       // the card failed an operation; for --check_card: no card
constexpr int badValue = 3;        // a value on the command line cannot be used
constexpr int cannotWrite = 4;     // the exchange file cannot be written
constexpr int softwareMissing = 4; // --check_software: an algorithm is not available
constexpr int usage = 64;          // the command line itself is wrong
} // namespace exitcode

class ToolError : public std::runtime_error {
public:
    ToolError(int exitCode, const std::string& message) : std::runtime_error(message), m_exitCode(exitCode) {}
    int exitCode() const { return m_exitCode; }

private:
    int m_exitCode;
};

} // namespace sigtool
