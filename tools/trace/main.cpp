/*
 * Answers a lone --version argument itself; any other arguments, minus the program name, go to
 * trace::run with both streams, and its result is the exit code.
 */
#include <iostream>

#include <string_view>

#include "Trace.h"
#include "lumelo/buildinfo/BuildSettings.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "lumelo-trace " << lumelo::buildinfo::appVersion() << "\n";
        return 0;
    }
    return lumelo::trace::run(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                              std::cerr);
}
