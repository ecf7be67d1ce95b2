// Test helper: exits with the code given as first argument; with "--args A B…" it exits 0 exactly
// when its arguments arrived as given after the marker (one argument each, untouched).
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--args") == 0) {
        return (argc == 4 && std::strcmp(argv[2], "a \"b\" c") == 0 && std::strcmp(argv[3], "$HOME;x") == 0) ? 0 : 1;
    }
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
