#include <iostream>

#include "Trace.h"

int main(int argc, char** argv) {
    return lumelo::trace::run(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                              std::cerr);
}
