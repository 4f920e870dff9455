// Lumelo's own settings file read from arbitrary bytes. Besides not crashing
// or hanging, every input must keep these promises:
//   - a change is saved: a fresh reader sees it;
//   - a file that did not read as settings is kept aside, byte for byte,
//     before the first change replaces it;
//   - a file that did read keeps every member it had beside the change,
//     and the save stays readable: within the size limit, or no larger
//     than what was read and the change.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "lumelo/storage/JsonSettingsFile.h"

namespace {

namespace fs = std::filesystem;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path folder = lumelo::fuzz::scratchFolder("lumelo-fuzz-settings") / "settings";
    const fs::path file = folder / "defaults.json";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(file, std::ios::binary) << bytes;

    lumelo::JsonSettingsFile store(file);
    store.setValue("isOn", true);
    FUZZ_CHECK(store.saveProblem().empty());
    FUZZ_CHECK(lumelo::JsonSettingsFile(file).boolValue("isOn") == true);

    const fs::path aside = fs::path(file) += ".corrupt-1";
    if (fs::exists(aside)) {
        FUZZ_CHECK(lumelo::readFileIfPresent(aside) == bytes);
    } else {
        // Read as settings: every member it had is still there.
        const auto before = nlohmann::json::parse(bytes);
        const auto after = nlohmann::json::parse(*lumelo::readFileIfPresent(file));
        for (const auto& [key, value] : before.items()) {
            FUZZ_CHECK(key == "isOn" || after.at(key) == value);
        }
        const auto saved = fs::file_size(file);
        FUZZ_CHECK(saved <= lumelo::JsonSettingsFile::maxSettingsFileBytes ||
                   saved <= bytes.size() + 64);
    }
    return 0;
}
