/*
 * Checks that WidgetPlacement keeps one widget family and a separate position per family in a
 * settings store. It reads the store again on each call, so hand edits take effect at once. It
 * treats unusable values as absent, falling back to the small family. It also checks that
 * widget_options::parse accepts only no arguments, one lowercase family name, --help or --version.
 */
#include "WidgetPlacement.h"

#include <gtest/gtest.h>

#include "WidgetOptions.h"

namespace lumelo {
namespace {

TEST(WidgetPlacement, RemembersTheFamilyAndAPositionPerFamily) {
    MemorySettingsStore store;
    WidgetPlacement placement(store);
    EXPECT_EQ(placement.family(), WidgetFamily::small);
    EXPECT_FALSE(placement.position(WidgetFamily::small));

    placement.setFamily(WidgetFamily::medium);
    placement.setPosition(WidgetFamily::medium, {40, -12});
    EXPECT_EQ(placement.family(), WidgetFamily::medium);
    EXPECT_EQ(placement.position(WidgetFamily::medium), (WidgetPlacement::Position{40, -12}));
    EXPECT_FALSE(placement.position(WidgetFamily::small));

    // Edited by hand: unusable values read as absent.
    store.setValue("family", std::string("huge"));
    // An out-of-range X makes the whole small position absent even though smallY is usable: a
    // position needs both coordinates.
    store.setValue("smallX", 1e300);
    store.setValue("smallY", 5.0);
    // A number stored as a string is not accepted, so the medium position set to {40, -12} above
    // now reads as absent.
    store.setValue("mediumY", std::string("10"));
    EXPECT_EQ(placement.family(), WidgetFamily::small);
    EXPECT_FALSE(placement.position(WidgetFamily::small));
    EXPECT_FALSE(placement.position(WidgetFamily::medium));
}

TEST(WidgetOptions, SizesHelpAndMistakes) {
    using namespace widget_options;
    EXPECT_FALSE(std::get<Show>(parse({})).family);
    EXPECT_EQ(std::get<Show>(parse({"medium"})).family, WidgetFamily::medium);
    EXPECT_EQ(std::get<Show>(parse({"small"})).family, WidgetFamily::small);
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse({"--help"})));
    EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse({"--version"})));
    for (const auto& wrong : std::vector<std::vector<std::string>>{
             {"large"}, {"Medium"}, {"small", "medium"}, {"--json"}}) {
        SCOPED_TRACE(wrong[0]);
        EXPECT_TRUE(std::holds_alternative<UsageError>(parse(wrong)));
    }
    EXPECT_NE(helpText().find("small"), std::string::npos);
}

}  // namespace
}  // namespace lumelo
