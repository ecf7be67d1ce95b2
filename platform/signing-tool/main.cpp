// ATrustRegistrierkasseExe: the signing tool of the Austrian receipt chain, backed by a software
// signature card. The till starts it once per step and reads the exchange file it writes.
#include "Tool.h"

#include <iostream>

int main(int argc, char** argv) {
    return sigtool::runTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
