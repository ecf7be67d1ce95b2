// Fuzzes the option parser: the input is a list of parameters, one per line.
#include "CommandLine.h"
#include "Naming.h"
#include "Options.h"
#include "TextTable.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> params(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            params.emplace_back();
        else
            params.back().push_back(static_cast<char>(data[i]));
    }
    // A profile path would read whatever file the input names; the profile reader has its own target.
    std::erase_if(params, [](const std::string& p) { return vexapic::optionName(p) == "--PROFILE"; });

    vexapic::firstParameterSwitch(params.empty() ? std::string() : params[0]);
    vexapic::CommandLine cl;
    vexapic::parseParameters(params, cl);

    vexapic::NamingState st;
    const vexapic::LocalClock clock = [] { return std::tm{}; };
    vexapic::expandNameMask(cl.settings.filenameMask, cl.inputPath, st, clock);
    vexapic::expandWatermarkText(cl.settings.wmText, cl.inputPath, st, clock);
    vexapic::substitute(cl.outputFolder, {cl.inputPath, cl.conversion, "", cl.settings.wmText});
    return 0;
}
