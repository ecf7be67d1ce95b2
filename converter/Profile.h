// Profile files: INI files whose group "CLI" holds long options as keys.
#pragma once

#include "Settings.h"

#include <string>

namespace vexapic {

// False when the path is empty or names nothing that can be read as a file;
// then no value of the profile is applied.
bool readProfile(const std::string& path, Settings& settings);

// The same for profile text held in memory.
void readProfileText(const std::string& text, Settings& settings);

} // namespace vexapic
