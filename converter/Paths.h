// Path rules of the converter on Linux.
//
// An absolute path begins with "/" (or "\", or a drive form such as "C:");
// everything else is relative. Relative output folders are taken relative to
// the program folder, never to the working directory.
#pragma once

#include <string>

namespace vexapic {

// Folder of the running executable, with a trailing "/".
std::string programFolder();
// File name of the running executable.
std::string programFileName();

std::string fileNameOf(const std::string& path);             // without folder
std::string folderOf(const std::string& path);               // with trailing separator, or empty
std::string baseNameWithoutExtension(const std::string& path); // without folder and last extension

// The text after the last point of the file name part, or empty when there is none:
// no point, nothing after it, a blank or separator after it, or the point right after a separator.
std::string extensionOf(const std::string& path);

bool isAbsolutePath(const std::string& path);

// An existing regular file of more than 0 bytes.
bool isNonEmptyFile(const std::string& path);
bool isFolder(const std::string& path);

enum class FolderCheck { Ok, Incorrect, Invalid };

// Resolves the output folder in place: empty → the input's folder; ".." at the start
// is refused; relative → below `programFolder` (a leading "./" dropped); a trailing
// "/" added; it must exist as a folder (it is never created).
FolderCheck resolveOutputFolder(std::string& folder, const std::string& inputPath, const std::string& programFolder);

} // namespace vexapic
