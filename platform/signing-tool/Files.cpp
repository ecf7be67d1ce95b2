/*
 * Reads whole files with POSIX calls and writes a file by first filling a uniquely named temporary
 * beside the target, then renaming it over the target. Because the temporary sits in the same
 * folder, the rename swaps files in one step. A reader therefore sees the old content or the
 * complete new content. Failures become ToolError with the system's message, and every failure
 * path after mkstemp unlinks the temporary.
 */
#include "Files.h"

#include "ToolError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace sigtool {

bool readFile(const fs::path& path, std::string& content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    content.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is retried; on a real error errno is saved across close so the
        // caller sees the read's cause.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

fs::path writeTemporaryFile(const fs::path& target, std::string_view content, mode_t mode) {
    const auto fail = [&target](int error) {
        return ToolError(exitcode::cannotWrite,
                         "cannot write " + target.string() + ": " + std::strerror(error));
    };
    // mkstemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated buffer
    // rather than the string's own data.
    std::string pattern = target.string() + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw fail(errno);
    const fs::path temporary(name.data());
    int error = 0;
    // fchmod sets the requested mode exactly, regardless of the mode mkstemp created the file with
    // and of the umask.
    if (::fchmod(fd, mode) != 0) error = errno;
    for (std::size_t done = 0; error == 0 && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            error = errno;
        else
            done += static_cast<std::size_t>(n);
    }
    // A failing close can report a lost write, so it counts too, but only the first error is kept.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        throw fail(error);
    }
    return temporary;
}

void writeFileAtomically(const fs::path& target, std::string_view content, mode_t mode) {
    const fs::path temporary = writeTemporaryFile(target, content, mode);
    // If the rename fails the target keeps its old content and the finished temporary is removed.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw ToolError(exitcode::cannotWrite,
                        "cannot write " + target.string() + ": " + std::strerror(error));
    }
}

} // namespace sigtool
