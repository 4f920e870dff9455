/*
 * Tests the JSON settings file and the atomic file helpers it uses, each in a fresh temporary
 * folder that is deleted afterwards. They cover typed round trips, deferred writes collapsing into
 * one save, foreign members written back byte for byte, unreadable or unusual files moved aside
 * before the first replace, save problems reported to observers, writes that fail halfway,
 * reloading, and cleanup of leftover temporaries. Some tests use fork, inotify and a second user
 * to check ownership and mode. Tests that need root, or that must not run as root, skip
 * themselves.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include <nlohmann/json.hpp>

#include "lumelo/storage/JsonSettingsFile.h"
#include "testing/OtherUser.h"

namespace lumelo {
namespace {

namespace fs = std::filesystem;

class JsonSettingsFileTest : public ::testing::Test {
  protected:
    // The folder name carries a random number, so repeated or parallel runs do not share files.
    void SetUp() override {
        folder = fs::path(::testing::TempDir()) /
                 ("lumelo-settings-" + std::to_string(std::random_device{}()));
        // The file sits one folder below the test folder, which does not exist yet, so the first
        // save must create it.
        path = folder / "com.quarnfield.lumelo" / "defaults.json";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Binary mode writes the text byte for byte, so byte order marks and NUL bytes reach the file
    // unchanged.
    void put(const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A missing file reads as an empty string, because the stream fails and the iterators meet at
    // once.
    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Names are sorted so comparisons do not depend on directory order; hidden temporaries are
    // listed too.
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
    // Bytes that are not UTF-8 must not make the write throw; the key is removed again so the
    // comparison below ignores how they were replaced.
    store.setValue("finish", std::string("\xff\xfe not UTF-8"));  // written, not thrown
    store.remove("finish");
    // An absent key returns before any save is made.
    store.remove("never there");

    const auto parsed = nlohmann::json::parse(read(path));
    EXPECT_EQ(parsed, nlohmann::json::parse(R"({"isOn": true, "brightness": 0.25,
                                                "effect": "candle"})"));
    JsonSettingsFile again(path);
    EXPECT_EQ(again.boolValue("isOn"), true);
    EXPECT_EQ(again.doubleValue("brightness"), 0.25);
    EXPECT_EQ(again.stringValue("effect"), "candle");
    // Nothing but the settings file may remain: no temporary and no aside copy.
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"defaults.json"}));
}

TEST_F(JsonSettingsFileTest, ABurstOfChangesIsWrittenOnceWhenTheDeferredWriteRuns) {
    int writes = 0;
    std::vector<std::function<void()>> deferred;
    {
        // Counts each call of the write step; the expectations below take one call per save of
        // this small file.
        JsonSettingsFile store(path, [&](int fd, const void* data, std::size_t size) {
            ++writes;
            return systemWrite(fd, data, size);
        });
        // The deferral only records the work, so the test decides when the write runs.
        store.deferWrites([&](std::function<void()> work) { deferred.push_back(std::move(work)); });
        for (int i = 0; i < 1000; ++i) {
            store.setValue("isOn", i % 2 == 0);
            store.setValue("brightness", i / 1000.0);
        }
        EXPECT_EQ(writes, 0);
        EXPECT_FALSE(fs::exists(path));
        // `changed` queues a flush only while no write is pending, so 2000 changes ask for one.
        ASSERT_EQ(deferred.size(), 1u) << "one write asked for, however many changes";
        deferred.front()();
        EXPECT_EQ(writes, 1);
        // The last loop pass, i = 999, leaves brightness 999 / 1000.0 = 0.999 and isOn false,
        // because 999 is odd.
        EXPECT_EQ(JsonSettingsFile(path).doubleValue("brightness"), 0.999);
        EXPECT_EQ(JsonSettingsFile(path).boolValue("isOn"), false);

        // Readers told to look are served at once; what is left goes at the end.
        store.setValue("effect", std::string("candle"));
        // `flush` saves at once and clears the pending flag, so the second queued callback, run
        // next, finds nothing to write and the count stays at 2.
        store.flush();
        EXPECT_EQ(JsonSettingsFile(path).stringValue("effect"), "candle");
        deferred.back()();  // nothing left to write
        EXPECT_EQ(writes, 2);
        // This change queues a third callback that never runs; the destructor's flush writes it,
        // making three writes.
        store.setValue("effect", std::string("beacon"));
    }
    EXPECT_EQ(JsonSettingsFile(path).stringValue("effect"), "beacon");
    EXPECT_EQ(writes, 3);
}

TEST_F(JsonSettingsFileTest, WholeNumbersReadAsDoublesAndForeignEntriesSurvive) {
    // Whole numbers, an array, a null and a nested object, none of them set by the store.
    put(R"({"brightness": 1, "speed": -2, "list": [1, 2], "nothing": null, "x": {"y": 1}})");
    JsonSettingsFile store(path);
    // JSON integers come back as doubles.
    EXPECT_EQ(store.value("brightness"), std::optional<SettingValue>(1.0));
    EXPECT_EQ(store.doubleValue("speed"), -2.0);
    // Arrays and null are not setting values, so they read as absent, yet the save below keeps
    // them.
    EXPECT_FALSE(store.value("list"));
    EXPECT_FALSE(store.value("nothing"));

    store.setValue("isOn", false);
    const auto parsed = nlohmann::json::parse(read(path));
    EXPECT_EQ(parsed["list"], nlohmann::json::parse("[1, 2]"));
    EXPECT_TRUE(parsed["nothing"].is_null());
    EXPECT_EQ(parsed["x"]["y"], 1);
    EXPECT_EQ(parsed["isOn"], false);
}

// What others put into the file goes back exactly as it was read: a value
// nested 510 deep, pretty-printed, once grew 925 KB into 470 MB, which the
// next start refused, losing every setting.
TEST_F(JsonSettingsFileTest, ASaveWritesOthersValuesBackAsTheyWereRead) {
    // A 900 KiB string beside an array nested 510 deep; kept as read, the saved file may grow only
    // by the new member.
    std::string deep = "{\"pad\": \"" + std::string(900 * 1024, 'p') + "\", \"deep\": ";
    deep += std::string(510, '[') + std::string(510, ']') + ", \"brightness\": 0.3}";
    // Each case lists texts that must appear in the saved file exactly as written.
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> keptTexts;
    };
    // Exponents and trailing zeros are written back unchanged, not reprinted. The third case has a
    // byte order mark, tabs, and a string holding an escaped quote and a brace. `y` keeps its last
    // value, `[ ]`, after the store's own `": "` separator.
    const std::vector<Case> cases{
        {"nested deep beside a long text", deep, {std::string(510, '[') + std::string(510, ']')}},
        {"numbers that print longer",
         R"({"n": [1e15, 1E5, 0.10], "brightness": 1e-1})",
         {"[1e15, 1E5, 0.10]", "1e-1"}},
        {"hand formatting and a repeated key",
         "\xEF\xBB\xBF{ \"x\" :{\n\t\"b\":1 ,\"a\": \"\\u00e9\\\"}\"},\"y\":1,\"y\":[ ]}",
         {"{\n\t\"b\":1 ,\"a\": \"\\u00e9\\\"}\"}", "\"y\": [ ]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder.
        fs::remove_all(folder);
        put(c.file);
        {
            JsonSettingsFile store(path);
            // With no deferral set, `setValue` has already saved before the store goes out of
            // scope.
            store.setValue("isOn", true);
        }
        const std::string saved = read(path);
        // Only 64 bytes over the input are allowed: room for the new member and layout, not for
        // reprinted values.
        EXPECT_LE(saved.size(), c.file.size() + 64);
        for (const auto& kept : c.keptTexts) {
            EXPECT_NE(saved.find(kept), std::string::npos) << kept;
        }
        JsonSettingsFile again(path);
        EXPECT_EQ(again.boolValue("isOn"), true);
        // Whatever the layout, the content must equal the input plus isOn; a repeated key counts
        // with the value the parser keeps.
        EXPECT_EQ(nlohmann::json::parse(saved), [&] {
            auto before = nlohmann::json::parse(c.file);
            before["isOn"] = true;
            return before;
        }());
        // Saving again changes nothing more.
        again.setValue("isOn", true);
        // Saving the same value again gives identical bytes, because kept texts and isOn's own
        // text come out the same.
        EXPECT_EQ(read(path), saved);
    }
}

TEST_F(JsonSettingsFileTest, UnreadableFilesAreKeptAsideBeforeTheFirstReplace) {
    // A truncated object, an array, an empty file and two non-text bytes: none of them parses as a
    // JSON object.
    for (const std::string& bad : {std::string("{\"isOn\": tru"), std::string("[1, 2]"),
                                   std::string(""), std::string("\x00\x01", 2)}) {
        SCOPED_TRACE(bad);
        fs::remove_all(folder);
        // `.corrupt-1` is taken first, so the move must skip to the next free number.
        put(R"({"old": "corrupt-1 is taken"})");
        fs::rename(path, fs::path(path) += ".corrupt-1");
        put(bad);

        JsonSettingsFile store(path);
        EXPECT_FALSE(store.value("isOn"));
        // Loading only notes that the file is unreadable; the move waits until the first save.
        EXPECT_EQ(read(path), bad);  // reading changes nothing

        store.setValue("isOn", true);
        // The bad file is moved to `.corrupt-2`, and the earlier `.corrupt-1` is left as it was.
        EXPECT_EQ(read(fs::path(path) += ".corrupt-2"), bad);
        EXPECT_EQ(read(fs::path(path) += ".corrupt-1"), R"({"old": "corrupt-1 is taken"})");
        EXPECT_EQ(JsonSettingsFile(path).boolValue("isOn"), true);

        // Only once: later writes simply replace the new file.
        store.setValue("speed", 2.0);
        // The aside flag is cleared after one move, so this save simply replaces the new file.
        EXPECT_EQ(filesInFolder(),
                  (std::vector<std::string>{"defaults.json", "defaults.json.corrupt-1",
                                            "defaults.json.corrupt-2"}));
    }
}

// Each of these once crashed, hung or starved the app at start or at the
// first change; now each reads as empty and is moved aside like a corrupt file.
TEST_F(JsonSettingsFileTest, HostileFilesAreRefusedAndMovedAside) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    // A 100000-deep array hits the nesting limit in the parse callback. A link to a device, a FIFO
    // and a folder are not regular files, and the padded file exceeds the size limit. Each must
    // read as empty and be moved aside at the first save.
    const std::vector<Case> cases{
        {"deeply nested under an unknown key",
         [](const fs::path& file) {
             std::ofstream(file) << "{\"isOn\": true, \"x\": " << std::string(100000, '[')
                                 << std::string(100000, ']') << "}";
         }},
        {"a link to /dev/zero",
         [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }},
        {"a FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"larger than the limit",
         [](const fs::path& file) {
             std::ofstream(file) << "{\"isOn\": true, \"pad\": \""
                                 << std::string(JsonSettingsFile::maxSettingsFileBytes, ' ')
                                 << "\"}";
         }},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(path.parent_path());
        c.make(path);

        JsonSettingsFile store(path);
        EXPECT_FALSE(store.value("isOn"));
        store.setValue("brightness", 0.5);
        // `symlink_status` sees the moved link itself, not what it points to.
        EXPECT_TRUE(fs::exists(fs::symlink_status(fs::path(path) += ".corrupt-1")));
        EXPECT_EQ(JsonSettingsFile(path).doubleValue("brightness"), 0.5);
        // A successful save clears the problem, so the message stays empty.
        EXPECT_EQ(store.saveProblem(), "");
    }
}

TEST_F(JsonSettingsFileTest, AFailingSaveIsToldUntilASaveWorks) {
    // A link into a folder that does not exist: even root cannot write there.
    fs::create_directories(path.parent_path());
    const fs::path elsewhere = folder / "gone" / "defaults.json";
    // The link points into a folder that does not exist, so creating the target fails whatever the
    // permissions.
    fs::create_symlink(elsewhere, path);
    JsonSettingsFile store(path);
    int heard = 0;
    store.observeSaveProblem([&] { ++heard; });

    store.setValue("isOn", true);
    // The message carries the system's text for the failing call.
    EXPECT_EQ(store.saveProblem(),
              "Lumelo can't save its settings to " + path.string() +
                  " (No such file or directory), so your changes last only until Lumelo quits. "
                  "Make that folder writable and the next change is saved.");
    // The second failure gives the same message, so `setSaveProblem` returns early and observers
    // are not called again.
    store.setValue("isOn", false);  // tried again, told once
    EXPECT_EQ(heard, 1);
    // The failed save leaves the value in memory.
    EXPECT_EQ(store.boolValue("isOn"), false);

    fs::create_directories(elsewhere.parent_path());
    // Once the target folder exists, the next change saves, which clears the message and notifies
    // a second time.
    store.setValue("speed", 2.0);
    EXPECT_EQ(store.saveProblem(), "");
    EXPECT_EQ(heard, 2);
    // The value set while saves failed reaches the file, because every save writes the whole
    // document.
    EXPECT_EQ(JsonSettingsFile(path).boolValue("isOn"), false);
}

TEST_F(JsonSettingsFileTest, AReadOnlyFolderIsToldAsWell) {
    // Root ignores folder permissions, so the write would succeed.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    fs::create_directories(path.parent_path());
    // Read and search only: no file, and so no temporary, can be created in the folder.
    fs::permissions(path.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    JsonSettingsFile store(path);
    store.setValue("isOn", true);
    EXPECT_NE(store.saveProblem().find("Permission denied"), std::string::npos);
    // Write access is restored so TearDown can delete the folder.
    fs::permissions(path.parent_path(), fs::perms::owner_all);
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
        // Requests of more than one byte are cut in half and one-byte requests fail with ENOSPC,
        // so even a writer that retries short writes ends in failure.
        if (size > 1) {
            return systemWrite(fd, data, size / 2);
        }
        errno = ENOSPC;
        return -1;
    });

    store.setValue("brightness", 0.9);
    // The old file is untouched and no temporary is left behind.
    EXPECT_EQ(read(path), original);
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"defaults.json"}));
    EXPECT_EQ(store.doubleValue("brightness"), 0.9);  // kept in memory

    // Reload drops the unsaved 0.9 and reads 0.5 from disk.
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
    // One store never sees another's writes until it reloads.
    EXPECT_FALSE(reader.value("effect"));
    reader.reload();
    EXPECT_EQ(reader.stringValue("effect"), "pulse");
    fs::remove(path);
    // A deleted file reloads as empty, not as unreadable.
    reader.reload();
    EXPECT_FALSE(reader.value("effect"));
}

TEST_F(JsonSettingsFileTest, StaleTemporariesOfOursAreRemovedAndNothingElse) {
    put("{}");
    for (const char* name : {".defaults.json.lumelo-123", ".defaults.json.lumelo-9x",
                             ".other.json.lumelo-5", "defaults.json.lumelo-7"}) {
        std::ofstream(path.parent_path() / name) << "x";
    }
    // The expectation shows what is removed: only `.defaults.json.lumelo-` followed by digits. The
    // name with a letter, the other file's temporary and the name without a leading dot all stay.
    removeStaleTemporaries(path);
    EXPECT_EQ(filesInFolder(),
              (std::vector<std::string>{".defaults.json.lumelo-9x", ".other.json.lumelo-5",
                                        "defaults.json", "defaults.json.lumelo-7"}));
}

class AtomicFileTest : public JsonSettingsFileTest {};

// Run as root on another user's file (sudo -E, a root shell): the user must
// still own, and be able to read, both the replaced file and a new copy.
TEST_F(AtomicFileTest, AReplacementKeepsOwnerGroupAndMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a file away";
    }
    put("old");
    // Gives the file to another owner and group with mode 0640; the replace must keep all three.
    ASSERT_EQ(::chown(path.c_str(), 12345, 12346), 0);
    fs::permissions(path, fs::perms(0640));

    writeFileAtomically(path, "new");
    const auto replaced = fileOwnership(path);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->owner, 12345u);
    EXPECT_EQ(replaced->group, 12346u);
    EXPECT_EQ(replaced->mode, fs::perms(0640));

    const fs::path copy = fs::path(path) += ".copy";
    // `newFile` applies the given ownership to a file that did not exist before.
    writeFileAtomically(copy, "copy", systemWrite, {.newFile = replaced});
    const auto copied = fileOwnership(copy);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->owner, 12345u);
    EXPECT_EQ(copied->group, 12346u);
    EXPECT_EQ(copied->mode, fs::perms(0640));
}

TEST_F(AtomicFileTest, AFileSavedByAnotherProgramMeanwhileIsNotReplaced) {
    put("first");
    const auto content = readFileWithVersion(path);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->bytes, "first");
    put("second, saved by the agent");
    // The file changed after it was read, so the write throws `FileChanged` and leaves neither new
    // bytes nor a temporary.
    EXPECT_THROW(writeFileAtomically(path, "ours", systemWrite, {.expected = content->version}),
                 FileChanged);
    EXPECT_EQ(read(path), "second, saved by the agent");
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"defaults.json"}));

    // A file that was missing when read must still be missing.
    const fs::path fresh = path.parent_path() / "fresh.json";
    // A version taken while the file is missing must still match at write time.
    const FileVersion missing = fileVersion(fresh);
    std::ofstream(fresh) << "made meanwhile";
    EXPECT_THROW(writeFileAtomically(fresh, "ours", systemWrite, {.expected = missing}),
                 FileChanged);
    fs::remove(fresh);
    // With the file gone again the version matches, and the write goes ahead.
    writeFileAtomically(fresh, "ours", systemWrite, {.expected = missing});
    EXPECT_EQ(read(fresh), "ours");
}

// Runs `body` in a child process as `user`; its exit status.
int asUser(const testing::OtherUser& user, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Supplementary groups and the gid are dropped while still privileged; after `setuid` they
        // could not be changed. Exit status 100 marks a failed switch.
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) {
            ::_exit(100);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal reports -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Opens every temporary of `file` for reading; 1 when one opened.
int readsATemporary(const fs::path& file) {
    // Matches every temporary name of `file`, whatever follows the prefix.
    const std::string prefix = "." + file.filename().string() + ".lumelo-";
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(prefix)) {
            const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                return 1;
            }
        }
    }
    return 0;
}

// Another user once read 6 of 301 temporaries of a 0600 file while they were
// still 0644: each held the user's secrets.
TEST_F(AtomicFileTest, AnotherUserCannotReadTheTemporaryOfAPrivateFile) {
    std::string whyNot;
    const auto other = testing::otherUser(&whyNot);
    if (!other) {
        GTEST_SKIP() << whyNot;
    }
    put("secret");
    // The folders can be listed and entered by anyone, so only the modes of the file and its
    // temporary keep the other user out.
    fs::permissions(folder, fs::perms(0755));
    fs::permissions(path.parent_path(), fs::perms(0755));
    fs::permissions(path, fs::perms(0600));

    // At the first byte: owner and mode final, and the other user locked out.
    int firstWrites = 0;
    // On the first write only, the temporary must already be 0600 and ours, and the other user
    // must fail to open any temporary.
    const WriteStep check = [&](int fd, const void* data, std::size_t size) {
        if (firstWrites++ == 0) {
            struct stat info {};
            EXPECT_EQ(::fstat(fd, &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0600u);
            EXPECT_EQ(info.st_uid, ::geteuid());
            // The child exits with 0 when it opened no temporary.
            EXPECT_EQ(asUser(*other, [this] { return readsATemporary(path); }), 0);
        }
        return ::write(fd, data, size);
    };
    writeFileAtomically(path, "new secret", check);
    // The short text goes out in one call, so the check ran exactly once.
    EXPECT_EQ(firstWrites, 1);

    // And from its creation on: a reader told of every new file in the
    // folder, as another user, while the file is replaced again and again.
    int ready[2];
    int opened[2];
    ASSERT_EQ(::pipe(ready), 0);
    // `opened` does not block, so reading it fails when the watcher never wrote.
    ASSERT_EQ(::pipe2(opened, O_NONBLOCK), 0);
    const fs::path watched = path.parent_path();
    const pid_t reader = ::fork();
    if (reader == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(other->gid) != 0 ||
            ::setuid(other->uid) != 0) {
            ::_exit(100);
        }
        // The watcher, running as the other user, tries to open each file the moment it is created
        // in the folder.
        const int events = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(events, watched.c_str(), IN_CREATE);
        ::write(ready[1], "r", 1);
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(events, buffer, sizeof buffer);
            // The buffer holds variable-length events, each a header followed by `len` bytes of
            // name.
            for (ssize_t at = 0; at < count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) {
                    const int fd = ::open((watched / event->name).c_str(), O_RDONLY | O_CLOEXEC);
                    if (fd >= 0) {
                        ::write(opened[1], "o", 1);
                        ::close(fd);
                    }
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    char byte = 0;
    // Waits until the watch is in place, so no creation is missed.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    for (int round = 0; round < 200; ++round) {
        writeFileAtomically(path, "secret " + std::to_string(round));
    }
    ::kill(reader, SIGKILL);
    ::waitpid(reader, nullptr, 0);
    // A read of -1 means the watcher never opened a file.
    EXPECT_EQ(::read(opened[0], &byte, 1), -1) << "another user opened a temporary";
    for (int fd : {ready[0], ready[1], opened[0], opened[1]}) {
        ::close(fd);
    }
    // After 200 replacements the file is still 0600.
    EXPECT_EQ(fileOwnership(path)->mode, fs::perms(0600));
}

// Killed between creating and renaming its temporary, Lumelo left it there
// for good (one was a 2 MB partial copy of a settings file).
TEST_F(AtomicFileTest, TheNextWriteRemovesLeftoversOfKilledWritersAndNothingElse) {
    put("{}");
    // The child is reaped at once, so its pid names a writer that no longer runs.
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ::waitpid(gone, nullptr, 0);
    const std::string ours = ".defaults.json.lumelo-";
    const std::string live = ours + std::to_string(::getpid()) + "-";
    struct Row {
        std::string name;
        bool old;
        bool stays;
    };
    // Each row gives a name, whether it is dated an hour back, and whether it must survive the
    // cleanup. The expectations show that a temporary is removed when its writer is gone or when
    // it is old.
    const Row rows[] = {
        {ours + std::to_string(gone) + "-1", false, false},  // its writer is gone
        {live + "2", false, true},                           // being written
        {live + "3", true, false},                           // too old to be
        {ours + "4", false, true},                           // the older naming, new
        {ours + "5", true, false},                           // ... and old
        {".other.json.lumelo-" + std::to_string(gone) + "-6", true, true},
        {"defaults.json.lumelo-" + std::to_string(gone) + "-7", true, true},
        {ours + std::to_string(gone) + "-8x", true, true},
        {ours + "-9", true, true},
    };
    for (const Row& row : rows) {
        const fs::path file = path.parent_path() / row.name;
        std::ofstream(file) << "partial";
        if (row.old) {
            fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
        }
    }
    // A folder with a removable name must stay, since only files are cleaned up.
    const fs::path folderOfOurs = path.parent_path() / (ours + std::to_string(gone) + "-10");
    fs::create_directory(folderOfOurs);

    // This write must run the cleanup.
    writeFileAtomically(path, "new");
    std::vector<std::string> expected{"defaults.json", folderOfOurs.filename().string()};
    for (const Row& row : rows) {
        if (row.stays) {
            expected.push_back(row.name);
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesInFolder(), expected);
    EXPECT_EQ(read(path), "new");
}

// `lumelo agents connect` as root with a user's HOME once left root's new
// folders and files in that home.
TEST_F(AtomicFileTest, RunAsRootNewFoldersAndFilesTakeTheirFoldersOwner) {
    std::string whyNot;
    const auto other = testing::otherUser(&whyNot);
    if (!other) {
        GTEST_SKIP() << whyNot;
    }
    const fs::path home = folder / "home";
    fs::create_directories(home);
    // The home folder belongs to the other user, as if this process ran as root for them.
    ASSERT_EQ(::chown(home.c_str(), other->uid, other->gid), 0);

    createFolders(home / "a" / "b");
    writeFileAtomically(home / "a" / "b" / "new.json", "{}");
    // Both new folders and the new file must take the owner and group of the home folder.
    for (const fs::path& made : {home / "a", home / "a" / "b", home / "a" / "b" / "new.json"}) {
        SCOPED_TRACE(made);
        const auto ownership = fileOwnership(made);
        ASSERT_TRUE(ownership);
        EXPECT_EQ(ownership->owner, other->uid);
        EXPECT_EQ(ownership->group, other->gid);
    }
    // A new file's mode is still 0666 less the umask.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // With the default 0666 and a 022 mask, the file ends up 0644.
    EXPECT_EQ(fileOwnership(home / "a" / "b" / "new.json")->mode, fs::perms(0666 & ~mask));
}

}  // namespace
}  // namespace lumelo
