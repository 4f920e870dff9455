/*
 * Checks that MemorySettingsStore's typed getters return a value only when the key holds that
 * type, so a key stored as a bool reads as empty through the double getter, and that removing a
 * key empties its untyped value.
 */
#include <gtest/gtest.h>

#include "lumelo/storage/SettingsStore.h"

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

}  // namespace
}  // namespace lumelo
