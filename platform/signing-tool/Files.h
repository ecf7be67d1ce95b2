// Whole-file reading and writing for the card and the exchange files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace sigtool {

// False (errno set) when the file cannot be read.
bool readFile(const std::filesystem::path& path, std::string& content);

// Writes `content` into a new file beside `target` (same folder, unique name) with `mode`
// and returns its path. Throws ToolError(cannotWrite) on failure, leaving nothing behind.
std::filesystem::path writeTemporaryFile(const std::filesystem::path& target, std::string_view content,
                                         mode_t mode);

// Replaces `target` with `content` only once the content is complete, so a reader never sees
// a partial file. Throws ToolError(cannotWrite).
void writeFileAtomically(const std::filesystem::path& target, std::string_view content, mode_t mode);

} // namespace sigtool
