#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lumelo::trace {

// lumelo-trace: plays the light engine on a simulated driver in virtual time
// and prints the light level (or the driver commands) as CSV. `args` are the
// command-line arguments without the program name. Returns the exit status:
// 0, or 2 after a message on `err` for a bad command line.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lumelo::trace
