// Test helper: exits with the code given as first argument; with "--args A B…" it exits 0 exactly
// when its arguments arrived as given after the marker (one argument each, untouched); with
// "--env FILE" it writes its environment into FILE, one NAME=value a line, and exits 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
