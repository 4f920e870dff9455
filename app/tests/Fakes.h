/*
 * Test doubles for the app's ports, each keeping its state in public fields that a test sets
 * before acting and reads afterwards. The hook store throws from install and uninstall when
 * failures names the tool, before it changes anything. The feed holds each fetch's callback until
 * the test calls answer. The login service moves current only when failure is empty. The music
 * input appends each start and stop to a log that the test owns.
 */
#pragma once

#include <map>
#include <set>
#include <stdexcept>

#include "lumelo/ports/HookFileStore.h"
#include "lumelo/ports/LoginService.h"
#include "lumelo/ports/MusicInput.h"
#include "lumelo/ports/ReleaseFeed.h"
#include "lumelo/ports/ScreenSleepSource.h"

namespace lumelo::testing {

// Hook files in memory: a set of connected tools, installed folders, and a
// tool that fails its next operation with a given text.
class FakeHookFileStore final : public HookFileStore {
  public:
    // Throws when homeless is set, so hookFile throws too; otherwise builds a path under a fixed
    // home, such as /home/u/. followed by the tool's name from toString.
    std::filesystem::path configDirectory(AgentTool tool) const override {
        if (homeless) {
            throw std::runtime_error("Lumelo can't find your home folder.");
        }
        return "/home/u/." + std::string(toString(tool));
    }
    std::filesystem::path hookFile(AgentTool tool) const override {
        return configDirectory(tool) / "settings.json";
    }
    bool isConnected(AgentTool tool) const override { return connected.contains(tool); }
    // fail runs first, so a scripted failure leaves installedWith and connected unchanged.
    void install(AgentTool tool, const std::filesystem::path& hookToolPath) override {
        fail(tool);
        installedWith[tool] = hookToolPath;
        connected.insert(tool);
    }
    void uninstall(AgentTool tool) override {
        fail(tool);
        connected.erase(tool);
    }
    // Both this and disconnectMovesOthers answer true only for a connected tool; an entry in
    // untrusted or movesOthers counts for nothing while the tool is disconnected.
    bool awaitsTrust(AgentTool tool) const override {
        return connected.contains(tool) && untrusted.contains(tool);
    }
    bool disconnectMovesOthers(AgentTool tool) const override {
        return connected.contains(tool) && movesOthers.contains(tool);
    }

    std::set<AgentTool> connected;
    std::set<AgentTool> untrusted;
    std::set<AgentTool> movesOthers;
    bool homeless = false;  // as without HOME and without an account entry
    std::map<AgentTool, std::filesystem::path> installedWith;
    // Text thrown for a tool; fail never removes the entry, so every later install or uninstall of
    // that tool throws as well.
    std::map<AgentTool, std::string> failures;

  private:
    void fail(AgentTool tool) {
        if (auto found = failures.find(tool); found != failures.end()) {
            throw std::runtime_error(found->second);
        }
    }
};

class FakeScreens final : public ScreenSleepSource {
  public:
    void setHandlers(std::function<void()> didSleep, std::function<void()> didWake) override {
        sleep = std::move(didSleep);
        wake = std::move(didWake);
    }
    std::function<void()> sleep;
    std::function<void()> wake;
};

class FakeMusic final : public MusicInput {
  public:
    // Holds a reference to the caller's log, which must outlive this fake; tests read the order of
    // music.start and music.stop entries from it.
    explicit FakeMusic(std::vector<std::string>& log) : log_(log) {}
    void start() override { log_.push_back("music.start"); }
    void stop() override { log_.push_back("music.stop"); }
    const Observable<music::CaptureStatus>& status() const override { return status_; }
    const Observable<double>& outputDelayS() const override { return outputDelayS_; }

  private:
    std::vector<std::string>& log_;
    // Capture starts off and the delay at 0; nothing in this fake changes either value.
    Observable<music::CaptureStatus> status_{music::CaptureStatus::off()};
    Observable<double> outputDelayS_{0};
};

// A feed whose fetches wait until the test answers them.
class FakeReleaseFeed final : public ReleaseFeed {
  public:
    bool isConfigured() const override { return configured; }
    // Keeps only the latest callback: a second fetch before answer replaces the first, which is
    // then never called, while fetches still counts both.
    void fetch(std::function<void(Result)> done) override {
        ++fetches;
        pending = std::move(done);
    }
    // Answers the fetch in flight.
    void answer(Result result) {
        // Moving out and clearing pending before calling done lets the callback start a new fetch
        // whose callback is not wiped afterwards. With nothing pending, done is an empty
        // std::function and calling it throws std::bad_function_call.
        auto done = std::move(pending);
        pending = nullptr;
        done(std::move(result));
    }

    bool configured = true;
    int fetches = 0;
    std::function<void(Result)> pending;
};

// A login record that answers as told.
class FakeLoginService final : public LoginService {
  public:
    Status status() const override { return current; }
    // Counts the call whether or not it fails; the returned text is the failure, and an empty
    // optional means success.
    std::optional<std::string> registerLaunch() override {
        ++calls;
        if (!failure) {
            current = afterRegister;
        }
        return failure;
    }
    std::optional<std::string> unregisterLaunch() override {
        ++calls;
        if (!failure) {
            current = Status::notRegistered;
        }
        return failure;
    }

    Status current = Status::notRegistered;
    // Status that a successful registerLaunch moves to, so a test can script a registration that
    // lands as something other than enabled.
    Status afterRegister = Status::enabled;
    std::optional<std::string> failure;
    int calls = 0;
};

}  // namespace lumelo::testing
