// vexapiccmd: converts a PNG file into a BMP file from the command line.
#include "CommandLine.h"
#include "ConsoleRun.h"
#include "Paths.h"

#include <malloc.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace {

// One key press on a terminal; one byte (or end of input) otherwise.
void waitForKey()
{
    termios old{};
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios raw = old;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    char c;
    [[maybe_unused]] const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (tty)
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
}

// The terminal's title; never written into redirected output.
void setTitle(const std::string& title)
{
    if (isatty(STDOUT_FILENO))
        std::cout << "\033]0;" << title << "\007" << std::flush;
}

} // namespace

int main(int argc, char** argv)
{
    // A conversion allocates a few full-size bitmaps one after the other. Served from one
    // heap that is kept, each reuses the pages the previous one freed instead of mapping
    // (and faulting in) fresh memory every time.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    vexapic::Console console{std::cout, vexapic::programFolder(), vexapic::programFileName(), setTitle, waitForKey};
    return vexapic::runConverter(vexapic::parametersFromArgs(argc, argv), console);
}
