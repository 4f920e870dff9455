// Lumelo's own settings file read from arbitrary bytes. Besides not crashing
// or hanging, every input must keep these promises:
//   - a change is saved: a fresh reader sees it;
//   - a file that did not read as settings is kept aside, byte for byte,
//     before the first change replaces it;
//   - a file that did read keeps every member it had beside the change.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "lumelo/storage/JsonSettingsFile.h"

namespace {

namespace fs = std::filesystem;

#define CHECK(condition)                                                                 \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                \
        }                                                                                \
    } while (false)

const fs::path& scratch() {
    static const fs::path folder = [] {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "lumelo-fuzz-settings-XXXXXX").string();
        CHECK(::mkdtemp(pattern.data()) != nullptr);
        std::atexit([] { fs::remove_all(scratch()); });
        return fs::path(pattern);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path folder = scratch() / "settings";
    const fs::path file = folder / "defaults.json";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(file, std::ios::binary) << bytes;

    lumelo::JsonSettingsFile store(file);
    store.setValue("isOn", true);
    CHECK(store.saveProblem().empty());
    CHECK(lumelo::JsonSettingsFile(file).boolValue("isOn") == true);

    const fs::path aside = fs::path(file) += ".corrupt-1";
    if (fs::exists(aside)) {
        CHECK(lumelo::readFileIfPresent(aside) == bytes);
    } else {
        // Read as settings: every member it had is still there.
        const auto before = nlohmann::json::parse(bytes);
        const auto after = nlohmann::json::parse(*lumelo::readFileIfPresent(file));
        for (const auto& [key, value] : before.items()) {
            CHECK(key == "isOn" || after.at(key) == value);
        }
    }
    return 0;
}
