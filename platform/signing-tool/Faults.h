// Simulated card and tool faults, so the till's failure paths can be shown without hardware.
//
// A setting is a list of entries "option=fault", separated by blanks, commas or line breaks
// ("#" starts a comment), e.g. "check_card=2 signjws=1". The option is an action name without
// dashes; the fault is
//   a number 1 to 255   the action does nothing and the tool exits with that code
//   nofile              exit 0 without writing the exchange file
//   empty               exit 0 with an empty exchange file
//   garbage             exit 0 with an exchange file holding text that is no valid result
//   sleep:MS            wait MS milliseconds (at most 600000), then do the action as usual
#pragma once

#include "CommandLine.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

namespace sigtool {

struct Fault {
    enum class Kind { ExitCode, NoFile, Empty, Garbage, Sleep };
    Kind kind = Kind::ExitCode;
    int value = 0; // the exit code, or the milliseconds to sleep
};

using FaultSettings = std::map<Action, Fault>;

// Throws ToolError(usage) for an entry it does not understand.
FaultSettings parseFaults(std::string_view text);

// The faults in force: $ZANQVELMORA_CARD_FAULTS when it is set (even empty), else the file
// "faults" in the card folder when there is one.
FaultSettings activeFaults(const std::filesystem::path& cardFolder);

} // namespace sigtool
