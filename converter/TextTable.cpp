/*
 * Builds section/key/text entries from a flat list of strings and looks them up by a linear search
 * that ignores letter case. `substitute` then fills the `%s1%`..`%s4%` placeholders in the found
 * text. The built-in table is built once, on the first call of `builtIn`, from `kBuiltIn`.
 */
#include "TextTable.h"

#include "TextUtil.h"

namespace vexapic {

namespace {
const std::vector<std::string_view> kBuiltIn = {
    "_GROUP_", "General",
    "Preparing", "Preparing...",
    "Importing", "Importing...",
    "Converting", "Converting...",
    "_GROUP_", "Msg",
    "Import complete", "Import complete, new files added: %s1%",
    "Empty input files", "No input file(s) found. Please, add valid file(s) and try again!",
    "Conversion complete", "Conversion complete",
    "Conversion is not complete", "Conversion is not complete",
    "Files converted", "Files converted: %s1% of %s2%",
    "_END_",
};
} // namespace

TextTable::TextTable(const std::vector<std::string_view>& entries)
{
    std::string section;
    // Strings are read two at a time. A marker with nothing after it, or a key without its text,
    // ends the walk. Pairs that come before any "_GROUP_" get an empty section.
    for (size_t i = 0; i < entries.size();) {
        if (entries[i] == "_END_")
            break;
        if (entries[i] == "_GROUP_") {
            if (i + 1 >= entries.size())
                break;
            section = std::string(entries[i + 1]);
            i += 2;
            continue;
        }
        if (i + 1 >= entries.size())
            break;
        m_entries.push_back({section, std::string(entries[i]), std::string(entries[i + 1])});
        i += 2;
    }
}

const TextTable& TextTable::builtIn()
{
    static const TextTable table(kBuiltIn);
    return table;
}

std::string TextTable::text(std::string_view section, std::string_view key) const
{
    // When a section and key pair repeats, the first entry wins.
    for (const Entry& e : m_entries)
        if (equalsNoCase(e.section, section) && equalsNoCase(e.key, key))
            return e.text;
    return "%NO_STRING_ERROR%";
}

std::string TextTable::text(std::string_view section, std::string_view key,
                            const std::vector<std::string>& values) const
{
    return substitute(text(section, key), values);
}

std::string substitute(std::string text, const std::vector<std::string>& values)
{
    // Values are put in one after the other, so a value that itself holds "%s2%" is replaced again
    // on the next pass. Example: "Files converted: %s1% of %s2%" with {"1", "3"} gives "Files
    // converted: 1 of 3". Values past the fourth are ignored.
    for (size_t i = 0; i < values.size() && i < 4; ++i)
        if (!values[i].empty())
            text = replaceAllNoCase(text, "%s" + std::to_string(i + 1) + "%", values[i]);
    return text;
}

} // namespace vexapic
