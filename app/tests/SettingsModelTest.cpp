// The settings window's model: update checks in virtual time, the login
// item's mirror of its service, the addresses on the maker's site and the
// tab the window remembers.
#include <gtest/gtest.h>

#include "AppLinks.h"
#include "Fakes.h"
#include "LoginItem.h"
#include "SettingsTab.h"
#include "Updater.h"
#include "lumelo/runtime/VirtualScheduler.h"

namespace lumelo {
namespace {

using Outcome = UpdateCheck::Outcome;

// The feed carries a field that Release lacks, and its version 1.10 is newer than the default
// current version 1.9.
constexpr const char* kFeed =
    R"({"version": "1.10", "releaseNotes": "https://example.com/notes",
        "download": "https://example.com/get", "extra": [1, 2]})";

TEST(ReleaseFeed, VersionsCompareAsNumbers) {
    struct Row {
        const char* a;
        const char* b;
        // An empty order means the comparison refuses the pair.
        std::optional<int> order;
    };
    // Components compare as numbers and missing trailing ones count as zero, so 1.2 equals 1.2.0.
    // The refused rows cover a suffix, an empty version or component, five components, a prefix or
    // a sign, and an over-long component.
    const Row rows[] = {
        {"1.10", "1.9", 1},
        {"1.9", "1.10", -1},
        {"1.2", "1.2.0", 0},
        {"2", "1.99.99", 1},
        {"0.1.0", "0.1", 0},
        {"1.2.3.4", "1.2.3.5", -1},
        {"1.2-beta", "1.2", std::nullopt},
        {"", "1", std::nullopt},
        {"1..2", "1", std::nullopt},
        {"1.2.3.4.5", "1", std::nullopt},
        {"v1.2", "1.2", std::nullopt},
        {"-1", "1", std::nullopt},
        {"1.0000000001", "1", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        auto order = release_feed::compareVersions(row.a, row.b);
        EXPECT_EQ(order.has_value(), row.order.has_value());
        if (order && row.order) {
            // Only the sign of the result is checked.
            EXPECT_EQ(*order < 0 ? -1 : (*order > 0 ? 1 : 0), *row.order);
        }
    }
}

TEST(ReleaseFeed, ReadsTheFeedAndRefusesAnythingElse) {
    auto release = release_feed::parse(kFeed);
    ASSERT_TRUE(std::holds_alternative<Release>(release));
    EXPECT_EQ(std::get<Release>(release),
              (Release{"1.10", "https://example.com/notes", "https://example.com/get"}));
    // Refused feeds: broken JSON, a non-object, missing fields, a numeric or non-numeric version,
    // an http link, a non-https scheme and a link with a space; every error mentions the update
    // feed.
    for (const char* wrong : {
             "",
             "{",
             "[]",
             R"({"version": "1.2"})",
             R"({"version": 1.2, "releaseNotes": "https://a/n", "download": "https://a/d"})",
             R"({"version": "next", "releaseNotes": "https://a/n", "download": "https://a/d"})",
             R"({"version": "1.2", "releaseNotes": "http://a/n", "download": "https://a/d"})",
             R"({"version": "1.2", "releaseNotes": "https://a/n", "download": "file:///bin/sh"})",
             R"({"version": "1.2", "releaseNotes": "https://a/n", "download": "https://a/d x"})",
         }) {
        SCOPED_TRACE(wrong);
        auto result = release_feed::parse(wrong);
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_NE(std::get<std::string>(result).find("update feed"), std::string::npos);
    }
}

struct UpdaterFixture : ::testing::Test {
    testing::FakeReleaseFeed feed;
    MemorySettingsStore settings;
    VirtualScheduler scheduler;
    // Wall time starts at 1,000,000 s and moves with virtual time, so stored check times are wallS
    // plus scheduler.now().
    double wallS = 1'000'000;
    std::vector<UpdateCheck> told;

    std::unique_ptr<Updater> make(std::string current = "1.9") {
        auto updater = std::make_unique<Updater>(Updater::Services{
            feed, settings, scheduler, [this] { return wallS + scheduler.now(); }, current});
        updater->onResult = [this](const UpdateCheck& check) { told.push_back(check); };
        return updater;
    }
};

TEST_F(UpdaterFixture, AUserCheckTellsEveryOutcomeAndBlocksASecondCheckWhileItRuns) {
    auto updater = make();
    // Before start a check is not offered, and asking for one fetches nothing.
    EXPECT_FALSE(updater->canCheckForUpdates().get()) << "not before start";
    updater->checkForUpdates();
    EXPECT_EQ(feed.fetches, 0);
    updater->start();
    EXPECT_TRUE(updater->canCheckForUpdates().get());

    struct Row {
        ReleaseFeed::Result answer;
        Outcome outcome;
    };
    const Row rows[] = {
        {std::string(kFeed), Outcome::available},
        {std::string(R"({"version": "1.9.0", "releaseNotes": "https://a/n",
                         "download": "https://a/d"})"),
         Outcome::upToDate},
        {std::string(R"({"version": "1.8", "releaseNotes": "https://a/n",
                         "download": "https://a/d"})"),
         Outcome::upToDate},
        {std::string("<html>"), Outcome::failed},
        {ReleaseFeed::Failure{"offline"}, Outcome::failed},
    };
    // For each row a check starts, a second request while it is pending is ignored, and the answer
    // ends it. Five rows give five fetches and five results; 1.9.0 and 1.8 are both reported as up
    // to date against 1.9.
    for (const Row& row : rows) {
        updater->checkForUpdates();
        EXPECT_FALSE(updater->canCheckForUpdates().get());
        updater->checkForUpdates();  // ignored while the first runs
        ASSERT_TRUE(feed.pending);
        feed.answer(row.answer);
        EXPECT_TRUE(updater->canCheckForUpdates().get());
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back().outcome, row.outcome);
    }
    EXPECT_EQ(feed.fetches, 5);
    EXPECT_EQ(told.size(), 5u);
    EXPECT_EQ(told.front().latest.downloadUrl, "https://example.com/get");
    EXPECT_EQ(told.back().message, "offline");
}

