/*
 * Entry point of lumelo-analyze: it answers a lone --version itself and passes every other command
 * line, with the standard streams, to run.
 */
#include <iostream>
#include <string>
#include <vector>

#include "AnalyzeCommand.h"
#include "lumelo/buildinfo/BuildSettings.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args == std::vector<std::string>{"--version"}) {
        std::cout << "lumelo-analyze " << lumelo::buildinfo::appVersion() << "\n";
        return 0;
    }
    return lumelo::analyze::run(args, std::cin, std::cout, std::cerr);
}
