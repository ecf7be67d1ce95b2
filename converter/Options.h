// The table of long options that fill the settings record. The command line
// and the profile file both store values through it.
#pragma once

#include "Settings.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexapic {

using Enumeration = std::vector<std::pair<const char*, int>>;

namespace enums {
extern const Enumeration loadAs, rawLoad, frameLoading, toneMapping, compression, colorTable, colorModel,
    chroma, saveAs, rotation, unit, resizeType, resizeAlgorithm, fontStyle, fontEffect, alignment, boundary,
    position, size, timestamp, frameKind, watermarkKind;
}

// Value of a name (blanks around removed, any case); 0 when no name matches.
int enumValue(const Enumeration& e, std::string_view name);
// First name of a value, for printing; the number itself when none matches.
std::string enumName(const Enumeration& e, int value);

enum class OptionKind { Flag, Integer, Decimal, Enum, Text };

struct OptionDef {
    const char* name; // upper case, with "--"
    OptionKind kind;
    const Enumeration* enumeration; // for OptionKind::Enum
    void (*store)(Settings&, const OptionDef&, std::string_view raw);
};

// nullptr when `upperName` names no settings option.
const OptionDef* findSettingsOption(std::string_view upperName);

// Stores a value as the option of that name would; flags ignore it.
void storeOption(const OptionDef& def, Settings& settings, std::string_view value);

} // namespace vexapic
