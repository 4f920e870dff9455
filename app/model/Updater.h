#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lumelo/ports/ReleaseFeed.h"
#include "lumelo/runtime/Observable.h"
#include "lumelo/runtime/Scheduler.h"
#include "lumelo/storage/SettingsStore.h"

namespace lumelo {

// The newest release as the feed describes it.
struct Release {
    std::string version;
    std::string releaseNotesUrl;
    std::string downloadUrl;

    bool operator==(const Release&) const = default;
};

// What one check found.
struct UpdateCheck {
    enum class Outcome { upToDate, available, failed, notConfigured };
    Outcome outcome = Outcome::upToDate;
    Release latest;       // upToDate and available
    std::string message;  // failed and notConfigured: a sentence for a person
};

namespace release_feed {

// The feed: a JSON object with the strings "version" (dotted numbers such as
// 1.10.2), "releaseNotes" and "download" (https addresses); other members are
// ignored. Returns the release, or why the text is not a feed.
std::variant<Release, std::string> parse(std::string_view json);

// Compares dotted version numbers part by part as numbers (1.10 > 1.9,
// 1.2 == 1.2.0): negative, zero or positive. Empty when either is not one.
std::optional<int> compareVersions(std::string_view a, std::string_view b);

}  // namespace release_feed

// Checks the maker's release feed: on request, and once a day while
// automatic checks are on (stored under "automaticallyChecksForUpdates",
// off by default; the last successful check's wall-clock time under
// "lastUpdateCheck"). It only reads the feed and reports; it never downloads
// or runs anything. Main thread.
class Updater {
  public:
    struct Services {
        ReleaseFeed& feed;
        SettingsStore& settings;
        Scheduler& scheduler;
        // Seconds since the epoch; only the daily schedule across restarts reads it.
        std::function<double()> wallClockS;
        // The running version, such as 1.2.
        std::string currentVersion;
    };

    static constexpr std::string_view automaticKey = "automaticallyChecksForUpdates";
    static constexpr std::string_view lastCheckKey = "lastUpdateCheck";
    static constexpr double checkIntervalS = 24 * 3600;
    // The first automatic check waits this long after start, so a login's
    // network has come up; a failed one is tried again after retryS.
    static constexpr double firstCheckDelayS = 60;
    static constexpr double retryS = 3600;

    explicit Updater(Services services);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Allows checks from now on and starts the daily schedule when it is on.
    void start();

    // False before start and while a check runs.
    const Observable<bool>& canCheckForUpdates() const { return canCheck_; }
    const Observable<bool>& automaticallyChecksForUpdates() const { return automatic_; }
    void setAutomaticallyChecksForUpdates(bool on);

    // A check the user asked for; ignored while one runs or before start.
    void checkForUpdates();

    // Hears the result of every check the user started, and of the automatic
    // checks that found a newer version.
    std::function<void(const UpdateCheck&)> onResult;

  private:
    enum class Origin { user, automatic };
    void check(Origin origin);
    void finish(Origin origin, const ReleaseFeed::Result& result);
    void scheduleAutomatic(double delayS);
    void cancelAutomatic();

    Services services_;
    Observable<bool> canCheck_{false};
    Observable<bool> automatic_;
    bool started_ = false;
    bool checking_ = false;
    std::optional<Scheduler::TimerId> timer_;
    // Cleared on destruction, so a fetch finishing later finds nobody.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumelo
