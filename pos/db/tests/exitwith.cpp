// Test helper: exits with the code given as first argument; with "--args A B…" it exits 0 exactly
// when its arguments arrived as given after the marker (one argument each, untouched); with
// "--env FILE" it writes its environment into FILE, one NAME=value a line, and exits 0; with "--cwd
// FILE" it writes its working folder into FILE; "--crash" ends it by a signal; "--stdin" exits 0
// when its input is at its end at once.
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--args") == 0) {
        return (argc == 4 && std::strcmp(argv[2], "a \"b\" c") == 0 && std::strcmp(argv[3], "$HOME;x") == 0) ? 0 : 1;
    }
    if (argc > 2 && std::strcmp(argv[1], "--env") == 0) {
        // Written under another name first, so a reader never sees half of it.
        char partial[4096];
        std::snprintf(partial, sizeof partial, "%s.part", argv[2]);
        std::FILE* out = std::fopen(partial, "w");
        if (!out) return 2;
        for (char** e = environ; *e; ++e)
            std::fprintf(out, "%s\n", *e);
        std::fclose(out);
        return std::rename(partial, argv[2]) == 0 ? 0 : 3;
    }
    if (argc > 2 && std::strcmp(argv[1], "--cwd") == 0) {
        char folder[4096];
        std::FILE* out = std::fopen(argv[2], "w");
        if (!out || !getcwd(folder, sizeof folder)) return 2;
        std::fputs(folder, out);
        return std::fclose(out) == 0 ? 0 : 3;
    }
    if (argc > 1 && std::strcmp(argv[1], "--crash") == 0) std::raise(SIGKILL);
    if (argc > 1 && std::strcmp(argv[1], "--stdin") == 0) {
        char c;
        return read(STDIN_FILENO, &c, 1) == 0 ? 0 : 1;
    }
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
