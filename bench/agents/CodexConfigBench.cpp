// What reading Codex's trust costs for a hostile config.toml of about 2 MB:
// one long dotted header over 1,000 keys, and one long quoted hook key over
// 1,000 keys.
//
//   codex_config_bench [header parts]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lumelo/agents/CodexHookTrust.h"

namespace {

double secondsToRead(const std::string& toml, std::size_t& states) {
    const auto start = std::chrono::steady_clock::now();
    states = lumelo::CodexHookTrust::hookStates(toml).size();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int parts = argc > 1 ? std::atoi(argv[1]) : 250000;
    std::string dotted = "[hooks.state";
    for (int i = 0; i < parts; ++i) {
        dotted += ".p" + std::to_string(i % 10000);
    }
    dotted += "]\n";
    std::string quoted = "[hooks.state.\"" + std::string(dotted.size(), 'k') + "\"]\n";
    for (int i = 0; i < 1000; ++i) {
        dotted += "key" + std::to_string(i) + " = \"v\"\n";
        quoted += "trusted_hash = \"sha256:" + std::to_string(i) + "\"\n";
    }
    for (const auto& [name, toml] :
         {std::pair{"long dotted header", &dotted}, std::pair{"long quoted key", &quoted}}) {
        std::size_t states = 0;
        const double seconds = secondsToRead(*toml, states);
        std::printf("%-20s %8.2f MB read in %8.3f s (%zu states)\n", name,
                    double(toml->size()) / 1e6, seconds, states);
    }
}
