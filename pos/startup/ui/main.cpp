// The till.
#include "TillMain.h"

int main(int argc, char** argv) {
    return RunTill(argc, argv);
}
