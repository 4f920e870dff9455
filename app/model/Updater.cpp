/*
 * Validates the release feed's JSON and compares dotted versions, then drives update checks with
 * them. start enables checks and plans the first automatic one from the stored last-check time.
 * check asks the feed to fetch; finish parses the result, compares versions, records the time,
 * plans the next automatic check and reports. checking_ and timer_ keep at most one check and one
 * timer pending. alive_ lets a fetch that ends after destruction be ignored.
 */
#include "Updater.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <vector>

namespace lumelo {

namespace release_feed {

namespace {

constexpr std::string_view kNotAFeed =
    "The update feed isn't in the expected form, so Lumelo can't tell whether a newer version "
    "exists.";

// The numbers of a dotted version: 1 to 4 parts of 1 to 9 digits.
std::optional<std::vector<unsigned long>> versionParts(std::string_view text) {
    std::vector<unsigned long> parts;
    while (true) {
        // On the last part find returns npos, and substr(0, npos) takes the rest of the text.
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        unsigned long value = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // Rejects empty parts ("1..2" or a trailing dot), signs or letters, more than 9 digits (so
        // any value fits an unsigned long), and a fifth part: "1.2.3.4.5" fails once four parts
        // are stored.
        if (part.empty() || part.size() > 9 || error != std::errc() ||
            end != part.data() + part.size() || parts.size() == 4) {
            return std::nullopt;
        }
        parts.push_back(value);
        if (dot == std::string_view::npos) {
            return parts;
        }
        // Skips the part and its dot.
        text.remove_prefix(dot + 1);
    }
}

bool isHttpsAddress(const std::string& text) {
    constexpr std::string_view scheme = "https://";
    // Needs something after the scheme and fewer than 2048 characters, with no spaces, control
    // characters or DEL.
    return text.size() > scheme.size() && text.starts_with(scheme) && text.size() < 2048 &&
           std::none_of(text.begin(), text.end(),
                        [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

}  // namespace

std::variant<Release, std::string> parse(std::string_view json) {
    // With exceptions off, malformed text yields a discarded value instead of throwing.
    const auto document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::string(kNotAFeed);
    }
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto found = document.find(key);
        if (found == document.end() || !found->is_string()) {
            return std::nullopt;
        }
        return found->get<std::string>();
    };
    auto version = text("version");
    auto notes = text("releaseNotes");
    auto download = text("download");
    // A missing, non-string or invalid field all give the same message.
    if (!version || !versionParts(*version) || !notes || !isHttpsAddress(*notes) || !download ||
        !isHttpsAddress(*download)) {
        return std::string(kNotAFeed);
    }
    return Release{*version, *notes, *download};
}

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
    auto left = versionParts(a);
    auto right = versionParts(b);
    if (!left || !right) {
        return std::nullopt;
    }
    // Padding the shorter list with zeros makes "1.2" equal "1.2.0"; the vectors then compare part
    // by part as numbers, so [1,10] vs [1,9] gives 1.
    const size_t length = std::max(left->size(), right->size());
    left->resize(length, 0);
    right->resize(length, 0);
    return *left < *right ? -1 : (*left == *right ? 0 : 1);
}

}  // namespace release_feed

Updater::Updater(Services services)
    : services_(std::move(services)),
      automatic_(services_.settings.boolValue(automaticKey).value_or(false)) {}

// Clearing the flag first makes a fetch callback arriving later skip finish.
Updater::~Updater() {
    *alive_ = false;
    cancelAutomatic();
}

void Updater::start() {
    if (started_) {
        return;
    }
    started_ = true;
    canCheck_.set(true);
    if (automatic_.get()) {
        const double last = services_.settings.doubleValue(lastCheckKey).value_or(0);
        // Time left until a day after the last success. A check 20h ago gives 4h; never checked
        // (0) gives a negative value, clamped to 60s; a clock set back is capped at 24h.
        const double due = last + checkIntervalS - services_.wallClockS();
        scheduleAutomatic(std::clamp(due, firstCheckDelayS, checkIntervalS));
    }
}

void Updater::setAutomaticallyChecksForUpdates(bool on) {
    automatic_.set(on);
    services_.settings.setValue(automaticKey, on);
    if (!on) {
        cancelAutomatic();
    } else if (started_ && !timer_ && !checking_) {
        scheduleAutomatic(firstCheckDelayS);
    }
}

void Updater::checkForUpdates() {
    if (started_ && !checking_) {
        check(Origin::user);
    }
}

void Updater::check(Origin origin) {
    // Unconfigured: nothing is fetched and canCheck stays as it was; only a user check hears why.
    if (!services_.feed.isConfigured()) {
        if (origin == Origin::user && onResult) {
            onResult({UpdateCheck::Outcome::notConfigured,
                      {},
                      "Update checks aren't set up in this build of Lumelo. New versions come "
                      "from wherever you got this one."});
        }
        return;
    }
    // Stops the timer so it cannot fire during this fetch.
    cancelAutomatic();
    checking_ = true;
    canCheck_.set(false);
    // The callback holds its own copy of alive_, so it can test the flag after this object is
    // gone.
    services_.feed.fetch([this, origin, alive = alive_](ReleaseFeed::Result result) {
        if (*alive) {
            finish(origin, result);
        }
    });
}

void Updater::finish(Origin origin, const ReleaseFeed::Result& result) {
    checking_ = false;
    canCheck_.set(true);
    UpdateCheck check;
    if (const auto* failure = std::get_if<ReleaseFeed::Failure>(&result)) {
        check = {UpdateCheck::Outcome::failed, {}, failure->message};
    } else {
        auto parsed = release_feed::parse(std::get<std::string>(result));
        if (auto* message = std::get_if<std::string>(&parsed)) {
            check = {UpdateCheck::Outcome::failed, {}, *message};
        } else {
            const Release& latest = std::get<Release>(parsed);
            // A running version that is not plain numbers counts as older than any release.
            const int order =
                release_feed::compareVersions(latest.version, services_.currentVersion).value_or(1);
            // Only a strictly newer release is available; an equal or older one counts as up to
            // date.
            check = {order > 0 ? UpdateCheck::Outcome::available : UpdateCheck::Outcome::upToDate,
                     latest,
                     {}};
        }
    }
    const bool failed = check.outcome == UpdateCheck::Outcome::failed;
    // Failures leave the stored time alone, so after a restart the schedule still counts from the
    // last success.
    if (!failed) {
        services_.settings.setValue(lastCheckKey, services_.wallClockS());
    }
    if (automatic_.get()) {
        // A failure is retried after an hour, otherwise a day later.
        scheduleAutomatic(failed ? retryS : checkIntervalS);
    }
    // Automatic checks stay silent unless they find a newer version.
    const bool tell = origin == Origin::user || check.outcome == UpdateCheck::Outcome::available;
    if (tell && onResult) {
        onResult(check);
    }
}

void Updater::scheduleAutomatic(double delayS) {
    // Replaces any earlier timer, so only one is pending.
    cancelAutomatic();
    timer_ = services_.scheduler.schedule(delayS, [this] {
        // The timer has fired, so its id is dropped before check may schedule another.
        timer_.reset();
        // A user check may already be running.
        if (!checking_) {
            check(Origin::automatic);
        }
    });
}

void Updater::cancelAutomatic() {
    if (timer_) {
        services_.scheduler.cancel(*timer_);
        timer_.reset();
    }
}

}  // namespace lumelo