TEST_F(UpdaterFixture, WithoutAFeedAddressTheCheckSaysSoAndStaysUsable) {
    feed.configured = false;
    auto updater = make();
    updater->start();
    updater->checkForUpdates();
    EXPECT_EQ(feed.fetches, 0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].outcome, Outcome::notConfigured);
    EXPECT_NE(told[0].message.find("aren't set up"), std::string::npos);
    EXPECT_TRUE(updater->canCheckForUpdates().get());
}

TEST_F(UpdaterFixture, AutomaticChecksRunDailyAndSpeakOnlyOfNewVersions) {
    EXPECT_FALSE(make()->automaticallyChecksForUpdates().get()) << "off until the user says";
    // The last check was 23 h ago, so the next automatic one is due 3600 s after start.
    settings.setValue(Updater::lastCheckKey, wallS - 23 * 3600.0);
    settings.setValue(Updater::automaticKey, true);
    auto updater = make();
    updater->start();
    scheduler.advanceBy(3600 - 1);
    EXPECT_EQ(feed.fetches, 0) << "due a day after the last check";
    scheduler.advanceBy(1);
    ASSERT_EQ(feed.fetches, 1);
    feed.answer(std::string(R"({"version": "1.9", "releaseNotes": "https://a/n",
                                "download": "https://a/d"})"));
    EXPECT_TRUE(told.empty()) << "up to date is not worth a window";
    // An automatic check that succeeds stores the wall time even when it finds nothing new, so the
    // next one is due a day later.
    EXPECT_EQ(settings.doubleValue(Updater::lastCheckKey), wallS + scheduler.now());

    scheduler.advanceBy(Updater::checkIntervalS);
    ASSERT_EQ(feed.fetches, 2);
    feed.answer(ReleaseFeed::Failure{"offline"});
    EXPECT_TRUE(told.empty());
    // After a failure the next try comes after retryS rather than a full checkIntervalS.
    scheduler.advanceBy(Updater::retryS);
    ASSERT_EQ(feed.fetches, 3) << "a failed check is tried again within the day";
    feed.answer(std::string(kFeed));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].outcome, Outcome::available);

    updater->setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(settings.boolValue(Updater::automaticKey), false);
    // Once turned off, ten intervals pass with no fetch.
    scheduler.advanceBy(10 * Updater::checkIntervalS);
    EXPECT_EQ(feed.fetches, 3);
    EXPECT_EQ(make()->automaticallyChecksForUpdates().get(), false) << "stored";
}

