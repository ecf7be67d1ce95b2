#include "Profile.h"

#include "Options.h"
#include "TextUtil.h"

#include <ini.h>

#include <sys/stat.h>

#include <mutex>

namespace vexapic {

namespace {

// Windows-style INI: no continuation lines, no comments after a value, lines of any length.
void configureReader()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ini_allow_multiline = false;
        ini_allow_inline_comments = false;
        ini_use_stack = false;
        ini_allow_realloc = true;
        ini_max_line = 4096;
    });
}

bool isCoreOption(const std::string& key)
{
    return key == "--INPUT" || key == "--OUTPUT" || key == "--CONVERSION" || key == "--QUIET" || key == "--DEBUG" ||
           key == "--PAUSE" || key == "--PROFILE";
}

int onEntry(void* user, const char* section, const char* name, const char* value)
{
    auto& settings = *static_cast<Settings*>(user);
    if (!name || !equalsNoCase(trimmed(section), "CLI"))
        return 1;
    const std::string key = upper(trimmed(name));
    if (isCoreOption(key))
        return 1;
    const OptionDef* def = findSettingsOption(key);
    if (!def)
        return 1;
    std::string v = trimmed(value ? value : "");
    if (key == "--FILENAME-MASK" && v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    storeOption(*def, settings, v); // flags: present is set, whatever the value
    return 1;
}

} // namespace

bool readProfile(const std::string& path, Settings& settings)
{
    struct stat st{};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    configureReader();
    // Parse into a copy so that an unreadable file applies nothing.
    Settings read = settings;
    const int rc = ini_parse(path.c_str(), onEntry, &read);
    if (rc < 0)
        return false; // could not open, or out of memory; syntax errors only skip their lines
    settings = std::move(read);
    return true;
}

void readProfileText(const std::string& text, Settings& settings)
{
    configureReader();
    ini_parse_string(text.c_str(), onEntry, &settings);
}

} // namespace vexapic
