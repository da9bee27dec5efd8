// The tools' entry: one command a process.
#include "tools/tools.h"

#include <iostream>

int main(int argc, char** argv) {
    Arguments args(argv + 1, argv + argc);
    return runTool(args, std::cout, std::cerr);
}
