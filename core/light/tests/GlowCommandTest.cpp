/*
 * Tests GlowCommand, the set of named light commands and their three spellings: a bare name, a URL
 * whose host is the name, and a notification name with a fixed prefix. Parsing from a name or a
 * URL gives an empty result for anything that is not exactly a command. The tests check round
 * trips, rejections and the fixed list returned by all().
 */
#include "lumelo/light/GlowCommand.h"

#include <gtest/gtest.h>

namespace lumelo {
namespace {

TEST(GlowCommand, NamesRoundTripThroughParsing) {
    struct Row {
        GlowCommand command;
        const char* name;
    };
    // Each row must survive name(), fromName and a round trip through url(); brightness names
    // carry the percent as plain digits.
    const Row rows[] = {
        {GlowCommand::setOn(true), "on"},
        {GlowCommand::setOn(false), "off"},
        {GlowCommand::toggle(), "toggle"},
        {GlowCommand::open(), "open"},
        {GlowCommand::effect(GlowEffect::candle), "effect.candle"},
        {GlowCommand::effect(GlowEffect::agents), "effect.agents"},
        {GlowCommand::brightness(1), "brightness.1"},
        {GlowCommand::brightness(60), "brightness.60"},
        {GlowCommand::brightness(100), "brightness.100"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.command.name(), row.name);
        EXPECT_EQ(GlowCommand::fromName(row.name), row.command);
        EXPECT_EQ(GlowCommand::fromUrl(row.command.url()), row.command);
    }
    EXPECT_EQ(GlowCommand::brightness(40).url(), "lumelo://brightness.40");
    EXPECT_EQ(GlowCommand::toggle().notificationName(), "com.quarnfield.lumelo.command.toggle");
}

TEST(GlowCommand, RejectsNamesThatAreNotCommands) {
    // Names are exact and case-sensitive, with no spaces, sign or trailing text. The percent must
    // lie in 1 to 100, and a digit run too large for any integer is rejected too.
    for (const char* name :
         {"", "On", "ON", "on ", "brightness.", "brightness.0", "brightness.101", "brightness.-5",
          "brightness.+5", "brightness.5x", "brightness. 5", "brightness.99999999999",
          "effect.Candle", "effect.", "effect.disco", "effect", "brightness", "close"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(GlowCommand::fromName(name));
    }
    // Leading zeros still name a percent in range.
    EXPECT_EQ(GlowCommand::fromName("brightness.040"), GlowCommand::brightness(40));
}

TEST(GlowCommand, ParsesOnlyLumeloUrlsWithAHost) {
    // Anything after the host, such as a path, query or fragment, is ignored, so a percent in the
    // query never overrides the one in the name.
    EXPECT_EQ(GlowCommand::fromUrl("lumelo://effect.breathe/some/path?x=1#frag"),
              GlowCommand::effect(GlowEffect::breathe));
    EXPECT_EQ(GlowCommand::fromUrl("lumelo://brightness.40?percent=90"),
              GlowCommand::brightness(40));
    // The scheme in any case (RFC 3986); the command name stays exact.
    EXPECT_EQ(GlowCommand::fromUrl("LUMELO://off"), GlowCommand::setOn(false));
    EXPECT_EQ(GlowCommand::fromUrl("Lumelo://effect.candle"),
              GlowCommand::effect(GlowEffect::candle));
    // These are rejected: an empty host, a missing or extra slash, another scheme or none, a host
    // in the wrong case, percent-encoding (it is not decoded), and brightness 0.
    for (const char* url : {"lumelo://", "lumelo:on", "lumelo:/on", "Lumelo://OFF", "http://on",
                            "lumelo", "lumelo://effect%2Ecandle", "lumelo://brightness.0",
                            "lumelo://effect.Candle", "lumelo:///on", "", "://on"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(GlowCommand::fromUrl(url));
    }
}

// open() round-trips as a name but is not in all(). That list has only these sixteen: on, off,
// toggle, every effect in catalog order, and brightness in 20-point steps.
TEST(GlowCommand, ObservedCommandsAreTheSixteenInOrder) {
    std::vector<std::string> names;
    for (const auto& command : GlowCommand::all()) {
        names.push_back(command.name());
    }
    const std::vector<std::string> expected = {"on",
                                               "off",
                                               "toggle",
                                               "effect.steady",
                                               "effect.breathe",
                                               "effect.pulse",
                                               "effect.heartbeat",
                                               "effect.candle",
                                               "effect.beacon",
                                               "effect.music",
                                               "effect.agents",
                                               "brightness.20",
                                               "brightness.40",
                                               "brightness.60",
                                               "brightness.80",
                                               "brightness.100"};
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace lumelo
