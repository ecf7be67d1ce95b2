/*
 * Turns a fault setting into a map from action to simulated fault, taken from the environment
 * variable or else from the card folder's "faults" file. parseFaults walks the text one character
 * at a time, skipping separators and comments. It cuts each entry at the next separator, looks up
 * the action before "=", and lets parseFault classify the rest. A later entry for the same action
 * replaces an earlier one, and one unreadable entry rejects the whole setting with a usage error.
 */
#include "Faults.h"

#include "Files.h"
#include "ToolError.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace sigtool {

namespace {

// Only a plain decimal that fills the whole text and lies in [low, high] passes, so "12x", "" and
// "0" (with low 1) all give nullopt.
std::optional<int> number(std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

Fault parseFault(std::string_view entry, std::string_view text) {
    if (text == "nofile") return {Fault::Kind::NoFile, 0};
    if (text == "empty") return {Fault::Kind::Empty, 0};
    if (text == "garbage") return {Fault::Kind::Garbage, 0};
    // rfind at position 0 is a starts-with test: "sleep:250" gives Sleep 250, while "sleep:" or
    // "sleep:x" falls through to the error below.
    if (text.rfind("sleep:", 0) == 0) {
        if (const auto ms = number(text.substr(6), 0, 600000)) return {Fault::Kind::Sleep, *ms};
    } else if (const auto code = number(text, 1, 255)) {
        return {Fault::Kind::ExitCode, *code};
    }
    throw ToolError(exitcode::usage,
                    "simulated fault \"" + std::string(entry) +
                        "\": the fault must be an exit code 1 to 255, nofile, empty, garbage "
                        "or sleep:MS");
}

} // namespace

FaultSettings parseFaults(std::string_view text) {
    FaultSettings faults;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '#') {
            // A comment runs up to the line break, which the separator branch then skips; without
            // a break the comment ends the text.
            pos = text.find('\n', pos);
            if (pos == std::string_view::npos) break;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
            ++pos;
            continue;
        }
        // "#" also ends an entry, so "signjws=1#note" yields "signjws=1" and the comment is
        // skipped on the next pass.
        const std::size_t end = text.find_first_of(" \t\r\n,#", pos);
        const std::string_view entry = text.substr(pos, end == std::string_view::npos ? end : end - pos);
        pos = end == std::string_view::npos ? text.size() : end;
        const std::size_t eq = entry.find('=');
        const auto action = eq == std::string_view::npos ? std::nullopt : actionByName(entry.substr(0, eq));
        // Help is refused, since runTool answers --help before it reads faults; "check_card=2"
        // maps CheckCard to exit code 2.
        if (!action || *action == Action::Help)
            throw ToolError(exitcode::usage, "simulated fault \"" + std::string(entry) +
                                                 "\": expected OPTION=FAULT with an action option such as "
                                                 "check_card");
        faults[*action] = parseFault(entry, entry.substr(eq + 1));
    }
    return faults;
}

FaultSettings activeFaults(const std::filesystem::path& cardFolder) {
    // A set but empty variable still wins and yields no faults; the file is then not read.
    if (const char* setting = std::getenv("ZANQVELMORA_CARD_FAULTS")) return parseFaults(setting);
    std::string text;
    // A missing or unreadable file counts as no faults.
    if (!cardFolder.empty() && readFile(cardFolder / "faults", text)) return parseFaults(text);
    return {};
}

} // namespace sigtool
