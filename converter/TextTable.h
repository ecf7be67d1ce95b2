// The converter's built-in English texts, grouped by section.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexapic {

class TextTable {
public:
    // `entries`: "_GROUP_", section name, then key/text pairs, the next "_GROUP_" ...,
    // and "_END_" after the last pair.
    explicit TextTable(const std::vector<std::string_view>& entries);

    // The built-in table.
    static const TextTable& builtIn();

    // "%NO_STRING_ERROR%" when the section or the key is missing (both matched in any case).
    std::string text(std::string_view section, std::string_view key) const;

    // `%s1%`..`%s4%` (any case) replaced by the values; an empty value leaves its placeholder.
    std::string text(std::string_view section, std::string_view key, const std::vector<std::string>& values) const;

private:
    struct Entry {
        std::string section, key, text;
    };
    std::vector<Entry> m_entries;
};

std::string substitute(std::string text, const std::vector<std::string>& values);

} // namespace vexapic
