#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <random>

#include <nlohmann/json.hpp>

#include "lumelo/storage/JsonSettingsFile.h"

namespace lumelo {
namespace {

namespace fs = std::filesystem;

class JsonSettingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::path(::testing::TempDir()) /
                 ("lumelo-settings-" + std::to_string(std::random_device{}()));
        path = folder / "com.quarnfield.lumelo" / "defaults.json";
    }
    void TearDown() override { fs::remove_all(folder); }

    void put(const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path.parent_path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
    fs::path path;
};

TEST_F(JsonSettingsFileTest, WritesTypedValuesIntoANewFolderAndReadsThemBack) {
    JsonSettingsFile store(path);
    EXPECT_FALSE(store.value("isOn"));
    store.setValue("isOn", true);
    store.setValue("brightness", 0.25);
    store.setValue("effect", std::string("candle"));
    store.setValue("finish", std::string("\xff\xfe not UTF-8"));  // written, not thrown
    store.remove("finish");
    store.remove("never there");

    const auto parsed = nlohmann::json::parse(read(path));
    EXPECT_EQ(parsed, nlohmann::json::parse(R"({"isOn": true, "brightness": 0.25,
                                                "effect": "candle"})"));
    JsonSettingsFile again(path);
    EXPECT_EQ(again.boolValue("isOn"), true);
    EXPECT_EQ(again.doubleValue("brightness"), 0.25);
    EXPECT_EQ(again.stringValue("effect"), "candle");
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"defaults.json"}));
}

TEST_F(JsonSettingsFileTest, WholeNumbersReadAsDoublesAndForeignEntriesSurvive) {
    put(R"({"brightness": 1, "speed": -2, "list": [1, 2], "nothing": null, "x": {"y": 1}})");
    JsonSettingsFile store(path);
    EXPECT_EQ(store.value("brightness"), std::optional<SettingValue>(1.0));
    EXPECT_EQ(store.doubleValue("speed"), -2.0);
    EXPECT_FALSE(store.value("list"));
    EXPECT_FALSE(store.value("nothing"));

    store.setValue("isOn", false);
    const auto parsed = nlohmann::json::parse(read(path));
    EXPECT_EQ(parsed["list"], nlohmann::json::parse("[1, 2]"));
    EXPECT_TRUE(parsed["nothing"].is_null());
    EXPECT_EQ(parsed["x"]["y"], 1);
    EXPECT_EQ(parsed["isOn"], false);
}

TEST_F(JsonSettingsFileTest, UnreadableFilesAreKeptAsideBeforeTheFirstReplace) {
    for (const std::string& bad : {std::string("{\"isOn\": tru"), std::string("[1, 2]"),
                                   std::string(""), std::string("\x00\x01", 2)}) {
        SCOPED_TRACE(bad);
        fs::remove_all(folder);
        put(R"({"old": "corrupt-1 is taken"})");
        fs::rename(path, fs::path(path) += ".corrupt-1");
        put(bad);

        JsonSettingsFile store(path);
        EXPECT_FALSE(store.value("isOn"));
        EXPECT_EQ(read(path), bad);  // reading changes nothing

        store.setValue("isOn", true);
        EXPECT_EQ(read(fs::path(path) += ".corrupt-2"), bad);
        EXPECT_EQ(read(fs::path(path) += ".corrupt-1"), R"({"old": "corrupt-1 is taken"})");
        EXPECT_EQ(JsonSettingsFile(path).boolValue("isOn"), true);

        // Only once: later writes simply replace the new file.
        store.setValue("speed", 2.0);
        EXPECT_EQ(filesInFolder(),
                  (std::vector<std::string>{"defaults.json", "defaults.json.corrupt-1",
                                            "defaults.json.corrupt-2"}));
    }
}

TEST_F(JsonSettingsFileTest, AWriteThatFailsHalfwayLeavesTheOldFileWhole) {
    put(R"({"isOn": true, "brightness": 0.5})");
    const std::string original = read(path);
    bool failing = true;
    // A disk that fills up after half of the bytes.
    JsonSettingsFile store(path, [&](int fd, const void* data, std::size_t size) -> ssize_t {
        if (!failing) {
            return systemWrite(fd, data, size);
        }
        if (size > 1) {
            return systemWrite(fd, data, size / 2);
        }
        errno = ENOSPC;
        return -1;
    });

    store.setValue("brightness", 0.9);
    EXPECT_EQ(read(path), original);
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"defaults.json"}));
    EXPECT_EQ(store.doubleValue("brightness"), 0.9);  // kept in memory

    store.reload();
    EXPECT_EQ(store.doubleValue("brightness"), 0.5);

    failing = false;
    store.setValue("brightness", 0.7);
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"defaults.json"}));
    EXPECT_EQ(JsonSettingsFile(path).doubleValue("brightness"), 0.7);
}

TEST_F(JsonSettingsFileTest, ReloadSeesAnotherWritersChanges) {
    JsonSettingsFile writer(path);
    JsonSettingsFile reader(path);
    writer.setValue("effect", std::string("pulse"));
    EXPECT_FALSE(reader.value("effect"));
    reader.reload();
    EXPECT_EQ(reader.stringValue("effect"), "pulse");
    fs::remove(path);
    reader.reload();
    EXPECT_FALSE(reader.value("effect"));
}

}  // namespace
}  // namespace lumelo
