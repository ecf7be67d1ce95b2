// One run of the signing tool: parse the command line, apply a simulated fault, do the action,
// write the exchange file. Returns the exit code; messages go to `err`, --help to `out`.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace sigtool {

int runTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace sigtool
