/*
 * Splits paths into folder, file name and extension, with either slash counting as a separator,
 * tests the file system with stat, finds the executable through /proc/self/exe, and resolves the
 * output folder against the program folder.
 */
#include "Paths.h"

#include "TextUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>

namespace vexapic {

namespace {
bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string executablePath()
{
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the length it returns is used; on failure the result
    // is empty and programFolder falls back to "./".
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}
} // namespace

std::string programFolder()
{
    const std::string folder = folderOf(executablePath());
    return folder.empty() ? "./" : folder;
}

std::string programFileName() { return fileNameOf(executablePath()); }

std::string fileNameOf(const std::string& path)
{
    const size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string folderOf(const std::string& path)
{
    const size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string baseNameWithoutExtension(const std::string& path)
{
    const std::string name = fileNameOf(path);
    // The point is searched in the name only, so "a.b/file" gives "file", "x.tar.gz" gives
    // "x.tar", and ".bashrc" gives an empty name.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string extensionOf(const std::string& path)
{
    // The whole path is searched, so a point in a folder part is caught by the checks below:
    // "a.b/c" would give "b/c", which contains a separator and yields empty.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot + 1 >= path.size())
        return {};
    if (dot > 0 && isSeparator(path[dot - 1]))
        return {};
    const std::string ext = path.substr(dot + 1);
    if (ext.find_first_of(" /\\") != std::string::npos)
        return {};
    return ext;
}

bool isAbsolutePath(const std::string& path)
{
    if (!path.empty() && isSeparator(path[0]))
        return true;
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

bool isNonEmptyFile(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

bool isFolder(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FolderCheck resolveOutputFolder(std::string& folder, const std::string& inputPath, const std::string& programFolder)
{
    if (folder.empty())
        folder = folderOf(inputPath);
    // Any folder beginning with "..", such as "../out" or "..x", is refused before it can climb
    // above the program folder.
    if (startsWith(folder, ".."))
        return FolderCheck::Incorrect;
    if (!isAbsolutePath(folder)) {
        if (startsWith(folder, "./") || startsWith(folder, ".\\"))
            folder.erase(0, 2);
        // programFolder ends with a separator, so plain concatenation works; a folder left empty
        // becomes the program folder itself.
        folder = programFolder + folder;
    }
    if (folder.empty() || !isSeparator(folder.back()))
        folder += '/';
    return isFolder(folder) ? FolderCheck::Ok : FolderCheck::Invalid;
}

} // namespace vexapic