TEST_F(UpdaterFixture, TheFirstAutomaticCheckWaitsAMinuteAfterStart) {
    settings.setValue(Updater::automaticKey, true);  // never checked before
    auto updater = make();
    updater->start();
    // With no stored last check, the first automatic check waits firstCheckDelayS from start.
    scheduler.advanceBy(Updater::firstCheckDelayS - 1);
    EXPECT_EQ(feed.fetches, 0);
    scheduler.advanceBy(1);
    EXPECT_EQ(feed.fetches, 1);
    updater.reset();
    feed.answer(std::string(kFeed));  // a fetch that ends after the updater is gone
    // Once the updater is destroyed, the answer reaches no onResult.
    EXPECT_TRUE(told.empty());
}

TEST(LoginItem, MirrorsTheServiceAfterEveryChange) {
    using Status = LoginService::Status;
    testing::FakeLoginService service;
    service.current = Status::enabled;
    // The item reads the service's status when it is built.
    LoginItem item(service);
    EXPECT_TRUE(item.isEnabled().get());

    service.failure = "Lumelo couldn't remove it.";
    item.setEnabled(false);
    EXPECT_TRUE(item.isEnabled().get()) << "a failed unregistration stays on";
    EXPECT_EQ(item.error().get(), service.failure);

    service.failure.reset();
    item.setEnabled(false);
    EXPECT_FALSE(item.isEnabled().get());
    EXPECT_FALSE(item.error().get());

    service.afterRegister = Status::requiresApproval;
    item.setEnabled(true);
    EXPECT_FALSE(item.isEnabled().get()) << "held for approval reads as off";
    EXPECT_FALSE(item.error().get());

    // Every status other than enabled reads as off when an item is built.
    for (Status status : {Status::notRegistered, Status::notFound, Status::requiresApproval}) {
        service.current = status;
        EXPECT_FALSE(LoginItem(service).isEnabled().get());
    }
}

TEST(AppLinks, AddressesOnTheMakersSiteFromTheNameAndHost) {
    buildinfo::BuildSettings build{"Lumelo Beta", "1.2", "", "example.org", ""};
    // The slug lowercases the name and joins its words with a hyphen; app pages sit under
    // /apps/<slug>, while support and privacy sit at the host's root.
    EXPECT_EQ(app_links::slug("Lumelo Beta"), "lumelo-beta");
    EXPECT_EQ(app_links::website(build), "https://example.org/apps/lumelo-beta");
    EXPECT_EQ(app_links::releaseNotes(build), "https://example.org/apps/lumelo-beta/release-notes");
    EXPECT_EQ(app_links::support(build), "https://example.org/support");
    EXPECT_EQ(app_links::privacy(build), "https://example.org/privacy");
}

TEST(SettingsTab, StoredByRawValueAndGeneralByDefault) {
    MemorySettingsStore store;
    EXPECT_EQ(settings_tab::load(store), SettingsTab::general);
    settings_tab::store(store, SettingsTab::about);
    EXPECT_EQ(store.stringValue("settingsTab"), "about");
    EXPECT_EQ(settings_tab::load(store), SettingsTab::about);
    // Loading is case-sensitive: "About" does not match the stored raw value "about" and falls
    // back to general.
    store.setValue("settingsTab", std::string("About"));
    EXPECT_EQ(settings_tab::load(store), SettingsTab::general);
}

}  // namespace
}  // namespace lumelo
