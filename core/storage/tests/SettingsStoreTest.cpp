#include <gtest/gtest.h>

#include "lumelo/AgentActivity.h"
#include "lumelo/Observable.h"
#include "lumelo/SettingsStore.h"

namespace lumelo {
namespace {

TEST(MemorySettingsStore, TypedReadsIgnoreOtherTypes) {
    MemorySettingsStore store;
    store.setValue("isOn", true);
    store.setValue("brightness", 0.5);
    store.setValue("effect", std::string("breathe"));

    EXPECT_EQ(store.boolValue("isOn"), true);
    EXPECT_EQ(store.doubleValue("brightness"), 0.5);
    EXPECT_EQ(store.stringValue("effect"), "breathe");
    EXPECT_FALSE(store.doubleValue("isOn"));
    EXPECT_FALSE(store.boolValue("effect"));
    EXPECT_FALSE(store.stringValue("missing"));

    store.remove("isOn");
    EXPECT_FALSE(store.value("isOn"));
}

TEST(Observable, NotifiesOnlyOnChange) {
    Observable<int> value(1);
    std::vector<int> seen;
    auto id = value.observe([&](int v) { seen.push_back(v); });
    EXPECT_FALSE(value.set(1));
    EXPECT_TRUE(value.set(2));
    EXPECT_TRUE(value.set(3));
    value.unobserve(id);
    EXPECT_TRUE(value.set(4));
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
}

TEST(AgentActivity, RawValuesRoundTripExactly) {
    for (auto activity : {AgentActivity::idle, AgentActivity::working, AgentActivity::needsYou}) {
        EXPECT_EQ(agentActivityFromString(toString(activity)), activity);
    }
    EXPECT_FALSE(agentActivityFromString("Idle"));
    EXPECT_FALSE(agentActivityFromString(""));
}

}  // namespace
}  // namespace lumelo
